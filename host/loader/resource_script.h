// The bitmap lines of a module's resource script: `<id> BITMAP "<file>"`.
// The Windows build compiles the script into the module; on Linux the
// workbench reads it from the folder beside the module.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kestrin {

// Bitmap id to file, relative to the script's folder. Throws on unreadable lines.
std::map<int, std::filesystem::path> read_resource_script(const std::filesystem::path& script);
// The same from the script's text; script names it in errors.
std::map<int, std::filesystem::path> parse_resource_script(const std::string& text, const std::filesystem::path& script);

} // namespace kestrin
