#include "panel_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "loader/dib.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One name in one folder: as written, else the one entry that matches in any case.
std::optional<fs::path> entry_any_case(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  if (fs::exists(dir / part, ec)) return dir / part;
  const std::string want = lower(part);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == want) return it->path();
  return std::nullopt;
}

} // namespace

std::optional<fs::path> find_any_case(const fs::path& dir, const std::string& name) {
  fs::path at = dir.empty() ? fs::path(".") : dir;
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') {
      part += name[i];
      continue;
    }
    if (part.empty() || part == ".") {
      part.clear();
      continue;
    }
    auto found = entry_any_case(at, part);
    if (!found) return std::nullopt;
    at = *found;
    part.clear();
  }
  std::error_code ec;
  if (!fs::is_regular_file(at, ec)) return std::nullopt;
  return at;
}

void find_backgrounds(PanelLayout& layout) {
  for (PanelWindow& w : layout.windows) {
    if (w.background_file.empty()) continue;
    const std::string who = w.background_where + ": " + w.name + " background '" + w.background_file + "'";
    const auto path = find_any_case(layout.folder, w.background_file);
    if (!path) {
      layout.warnings.push_back(who + " is not in the panel's folder; no background is drawn");
      continue;
    }
    const std::variant<DibImage, std::string> image = read_bmp_file(*path);
    if (auto* why = std::get_if<std::string>(&image)) {
      layout.warnings.push_back(who + ": " + *why + "; no background is drawn");
      continue;
    }
    const DibImage& bitmap = std::get<DibImage>(image);
    w.background = *path;
    if (w.width == 0 && w.height == 0) w.width = bitmap.width, w.height = bitmap.height;
    else if (w.height == 0 && bitmap.width > 0)
      w.height = std::clamp(static_cast<int>(std::lround(static_cast<double>(w.width) * bitmap.height / bitmap.width)), 1,
                            kMaxPanelSide);
  }
}

} // namespace kestrin
