#include "resource_script.h"

#include <iomanip>
#include <sstream>

#include "files/input_file.h"
#include "gauge_module.h"

namespace kestrin {

std::map<int, std::filesystem::path> read_resource_script(const std::filesystem::path& script) {
  std::string text;
  try {
    text = read_input_file(script, kResourceScript);
  } catch (const std::runtime_error& e) {
    throw LoadError(e.what());
  }
  return parse_resource_script(text, script);
}

std::map<int, std::filesystem::path> parse_resource_script(const std::string& text, const std::filesystem::path& script) {
  std::istringstream in(text);
  std::map<int, std::filesystem::path> bitmaps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
    std::istringstream words(line);
    std::string id, kind, file;
    if (!(words >> id)) continue;
    if (!(words >> kind) || kind != "BITMAP" || !(words >> std::quoted(file)))
      throw LoadError(script.string() + ":" + std::to_string(number) + ": expected <id> BITMAP \"<file>\"");
    try {
      bitmaps[std::stoi(id)] = file;
    } catch (const std::exception&) {
      throw LoadError(script.string() + ":" + std::to_string(number) + ": bitmap id '" + id + "' is not a number");
    }
  }
  return bitmaps;
}

} // namespace kestrin
