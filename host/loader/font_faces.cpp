/*
 * Maps a gauge's font name to one of three families, and words a problem when the name is not in
 * the table. The lookup is exact once the name is in lower case; failing that, a part of the name
 * picks the family, with sans as the fallback. The problem text comes from the same lookup, so it
 * names the face that font_face_for returns.
 */
#include "font_faces.h"

#include <array>
#include <cctype>

#include "files/ansi_text.h"

namespace kestrin {

namespace {

struct Name {
  std::string_view name; // in lower case
  FontFamily family;
};

constexpr std::array kFaces{
    Name{"arial", FontFamily::sans},           Name{"helvetica", FontFamily::sans},
    Name{"liberation sans", FontFamily::sans}, Name{"times new roman", FontFamily::serif},
    Name{"times", FontFamily::serif},          Name{"liberation serif", FontFamily::serif},
    Name{"courier new", FontFamily::mono},     Name{"courier", FontFamily::mono},
    Name{"liberation mono", FontFamily::mono},
};

const char* windows_name(FontFamily f) {
  return f == FontFamily::serif ? "Times New Roman" : f == FontFamily::mono ? "Courier New" : "Arial";
}

} // namespace

FontFace font_face_for(std::string_view font_name) {
  // With no NUL in the view, find gives npos and substr keeps all of it.
  std::string name(font_name.substr(0, font_name.find('\0')));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Name& face : kFaces)
    if (face.name == name) return {face.family, windows_name(face.family), true};
  // Another name still gets the family it says it is of.
  FontFamily family = FontFamily::sans;
  // "Times Ten" is serif by its substring, but "serif" must be the whole name, so "MS Sans Serif"
  // stays sans.
  if (name.find("times") != std::string::npos || name == "serif")
    family = FontFamily::serif;
  else if (name.find("courier") != std::string::npos || name == "mono" || name == "monospace")
    family = FontFamily::mono;
  return {family, windows_name(family), false};
}

std::string font_face_problem(std::string_view font_name) {
  const FontFace face = font_face_for(font_name);
  if (face.known) return {};
  // Cut again from the caller's view, so that the message keeps the gauge's own letter case.
  const std::string_view name = font_name.substr(0, font_name.find('\0'));
  if (name.empty()) return std::string("no font name; drawn as ") + face.drawn_as;
  return "font \"" + ansi_to_utf8(name) + "\" is not one the workbench has; drawn as " + face.drawn_as;
}

} // namespace kestrin
