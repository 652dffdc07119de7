// Checked writes: every failure of the stream, its flush, its close or the
// rename becomes one std::runtime_error naming the file.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kestrin {

namespace {

// An error of 0 means that no reason is known, and the message then ends at the file name.
std::string why_not(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// The temporary beside the target: the same folder, so the rename stays on one file system.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  // The random tag keeps two writers of one target apart. With the tag 0012ab34, trace.jsonl
  // becomes .trace.jsonl.0012ab34.partial; the tag takes 17 characters and a NUL of the 24.
  std::random_device random;
  char tag[24];
  std::snprintf(tag, sizeof tag, ".%08x.partial", static_cast<unsigned>(random()));
  std::string name = ".";
  name.append(target.filename().string());
  name.append(tag);
  return target.parent_path() / name;
}

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(_WIN32)
  return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  // The library reports through ec, while commit() takes the reason from errno.
  if (ec) errno = ec.value();
  return !ec;
#endif
}

} // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  std::error_code ec;
  const auto status = std::filesystem::status(target_, ec);
  // A device or a pipe is written directly, since a rename would put a regular file in its place.
  // A missing target takes the temporary's way.
  const bool in_place = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
  if (std::filesystem::is_directory(status)) throw std::runtime_error("cannot write " + target_.string() + ": it is a folder");
  written_ = in_place ? target_ : temporary_beside(target_);
  // Cleared so that an older error is not given as the reason.
  errno = 0;
  out_.open(written_, std::ios::binary | std::ios::trunc);
  if (!out_) throw std::runtime_error("cannot write " + target_.string() + why_not(errno));
}

// Without a commit the temporary goes and the target keeps its old content. It is closed first
// because Windows may refuse to remove an open file.
OutputFile::~OutputFile() {
  if (committed_ || written_ == target_) return;
  if (out_.is_open()) out_.close();
  std::error_code ec;
  std::filesystem::remove(written_, ec);
}

// Takes the error by value, as closing and removing may change errno. It does not return.
void OutputFile::fail(int error) {
  if (out_.is_open()) out_.close();
  if (written_ != target_) {
    std::error_code ec;
    std::filesystem::remove(written_, ec);
  }
  committed_ = true; // nothing left to clean up
  throw std::runtime_error("cannot write " + target_.string() + why_not(error));
}

void OutputFile::write(std::string_view bytes) {
  errno = 0;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Keeps the first failure's reason; commit() throws it.
  if (!out_ && error_ == 0) error_ = errno;
}

void OutputFile::commit() {
  if (!out_) fail(error_);
  errno = 0;
  out_.flush();
  if (!out_) fail(errno);
  // Closed before the rename, so that a late write error still leaves the target untouched.
  out_.close();
  if (out_.fail()) fail(errno);
  if (written_ != target_ && !rename_over(written_, target_)) fail(errno);
  committed_ = true;
}

void write_output_file(const std::filesystem::path& path, std::string_view bytes) {
  OutputFile file(path);
  file.write(bytes);
  file.commit();
}

void finish_stdout() {
  errno = 0;
  std::cout.flush();
  // Both layers are checked, as the verbs print through printf and std::cout.
  const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
    const int error = errno;
    std::cout.clear();
    throw std::runtime_error("cannot write to standard output" + why_not(error));
  }
}

} // namespace kestrin
