// Size-limited reads: a regular file's size is checked before a byte is
// read; anything else (a device, a pipe) is read up to one byte past its
// limit and refused there.
#include "input_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kestrin {

namespace {

std::string too_large(const std::filesystem::path& path, const InputKind& kind) {
  return std::string(kind.name) + " " + path.string() + " is larger than " + std::to_string(kind.limit) + " bytes";
}

// Why a file could not be opened, in the words of the error lines.
std::string reason(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return "no such file";
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "permission denied";
  if (ec == std::errc::not_a_directory) return "a folder on its path is a file";
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::string read_input_file(const std::filesystem::path& path, const InputKind& kind) {
  const std::string cannot = std::string("cannot read ") + kind.name + " " + path.string();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) throw std::runtime_error(cannot + ": " + reason(ec));
  if (std::filesystem::is_directory(status)) throw std::runtime_error(cannot + ": it is a folder");
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error(cannot + ": " + reason(ec));
    if (size > kind.limit) throw std::runtime_error(too_large(path, kind));
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw std::runtime_error(cannot + ": " + reason(std::error_code(errno, std::generic_category())));
  std::string bytes;
  if (std::filesystem::is_regular_file(status)) bytes.reserve(static_cast<std::size_t>(std::filesystem::file_size(path, ec)));
  char chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.append(chunk, got);
    if (bytes.size() > kind.limit) throw std::runtime_error(too_large(path, kind));
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) throw std::runtime_error(cannot + ": read error");
  return bytes;
}

} // namespace kestrin
