/*
 * Parses panel.cfg text into a PanelLayout, line by line, and finds windows in the result by name
 * or number. CfgReader holds the state: a section line sets what the following keys mean, and each
 * key goes to the titles, the views or the window opened last. Problems are gathered with their
 * line numbers instead of stopping the parse, and any error makes the read end in one
 * PanelCfgError carrying them all. Reading from a path adds the folder and the background bitmaps
 * afterwards, while the built-in panel is generated as text and goes through the same parser.
 */
#include "panel_layout.h"

#include "files/input_file.h"
#include "module_manifest.h"
#include "panel_folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kestrin {

namespace {

std::string trim(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  // The search runs from the back, and base() turns its result into the position just after the
  // last character kept. A blank string is already empty by now, so this erases nothing.
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty string is not a number here, which is why [Window] without digits and a bare gauge key
// are not taken as numbered ones.
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(trim(part));
  // getline gives no part after a final separator, so it is added here. "a!b,1,2," then has four
  // parts, and its empty width is reported instead of being passed over.
  if (!s.empty() && s.back() == sep) parts.push_back("");
  return parts;
}

// The line without its comment: `;` or `//` and everything after.
std::string without_comment(const std::string& line) {
  std::size_t cut = line.find(';');
  // npos is the largest size_t, so min picks whichever mark comes first and stays npos when there
  // is neither. The marks count inside a value too.
  cut = std::min(cut, line.find("//"));
  return cut == std::string::npos ? line : line.substr(0, cut);
}

// What one section is, by its name.
struct SectionName {
  enum Kind { window, virtual_cockpit, titles, views, other } kind = other;
  std::string number; // the digits of a window or virtual cockpit
};

// Compares without letter case or outer spaces and keeps the digits as written, leading zeros
// included. "Window Titles" also starts with "window", but its rest is not digits, so it falls
// through to the test for titles.
SectionName section_of(const std::string& name) {
  const std::string n = lower(trim(name));
  for (const auto& [prefix, kind] : {std::pair{std::string("window"), SectionName::window},
                                     std::pair{std::string("vcockpit"), SectionName::virtual_cockpit}})
    if (n.size() > prefix.size() && n.rfind(prefix, 0) == 0 && all_digits(n.substr(prefix.size())))
      return {kind, n.substr(prefix.size())};
  if (n == "window titles") return {SectionName::titles, ""};
  if (n == "views") return {SectionName::views, ""};
  return {};
}

// Reads one file: every problem goes to errors or warnings, and reading goes on.
class CfgReader {
public:
  explicit CfgReader(std::string origin) : origin_(std::move(origin)) {}

  PanelLayout read(const std::string& text) {
    std::string body = text;
    // A UTF-8 byte order mark would otherwise stand before the first "[" and hide that section
    // line.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    std::istringstream in(body);
    std::string line;
    // The counter is a member so that where() can name the current line from any method called
    // below.
    for (line_ = 1; std::getline(in, line); ++line_) take_line(line);
    if (layout_.windows.empty()) errors_.push_back(origin_ + ": no [Window..] section");
    // Titles are handed out after the last line because their section may stand before or after
    // the windows. Plain window names start with "Window", put there by open_section, so substr(6)
    // leaves the number.
    for (auto& [number, title] : titles_)
      for (PanelWindow& w : layout_.windows)
        if (!w.virtual_cockpit && same_number(w.name.substr(6), number)) w.title = title;
    // The warnings go along with the errors, since the layout that holds them is not returned.
    if (!errors_.empty()) throw PanelCfgError(errors_, layout_.warnings);
    return std::move(layout_);
  }

private:
  std::string where() const { return origin_ + ":" + std::to_string(line_); }
  void error(const std::string& what) { errors_.push_back(where() + ": " + what); }
  void warning(const std::string& what) { layout_.warnings.push_back(where() + ": " + what); }

  static bool same_number(const std::string& a, const std::string& b) {
    // Compared as values, so 0 and 00 are the same window. The digits are checked first because
    // stoul throws on other text, and nine of them fit even a 32-bit unsigned long.
    return all_digits(a) && all_digits(b) && std::stoul(a.substr(0, 9)) == std::stoul(b.substr(0, 9));
  }

  void take_line(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = trim(without_comment(line));
    if (line.empty()) return;
    if (line.front() == '[') {
      if (line.back() != ']') {
        error("unclosed section name");
        section_ = {};
        // Keys after a broken section line must not land in the section before it, so they are
        // skipped until the next section opens.
        skipping_ = true;
        return;
      }
      // A lone "[" has failed the test above, so the line has at least two characters and the
      // subtraction cannot wrap.
      open_section(line.substr(1, line.size() - 2));
      return;
    }
    const auto eq = line.find('=');
    // Tested before the skipping and section checks, so a line without "=" is an error even in a
    // section that is otherwise ignored.
    if (eq == std::string::npos) return error("expected key=value");
    if (skipping_) return;
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string value = trim(line.substr(eq + 1));
    // Also true before the first section line, so keys at the top of the text are dropped without
    // a warning.
    if (section_.kind == SectionName::other) return;
    // The simulator's reader keeps the first of a key given twice.
    if (auto [it, fresh] = keys_.emplace(key, line_); !fresh)
      return warning("'" + key + "' is given again (line " + std::to_string(it->second) + " holds it); this line is ignored");
    switch (section_.kind) {
    // Both "Window00" and a bare "00" are accepted as title keys; what is kept is the number's
    // text, matched to windows in read.
    case SectionName::titles: titles_.emplace_back(key.rfind("window", 0) == 0 ? key.substr(6) : key, value); break;
    // The name is cut from the line again because key has lost its letter case.
    case SectionName::views: layout_.views.emplace_back(trim(line.substr(0, eq)), value); break;
    case SectionName::window:
    // The last window is the open one: open_section added it, and a repeated section, which adds
    // none, is skipped before this point.
    case SectionName::virtual_cockpit: window_key(layout_.windows.back(), key, value); break;
    case SectionName::other: break;
    }
  }

  // Resets everything that belongs to a single section. Unknown sections return before being
  // recorded, so they may repeat without a warning.
  void open_section(const std::string& name) {
    section_ = section_of(name);
    keys_.clear();
    skipping_ = false;
    size_mm_is_texture_ = true;
    if (section_.kind == SectionName::other) return;
    // The spelling of the name is made uniform so that [WINDOW00] and [Window00] count as one
    // section. The digits stay as written, so [Window0] is a separate one.
    std::string canonical = section_.kind == SectionName::window            ? std::string("Window")
                            : section_.kind == SectionName::virtual_cockpit ? std::string("VCockpit")
                                                                            : lower(trim(name));
    if (section_.kind != SectionName::titles && section_.kind != SectionName::views) canonical.append(section_.number);
    auto [it, fresh] = sections_.emplace(canonical, line_);
    if (!fresh) {
      warning(std::string("[").append(trim(name)) + "] is given again (line " + std::to_string(it->second) +
              " holds it); this section is ignored");
      skipping_ = true;
      return;
    }
    if (section_.kind == SectionName::window || section_.kind == SectionName::virtual_cockpit) {
      PanelWindow w;
      w.name = canonical;
      w.virtual_cockpit = section_.kind == SectionName::virtual_cockpit;
      w.where = where();
      layout_.windows.push_back(std::move(w));
    }
  }

  // A whole number within the panel, or nullopt after saying why.
  std::optional<int> number(const std::string& s, int low, int high, const std::string& what) {
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = s.empty() ? 0 : std::strtoll(s.c_str(), &end, 10);
    // A number must use up the whole string: "12px" stops at "p" and is refused. The empty case is
    // tested first because end is still null then.
    if (s.empty() || end != s.c_str() + s.size()) {
      error("'" + s + "' is not a whole number");
      return std::nullopt;
    }
    if (errno == ERANGE || v < low || v > high) {
      error(what + " " + s + " is outside the panel (" + std::to_string(low) + " to " + std::to_string(high) + ")");
      return std::nullopt;
    }
    return static_cast<int>(v);
  }

  // width[,height]: a window's size; a width alone leaves the height to be found.
  void size(const std::string& key, const std::string& value, int& width, int& height, bool width_alone) {
    const auto parts = split(value, ',');
    if (parts.empty() || parts.size() > 2 || (parts.size() == 1 && !width_alone))
      return error(key + (width_alone ? " needs width[,height]" : " needs width,height"));
    const auto w = number(parts[0], 1, kMaxPanelSide, key + " width");
    // A height of 0 means not given, which cannot clash with a written one because those start at
    // 1. find_backgrounds fills it in from the bitmap.
    const auto h = parts.size() == 2 ? number(parts[1], 1, kMaxPanelSide, key + " height") : std::optional<int>(0);
    // Both numbers have been checked by now, so two bad ones give two errors, and the size changes
    // only when both are good.
    if (w && h) width = *w, height = *h;
  }

  // Stores the text values unchecked; only sizes and gauge lines are parsed here. A key that
  // matches no branch is ignored without a warning.
  void window_key(PanelWindow& w, const std::string& key, const std::string& value) {
    if (key == "size_mm") {
      // A virtual cockpit is drawn at its texture's size where it gives one.
      if (!w.virtual_cockpit || size_mm_is_texture_) size(key, value, w.width, w.height, true);
    } else if (key == "pixel_size" && w.virtual_cockpit) {
      size(key, value, w.width, w.height, false);
      // Makes the order of the two keys irrelevant: a later size_mm is skipped, and an earlier one
      // has just been overwritten.
      size_mm_is_texture_ = false;
    } else if (key == "file") {
      w.background_file = value;
      w.background_where = where();
    } else if (key == "position") {
      w.position = value;
    } else if (key == "visible") {
      w.visible = value;
    } else if (key == "ident") {
      w.ident = value;
    } else if (key == "zorder") {
      w.zorder = value;
    } else if (key == "texture") {
      w.texture = value;
    } else if (key.rfind("gauge", 0) == 0 && all_digits(key.substr(5))) {
      gauge_line(w, key, value);
    }
  }

  // "pfd!main, 10, 20, 300" gives module pfd, gauge main, x 10, y 20, width 300 and height 0, the
  // value for a size left out. A line with any fault adds no gauge.
  void gauge_line(PanelWindow& w, const std::string& key, const std::string& value) {
    const auto parts = split(value, ',');
    if (parts.size() < 3 || parts.size() > 5)
      return error("expected " + key + "=module!gauge, x, y[, width[, height]]");
    const auto bang = parts[0].find('!');
    if (bang == std::string::npos) return error("expected module!gauge, found '" + parts[0] + "'");
    GaugePlacement g;
    g.id = key;
    g.module = trim(parts[0].substr(0, bang));
    g.gauge = trim(parts[0].substr(bang + 1));
    // The count is compared after all the numbers are read, so one line can report several faults.
    const std::size_t before = errors_.size();
    // Positions may be negative, so a gauge can start left of or above the panel's corner.
    const auto x = number(parts[1], -kMaxPanelSide, kMaxPanelSide, "x");
    const auto y = number(parts[2], -kMaxPanelSide, kMaxPanelSide, "y");
    std::optional<int> width = 0, height = 0;
    // Negative sizes have their own word; the rest is the panel's bound.
    auto size_of = [&](const std::string& s, const char* what) -> std::optional<int> {
      // Only a minus followed by digits counts as negative; other text goes on to number, which
      // says it is not a whole number.
      if (!s.empty() && s[0] == '-' && all_digits(s.substr(1))) {
        error("a gauge size cannot be negative");
        return std::nullopt;
      }
      return number(s, 0, kMaxPanelSide, what);
    };
    if (parts.size() >= 4) width = size_of(parts[3], "width");
    if (parts.size() == 5) height = size_of(parts[4], "height");
    if (errors_.size() != before || !x || !y || !width || !height) return;
    g.x = *x, g.y = *y, g.width = *width, g.height = *height;
    // Window name and key together are unique, since repeated sections and repeated keys never get
    // this far.
    layout_.gauge_lines[w.name + "/" + key] = where();
    w.gauges.push_back(std::move(g));
  }

  std::string origin_;
  int line_ = 0;
  PanelLayout layout_;
  std::vector<std::string> errors_;
  SectionName section_;
  bool skipping_ = false;
  bool size_mm_is_texture_ = true; // until the virtual cockpit names its pixel_size
  std::map<std::string, int> keys_;     // of the open section, with their lines
  std::map<std::string, int> sections_; // seen so far, with their lines
  std::vector<std::pair<std::string, std::string>> titles_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

} // namespace

// The base class is initialised before the members, so the message is built from errors before the
// list is moved away.
PanelCfgError::PanelCfgError(std::vector<std::string> errors, std::vector<std::string> warnings)
    : std::runtime_error(joined(errors)), errors_(std::move(errors)), warnings_(std::move(warnings)) {}

// Touches no files: the layout's folder is not set and background names are not looked up.
// read_panel_cfg does both.
PanelLayout parse_panel_cfg(const std::string& text, const std::string& origin) { return CfgReader(origin).read(text); }

PanelLayout read_panel_cfg(const std::filesystem::path& path) {
  // Size-limited: a device or a huge file given as the panel is refused before it is read.
  PanelLayout layout = parse_panel_cfg(read_input_file(path, kPanelFile), path.string());
  // A panel.cfg named without a folder is in the current one, which is searched for its modules too.
  layout.folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // Must follow the line that sets the folder, as the bitmaps are looked for there.
  find_backgrounds(layout);
  return layout;
}

// Takes a full name, a bare number or the short form vc with a number: "0" becomes "window0" and
// finds Window00, and "vc1" becomes "vcockpit1" and finds VCockpit01. Returns -1 when nothing
// matches.
int find_window(const std::vector<PanelWindow>& windows, const std::string& which) {
  std::string want = lower(trim(which));
  if (all_digits(want)) want.insert(0, std::string("window"));
  else if (want.rfind("vc", 0) == 0 && all_digits(want.substr(2))) want.replace(0, 2, std::string("vcockpit"));
  const SectionName wanted = section_of(want);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const SectionName s = section_of(windows[i].name);
    if (lower(windows[i].name) == want) return static_cast<int>(i);
    // The digit checks keep stoul from throwing on a section kind that has no number.
    if (wanted.kind != SectionName::other && s.kind == wanted.kind && all_digits(s.number) && all_digits(wanted.number) &&
        std::stoul(s.number.substr(0, 9)) == std::stoul(wanted.number.substr(0, 9)))
      return static_cast<int>(i);
  }
  return -1;
}

int require_window(const std::vector<PanelWindow>& windows, const std::string& which) {
  // An empty name asks for the first window; a panel with no windows then fails like an unknown
  // name.
  const int index = which.empty() ? (windows.empty() ? -1 : 0) : find_window(windows, which);
  if (index >= 0) return index;
  std::string names;
  for (const PanelWindow& w : windows) names += (names.empty() ? "" : ", ") + w.name;
  throw std::runtime_error("the panel has no window '" + which + "'" + (names.empty() ? "" : "; its windows: " + names));
}

PanelLayout builtin_panel_layout() {
  PanelLayout layout = parse_panel_cfg(default_panel_cfg(), "the built-in panel");
  // Set after parsing because no key in the text controls it.
  for (PanelWindow& w : layout.windows) w.decorated = true;
  return layout;
}

// Built on the first call and kept for the program's life, so the reference stays valid.
const std::string& default_panel_cfg() {
  static const std::string cfg = [] {
    std::string text = R"([Window Titles]
Window00=Main Panel

// The regional jet's main panel, captain's side: the stall light on the
// glareshield, the primary flight display, the standby instruments in the
// centre (combined standby display over the standby attitude indicator), the
// standby compass up by the windshield, and the panel of lights, anti-ice,
// sign and engine start switches on the right. The delayed event gauge draws
// nothing; it sits in the corner.
[Window00]
size_mm=900,540
)";
    // The gauges, numbered in the module list's order.
    int number = 0;
    // The lines appended here belong to whichever section the text above ends with, so [Window00]
    // has to stay last there.
    for (const ModuleRow& m : module_manifest()) {
      if (!m.on_panel) continue;
      // Counts only the rows placed on the panel, so skipped modules leave no gaps in the
      // numbering.
      const std::string id = std::to_string(number++);
      // Pads to two digits: 3 gives gauge03 and 12 gives gauge12.
      text.append("gauge").append(id.size() < 2 ? "0" : "").append(id).append("=").append(m.name).append("!");
      text.append(m.gauge).append(", ").append(std::to_string(m.x)).append(", ").append(std::to_string(m.y)).append("\n");
    }
    return text;
  }();
  return cfg;
}

} // namespace kestrin
