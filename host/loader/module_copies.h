// The workbench's own folder of module copies.
//
// Every module is loaded from a copy the workbench writes into a folder of
// its own in the temporary folder, never from the author's file: a rebuild
// may rewrite that file in place (cp writes into the very file a running
// module is mapped from), truncate it or delete it while the module runs,
// and on Windows a loaded file cannot be replaced at all. The folder goes
// at exit and after a crash report; one left by a workbench that was killed
// is removed by the next one to start.
#pragma once

#include <filesystem>
#include <string>

namespace kestrin {

// Writes bytes as a new copy whose name ends in file_name; throws LoadError.
std::filesystem::path write_module_copy(const std::string& bytes, const std::string& file_name);

// Removes a copy no longer needed: on Linux as soon as it is mapped, on Windows once it is unloaded.
void remove_module_copy(const std::filesystem::path& copy);

// A new name in the folder for a file of the workbench's own (what a child workbench said).
std::filesystem::path module_copy_name(const std::string& file_name);

// For the crash report: removes what it can with the calls a fault handler may make.
void remove_module_copies_after_crash();

} // namespace kestrin
