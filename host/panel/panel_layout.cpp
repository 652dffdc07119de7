#include "panel_layout.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrin {

namespace {

std::string trim(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(trim(part));
  return parts;
}

int to_int(const std::string& s, const std::string& where) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(where + ": '" + s + "' is not a whole number");
}

} // namespace

PanelLayout parse_panel_cfg(const std::string& text, const std::string& origin) {
  PanelLayout layout;
  std::istringstream in(text);
  std::string line;
  PanelWindow* window = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = origin + ":" + std::to_string(number);
    if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw std::runtime_error(where + ": unclosed section name");
      const std::string section = line.substr(1, line.size() - 2);
      window = nullptr;
      const std::string name = lower(section);
      const bool is_window = name.size() > 6 && name.rfind("window", 0) == 0 &&
                             std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); });
      if (is_window) {
        layout.windows.push_back(PanelWindow{section, 0, 0, {}});
        window = &layout.windows.back();
      }
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error(where + ": expected key=value");
    if (window == nullptr) continue; // other sections are the simulator's business
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "size_mm") {
      const auto parts = split(value, ',');
      if (parts.size() != 2) throw std::runtime_error(where + ": size_mm needs width,height");
      window->width = to_int(parts[0], where);
      window->height = to_int(parts[1], where);
    } else if (key.rfind("gauge", 0) == 0) {
      const auto parts = split(value, ',');
      if (parts.size() < 3 || parts.size() > 5)
        throw std::runtime_error(where + ": expected " + key + "=module!gauge, x, y[, width[, height]]");
      const auto bang = parts[0].find('!');
      if (bang == std::string::npos) throw std::runtime_error(where + ": expected module!gauge, found '" + parts[0] + "'");
      GaugePlacement g;
      g.id = key;
      g.module = parts[0].substr(0, bang);
      g.gauge = parts[0].substr(bang + 1);
      g.x = to_int(parts[1], where);
      g.y = to_int(parts[2], where);
      if (parts.size() >= 4) g.width = to_int(parts[3], where);
      if (parts.size() == 5) g.height = to_int(parts[4], where);
      if (g.width < 0 || g.height < 0) throw std::runtime_error(where + ": a gauge size cannot be negative");
      window->gauges.push_back(g);
    }
  }
  if (layout.windows.empty()) throw std::runtime_error(origin + ": no [Window..] section");
  return layout;
}

PanelLayout read_panel_cfg(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read panel " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse_panel_cfg(text.str(), path.string());
}

const std::string& default_panel_cfg() {
  static const std::string cfg = R"([Window Titles]
Window00=Main Panel

// The regional jet's main panel, captain's side: the stall light on the
// glareshield, the primary flight display, the standby instruments in the
// centre (combined standby display over the standby attitude indicator), the
// standby compass up by the windshield, and the panel of lights, anti-ice,
// sign and engine start switches on the right. The delayed event gauge draws
// nothing; it sits in the corner.
[Window00]
size_mm=900,540
gauge00=stall_warning!KESTRIN, 176, 14
gauge01=pfd!kestrin, 40, 96
gauge02=combi!kestrin, 405, 96
gauge03=standby_attitude!KESTRIN, 415, 306
gauge04=standby_compass!KESTRIN, 650, 24
gauge05=wing_light_switch!KESTRIN, 631, 250
gauge06=strobe_light_switch!KESTRIN, 671, 250
gauge07=taxi_light_switch!KESTRIN, 711, 250
gauge08=nav_light_switch!KESTRIN, 751, 250
gauge09=logo_light_switch!KESTRIN, 791, 250
gauge10=beacon_light_switch!KESTRIN, 831, 250
gauge11=anti_ice_1_switch!KESTRIN, 631, 340
gauge12=anti_ice_2_switch!KESTRIN, 671, 340
gauge13=pitot_heat_switch!KESTRIN, 711, 340
gauge14=anti_ice_light!KESTRIN, 746, 348
gauge15=seat_belts_switch!KESTRIN, 631, 430
gauge16=no_smoking_switch!KESTRIN, 671, 430
gauge17=engine_1_start!KESTRIN, 746, 438
gauge18=engine_2_start!KESTRIN, 786, 438
gauge19=delayed_event!KESTRIN, 826, 506
)";
  return cfg;
}

} // namespace kestrin
