// The version each shipped module and the Windows workbench carry, read back
// from the files of the Windows build as Windows' file properties read it:
// the version resource (type 16) found through the PE file's resource
// directory, its fixed numbers and its string table. Every module says the
// build's version, what its row of modules.cmake calls it and its own file
// name; the version numbers are the project's with the commits since its
// tag; a build before the tag is marked a pre-release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panel/module_manifest.h"

namespace {

namespace fs = std::filesystem;

struct VersionResource {
  std::uint32_t file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0, flags = 0, type = 0;
  std::map<std::string, std::string> strings; // the string table's values by key
};

// A PE file's bytes, read with every offset checked: a fault is a one-line
// reason.
class PeFile {
public:
  explicit PeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::uint32_t header = u32(0x3c);
    if (u32(header) != 0x00004550) throw std::runtime_error(path.string() + " is not a PE file");
    sections_ = u16(header + 6);
    const std::uint32_t optional = header + 24;
    section_table_ = optional + u16(header + 20);
    if (u16(optional) != 0x10b) throw std::runtime_error(path.string() + " is not PE32");
    resources_ = u32(optional + 96 + 2 * 8); // the resource directory's RVA
  }

  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); }
  std::uint32_t u32(std::uint64_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }

  // The file offset of an RVA, through the section that holds it.
  std::uint32_t offset(std::uint32_t rva) const {
    for (std::uint32_t i = 0; i < sections_; ++i) {
      const std::uint32_t s = section_table_ + 40 * i;
      const std::uint32_t start = u32(s + 12), size = u32(s + 16), raw = u32(s + 20);
      if (rva >= start && rva < start + size) return raw + (rva - start);
    }
    throw std::runtime_error("RVA " + std::to_string(rva) + " lies in no section");
  }

  // The version resource's bytes (the first name and language of type 16), or
  // nothing.
  std::optional<std::vector<std::uint8_t>> version_resource() const {
    if (resources_ == 0) return std::nullopt;
    const std::uint32_t root = offset(resources_);
    auto first_entry = [&](std::uint32_t directory, std::optional<std::uint32_t> id) -> std::optional<std::uint32_t> {
      const std::uint32_t count = u16(directory + 12) + u16(directory + 14);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = directory + 16 + 8 * i;
        if (!id || u32(entry) == *id) return u32(entry + 4);
      }
      return std::nullopt;
    };
    auto type = first_entry(root, 16);
    if (!type || !(*type & 0x80000000u)) return std::nullopt;
    auto name = first_entry(root + (*type & 0x7fffffff), std::nullopt);
    if (!name || !(*name & 0x80000000u)) return std::nullopt;
    auto language = first_entry(root + (*name & 0x7fffffff), std::nullopt);
    if (!language || (*language & 0x80000000u)) return std::nullopt;
    const std::uint32_t data = offset(u32(root + *language)), size = u32(root + *language + 4);
    if (data + static_cast<std::uint64_t>(size) > bytes_.size())
      throw std::runtime_error("the version resource runs past the file");
    return std::vector<std::uint8_t>(bytes_.begin() + data, bytes_.begin() + data + size);
  }

private:
  std::uint32_t byte(std::uint64_t at) const {
    if (at >= bytes_.size()) throw std::runtime_error("the file ends at " + std::to_string(bytes_.size()));
    return bytes_[at];
  }
  std::vector<std::uint8_t> bytes_;
  std::uint32_t sections_ = 0, section_table_ = 0, resources_ = 0;
};

// VS_VERSIONINFO: blocks of (length, value length, type, key in UTF-16,
// value, children), each part aligned to 4 bytes.
class VersionBlocks {
public:
  explicit VersionBlocks(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

  VersionResource read() const {
    VersionResource v;
    const Block root = block(0);
    if (root.key != "VS_VERSION_INFO") throw std::runtime_error("the resource is not VS_VERSION_INFO");
    if (root.value_length < 52 || u32(root.value) != 0xfeef04bd) throw std::runtime_error("no fixed file info");
    v.file_ms = u32(root.value + 8), v.file_ls = u32(root.value + 12);
    v.product_ms = u32(root.value + 16), v.product_ls = u32(root.value + 20);
    v.flags = u32(root.value + 28) & u32(root.value + 24), v.type = u32(root.value + 36);
    for (const Block& info : children(root))
      if (info.key == "StringFileInfo")
        for (const Block& table : children(info))
          for (const Block& string : children(table)) v.strings[string.key] = text(string.value, string.value_length);
    return v;
  }

private:
  struct Block {
    std::size_t start, end, value, value_length, children;
    std::string key;
  };

  static std::size_t aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }
  std::uint32_t u16(std::size_t at) const {
    if (at + 2 > data_.size()) throw std::runtime_error("the version resource ends early");
    return data_[at] | data_[at + 1] << 8;
  }
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }

  // Text of UTF-16 characters (ASCII here), up to a NUL or the count.
  std::string text(std::size_t at, std::size_t count) const {
    std::string s;
    for (std::size_t i = 0; i < count && u16(at + 2 * i) != 0; ++i) s += static_cast<char>(u16(at + 2 * i));
    return s;
  }

  Block block(std::size_t at) const {
    Block b{at, at + u16(at), 0, u16(at + 2), 0, {}};
    std::size_t key = at + 6;
    while (u16(key) != 0) b.key += static_cast<char>(u16(key)), key += 2;
    b.value = aligned(key + 2);
    // A text value's length counts characters; a binary one's, bytes.
    const std::size_t value_bytes = u16(at + 4) == 1 ? 2 * b.value_length : b.value_length;
    if (b.end > data_.size() || b.value + value_bytes > b.end)
      throw std::runtime_error("block " + b.key + " runs past its end");
    b.children = std::min(aligned(b.value + value_bytes), b.end);
    return b;
  }

  std::vector<Block> children(const Block& parent) const {
    std::vector<Block> list;
    for (std::size_t at = parent.children; at + 6 <= parent.end; at = aligned(list.back().end)) {
      list.push_back(block(at));
      if (list.back().end == at) break;
    }
    return list;
  }

  std::vector<std::uint8_t> data_;
};

std::optional<VersionResource> read_version(const fs::path& file) {
  auto data = PeFile(file).version_resource();
  if (!data) return std::nullopt;
  return VersionBlocks(std::move(*data)).read();
}

fs::path windows_dist() {
  if (const char* dir = std::getenv("KESTRIN_WINDOWS_DIST")) return dir;
  return KESTRIN_DEFAULT_WINDOWS_DIST;
}

// The fixed numbers the build gives: the project's three and the commits since
// its tag.
std::pair<std::uint32_t, std::uint32_t> expected_numbers() {
  return {KESTRIN_VERSION_MAJOR << 16 | KESTRIN_VERSION_MINOR, KESTRIN_VERSION_PATCH << 16 | KESTRIN_VERSION_COMMITS};
}

void expect_version(const fs::path& file, const std::string& description, const std::string& product, std::uint32_t type) {
  SCOPED_TRACE(file.string());
  ASSERT_TRUE(fs::exists(file)) << "not built: build the Windows preset (cmake --build build/windows)";
  auto v = read_version(file);
  ASSERT_TRUE(v.has_value()) << "no version resource";
  const std::string version = KESTRIN_VERSION;
  EXPECT_EQ(v->strings["FileVersion"], version) << "a Windows build of other sources: rebuild the Windows preset";
  EXPECT_EQ(v->strings["ProductVersion"], version);
  EXPECT_EQ(v->strings["ProductName"], product);
  EXPECT_EQ(v->strings["FileDescription"], description);
  EXPECT_EQ(v->strings["OriginalFilename"], file.filename().string());
  EXPECT_EQ(v->strings["InternalName"], file.stem().string());
  const auto [ms, ls] = expected_numbers();
  EXPECT_EQ(v->file_ms, ms);
  EXPECT_EQ(v->file_ls, ls);
  EXPECT_EQ(v->product_ms, ms);
  EXPECT_EQ(v->product_ls, ls);
  EXPECT_EQ(v->flags, version.find("-pre") != std::string::npos ? 0x2u : 0x0u) << "the pre-release flag";
  EXPECT_EQ(v->type, type) << "the file type (1 a program, 2 a DLL)";
  std::printf("%-24s FileVersion %s, ProductName %s, FileDescription %s, "
              "OriginalFilename %s, numbers %u.%u.%u.%u\n",
              file.filename().string().c_str(), v->strings["FileVersion"].c_str(), v->strings["ProductName"].c_str(),
              v->strings["FileDescription"].c_str(), v->strings["OriginalFilename"].c_str(), v->file_ms >> 16,
              v->file_ms & 0xffff, v->file_ls >> 16, v->file_ls & 0xffff);
}

TEST(ModuleVersion, EveryModuleCarriesTheVersionAndItsRow) {
  for (const kestrin::ModuleRow& row : kestrin::module_manifest())
    expect_version(windows_dist() / "gauges" / (std::string(row.name) + ".gau"), std::string(row.description),
                   "Kestrin gauges", 2);
}

TEST(ModuleVersion, TheWorkbenchCarriesItToo) {
  expect_version(windows_dist() / "bin" / "kestrin-panel.exe", "Kestrin panel workbench", "Kestrin panel workbench", 1);
}

// A module built without one, a test fixture, reads as having none.
TEST(ModuleVersion, AModuleWithoutOneHasNone) {
  const fs::path probe = windows_dist() / "fixtures" / "frame_probe.gau";
  ASSERT_TRUE(fs::exists(probe)) << "not built: build the Windows preset";
  EXPECT_FALSE(read_version(probe).has_value());
}

} // namespace
