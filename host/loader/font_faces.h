// The faces the workbench draws a string element's font_name in. The gauges
// name Windows fonts; the workbench has a face for each of the three the
// gauges of this interface name (Arial, Times New Roman, Courier New: the
// metric-compatible Liberation faces, or the Windows ones where they are the
// system's) and for their usual other names. Any other name is drawn in one
// of those three, and that is a problem worth saying: the text will not look
// as its author meant.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

enum class FontFamily { sans, serif, mono };

struct FontFace {
  FontFamily family;
  const char* drawn_as; // the face's Windows name: "Arial", "Times New Roman", "Courier New"
  bool known;           // the name is one of the faces the workbench has
};

// The face for a font name (at most its 32 bytes, ended or not), in any letter case.
FontFace font_face_for(std::string_view font_name);

// "font "Tahoma" is not one the workbench has; drawn as Arial", or empty for a face it has.
std::string font_face_problem(std::string_view font_name);

} // namespace kestrin
