/*
 * Turns names written in a panel into paths on disk, one name part at a time, comparing folder
 * entries without regard to letter case. The module searches and the message that explains a
 * failed one walk the same list from in_order, so the message names the folders that were
 * searched. Nothing is kept between calls: each lookup reads the disk again, and file system
 * errors met on the way are not thrown. find_backgrounds works on a parsed layout whose folder is
 * already set, and writes paths, sizes and warnings back into it.
 */
#include "panel_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "loader/dib.h"
#include "loader/gauge_module.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One name in one folder: as written, else the one entry that matches in any case.
std::optional<fs::path> entry_any_case(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  // The exact spelling wins where a folder holds both Pfd.bmp and pfd.bmp, and it spares listing
  // the folder.
  if (fs::exists(dir / part, ec)) return dir / part;
  const std::string want = lower(part);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == want) return it->path();
  return std::nullopt;
}

#if defined(_WIN32)
constexpr const char* kOtherSuffix = ".so";
constexpr const char* kOtherPlatform = "Linux";
#else
// Every build that is not for Windows takes this branch.
constexpr const char* kOtherSuffix = ".gau";
constexpr const char* kOtherPlatform = "Windows";
#endif

// The gauges folder goes in first whatever its path, so the list is never empty and where_looked
// may take its front. Repeats are found by comparing paths as written, so two spellings of one
// folder both stay.
std::vector<fs::path> in_order(const ModuleFolders& folders) {
  std::vector<fs::path> all{folders.gauges};
  for (const fs::path& p : folders.panels)
    if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
  return all;
}

// A folder as the user would recognise it: "." for the current one.
std::string shown(const fs::path& dir) { return dir.empty() ? "." : dir.lexically_normal().string(); }

std::string where_looked(const ModuleFolders& folders) {
  auto described = [&](const fs::path& dir) { return shown(dir) + (dir != folders.gauges ? " (the panel's folder)" : ""); };
  const std::vector<fs::path> all = in_order(folders);
  if (all.size() == 1) return "is not in " + described(all.front());
  std::string text = "is in neither " + described(all.front());
  // The last folder is joined with "nor" and those before it with commas: A, B and C give "is in
  // neither A, B nor C".
  for (std::size_t i = 1; i < all.size(); ++i) text += (i + 1 < all.size() ? ", " : " nor ") + described(all[i]);
  return text;
}

// Edits (a letter put in, left out or changed) from one name to the other, letter case aside.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  // One row of the edit table is enough: after pass i, row[j] is the distance between the first i
  // letters of a and the first j of b. Row 0 is j, the letters to put in when a is empty.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The module names a folder holds: its files with either platform's suffix, without it.
std::vector<std::string> module_names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An empty path means the current folder but cannot be listed as such, so "." stands in for it.
  // A folder that fails to open yields no names.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = lower(it->path().extension().string());
    if (ext == kModuleSuffix || ext == kOtherSuffix) names.push_back(it->path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

std::optional<fs::path> find_module(const std::string& name, const ModuleFolders& folders) {
  for (const fs::path& dir : in_order(folders))
    if (auto found = find_any_case(dir, name + kModuleSuffix)) return found;
  return std::nullopt;
}

std::optional<OtherBuild> find_other_build(const std::string& name, const ModuleFolders& folders) {
  for (const fs::path& dir : in_order(folders))
    if (auto found = find_any_case(dir, name + kOtherSuffix)) return OtherBuild{*found, kOtherPlatform};
  return std::nullopt;
}

// Assumes the caller has already failed to find the module. Another platform's build explains the
// failure fully, so it ends the message there, and a similar name is suggested only without one.
std::string missing_module_reason(const std::string& name, const ModuleFolders& folders) {
  std::string why = name + kModuleSuffix + " " + where_looked(folders);
  if (auto other = find_other_build(name, folders))
    return why + "; " + shown(other->file.parent_path()) + " holds " + other->file.filename().string() +
           ", a module built for " + other->platform;
  std::vector<std::string> names;
  for (const fs::path& dir : in_order(folders))
    for (std::string& n : module_names_in(dir)) names.push_back(std::move(n));
  if (auto near = nearest_name(name, names)) why += "; did you mean " + *near + "?";
  return why;
}

// A wanted name of 3 letters allows 1 edit and one of 12 allows 3. Swapped letters count as two
// edits, so pdf does not suggest pfd.
std::optional<std::string> nearest_name(const std::string& wanted, const std::vector<std::string>& names) {
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  // One slip in a short name, a slip in every four letters of a longer one, three at most.
  const std::size_t near_enough = std::min<std::size_t>(3, std::max<std::size_t>(1, wanted.size() / 4));
  for (const std::string& n : names) {
    const std::size_t d = edit_distance(wanted, n);
    // Distance 0 is the wanted name itself, perhaps in another letter case, which would be no help
    // as a suggestion.
    if (d == 0 || d > near_enough) continue;
    // The strict comparison keeps the earlier name on a tie, so the order of names decides.
    if (!best || d < best_distance) best = n, best_distance = d;
  }
  return best;
}

std::optional<fs::path> find_any_case(const fs::path& dir, const std::string& name) {
  fs::path at = dir.empty() ? fs::path(".") : dir;
  std::string part;
  // The loop runs one step past the end so that the last part is closed like the others. Doubled
  // separators and "." add no part.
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
  // An empty name, or one that leads to a folder, ends here as not found.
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
    // With a width alone, 900 and a 1000 by 600 bitmap give a height of 900 * 600 / 1000 = 540,
    // rounded and held between 1 and kMaxPanelSide. The test on the bitmap's width keeps the
    // division from meeting zero.
    if (w.width == 0 && w.height == 0) w.width = bitmap.width, w.height = bitmap.height;
    else if (w.height == 0 && bitmap.width > 0)
      w.height = std::clamp(static_cast<int>(std::lround(static_cast<double>(w.width) * bitmap.height / bitmap.width)), 1,
                            kMaxPanelSide);
  }
}

} // namespace kestrin
