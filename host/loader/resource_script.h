// A module's resource script read as windres reads it, for its bitmaps.
//
// The Windows build compiles the script into the module; on Linux the
// workbench reads it from the folder beside the module. The script goes
// through the preprocessing windres has its compiler do (comments, line
// splices, #include, #define and #undef of plain names, #if, #ifdef,
// #ifndef, #elif, #else, #endif; #pragma and #line are passed over), then
// its statements are read: `ID BITMAP [options] FILE` for each bitmap, with
// ID a number, an expression or a defined name, FILE quoted (C escapes,
// backslash paths) or bare, and the memory options DISCARDABLE, MOVEABLE,
// FIXED, PURE, IMPURE, PRELOAD and LOADONCALL. BITMAP in another case is
// refused: windres makes it a type of its own, not a bitmap. Every other resource
// (icons, string tables, version information, dialogs, menus, data of any
// type) is passed over whole, blocks and all. An include in angle brackets,
// or one that is not a file beside the script, is a system header: skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kestrin {

// Bitmap id to file, relative to the script's folder. Throws LoadError "SCRIPT:LINE: ...".
std::map<int, std::filesystem::path> read_resource_script(const std::filesystem::path& script);

// The text of an included file, or nullopt when there is no such file.
using IncludeReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The same from the script's text; script names it in errors and is where
// includes are looked for, read through read_include (files on disk if not given).
std::map<int, std::filesystem::path> parse_resource_script(const std::string& text, const std::filesystem::path& script,
                                                           const IncludeReader& read_include = {});

} // namespace kestrin
