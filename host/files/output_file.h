// Files the workbench writes: a trace, a picture, an inspection.
//
// A write that fails (a full disk, a closed pipe, a device that refuses it)
// is one line and a non-zero exit, never a quiet success. A file is written
// beside its final name and renamed into place once it is whole and flushed,
// so a failed write leaves the old file or none, never half a file. A target
// that is not a regular file (a device such as /dev/stdout, a pipe) is
// written in place, checked the same way.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrin {

class OutputFile {
public:
  // Opens the temporary file beside target; throws std::runtime_error "cannot write PATH: why".
  explicit OutputFile(std::filesystem::path target);
  // Removes the temporary file unless commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return out_; }
  void write(std::string_view bytes);
  // Flushes, closes and renames into place; throws std::runtime_error on any failure before.
  void commit();

private:
  [[noreturn]] void fail(int error);

  std::filesystem::path target_;
  std::filesystem::path written_; // the temporary file, or target_ when written in place
  std::ofstream out_;
  bool committed_ = false;
  int error_ = 0; // errno of the first failed write, when known
};

// Writes bytes to path through an OutputFile; throws as OutputFile does.
void write_output_file(const std::filesystem::path& path, std::string_view bytes);

// Flushes standard output and throws std::runtime_error "cannot write to
// standard output: why" if anything written to it was lost.
void finish_stdout();

} // namespace kestrin
