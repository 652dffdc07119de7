// A module file's structure is checked before the system loader maps it: a
// shared library cut short, or with headers that point past its end, is
// refused with one line naming what is wrong, and so is a Windows module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "loader/module_file.h"

namespace {

using namespace kestrin;

// Gives byte strings to module_file_problem and pe_problem, which return nothing for a sound file
// and otherwise a text naming the problem. Each test first shows that a good file passes, then
// damages copies of it, one change at a time, so that a refusal can come from that change alone.
// The shared library is a real gauge module read from disk; the Windows module is built in memory
// by small_pe. The put and get helpers edit header fields at fixed byte offsets.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copying bytes works at any offset, aligned or not, but in the host's own byte order, which must
// be little-endian to match these files. The field has to lie inside the string, as nothing here
// checks the offset.
void put16(std::string& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put64(std::string& b, std::size_t at, std::uint64_t v) { std::memcpy(&b[at], &v, 8); }
std::uint64_t get64(const std::string& b, std::size_t at) {
  std::uint64_t v;
  std::memcpy(&v, &b[at], 8);
  return v;
}

const std::string& good_module() {
  // Read once, on the first call, and kept until the program ends, so the returned reference stays
  // valid.
  static const std::string bytes = file_bytes(std::string(KESTRIN_TEST_GAUGE_DIR) + "/beacon_light_switch.so");
  return bytes;
}

// Where a 64-bit ELF file keeps its program header of the given type, or 0.
std::size_t program_header(const std::string& b, std::uint32_t type) {
  // In a 64-bit ELF header the table's offset is at byte 32 and its number of entries at byte 56.
  // Each entry is 56 bytes long and starts with its type, so with the table at 64, entry 2 is at
  // 64 + 2 * 56 = 176.
  const std::uint64_t phoff = get64(b, 32);
  std::uint16_t count;
  std::memcpy(&count, &b[56], 2);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t t;
    std::memcpy(&t, &b[phoff + i * 56], 4);
    if (t == type) return phoff + i * 56;
  }
  // 0 cannot be mistaken for a result, because the ELF header itself is at the start of the file.
  return 0;
}

TEST(ModuleFile, ASharedLibraryCutShortOrMisleadingIsRefused) {
  const std::string& good = good_module();
  // The longest cut below is 12000 bytes, so the module must be larger for every cut to remove
  // something. A file that could not be read gives an empty string and stops here.
  ASSERT_GT(good.size(), 16000u);
  EXPECT_EQ(module_file_problem(good), std::nullopt);
  struct Case {
    std::string name, bytes, problem;
  };
  std::vector<Case> cases;
  // The first bytes of a good module, as a rebuild caught part way leaves it.
  for (std::size_t cut : {0, 3, 40, 63, 200, 1000, 4000, 8000, 12000})
    cases.push_back({"the first " + std::to_string(cut) + " bytes", good.substr(0, cut),
                     cut < 4 ? "not a shared library" : "cut short"});
  // One byte short of the end of what the loader maps (the section headers after it are never read).
  std::uint64_t mapped_end = 0;
  // Type 1 is a loaded segment, with its file offset at byte 8 of the entry and its size in the
  // file at byte 32. One at 8192 with 500 bytes ends at 8692, and the largest such end is kept.
  for (std::size_t i = 0, at = get64(good, 32); i < static_cast<unsigned char>(good[56]); ++i, at += 56)
    if (good[at] == 1) mapped_end = std::max(mapped_end, get64(good, at + 8) + get64(good, at + 32));
  cases.push_back(
      {"one byte short of its last loaded segment", good.substr(0, mapped_end - 1), "cut short: its loaded segment"});
  // Together with the case above this fixes the boundary to the byte: the exact end passes, one
  // less is refused.
  EXPECT_EQ(module_file_problem(good.substr(0, mapped_end)), std::nullopt) << "the section headers are not the loader's";
  // Each change is made to a fresh copy, so the damage never adds up from case to case.
  auto changed = [&](const std::string& name, auto change, const std::string& problem) {
    std::string b = good;
    change(b);
    cases.push_back({name, b, problem});
  };
  // The file type is at byte 16: 2 is an executable, 1 an object file, and a shared library has 3.
  changed(
      "an executable", [](std::string& b) { put16(b, 16, 2); }, "an executable, not a shared library");
  changed(
      "an object file", [](std::string& b) { put16(b, 16, 1); }, "an object file, not a shared library");
  changed(
      "32-bit", [](std::string& b) { b[4] = 1; }, "a shared library for another machine (32-bit)");
  // Byte 18 holds the machine, and 183 is the number ELF gives AArch64.
  changed(
      "for ARM", [](std::string& b) { put16(b, 18, 183); }, "a shared library for another machine (AArch64)");
  changed(
      "big-endian", [](std::string& b) { b[5] = 2; }, "another machine (big-endian)");
  // The table now starts 8 bytes before the end, too little room for even one 56-byte entry.
  changed(
      "program headers past the end", [&](std::string& b) { put64(b, 32, good.size() - 8); },
      "cut short: its program header table");
  changed(
      "program header entries of another size", [](std::string& b) { put16(b, 54, 40); },
      "program header table is malformed");
  changed(
      "no program headers", [](std::string& b) { put16(b, 56, 0); }, "program header table is malformed");
  // The segment starts exactly where the file ends, so not one of its bytes is there.
  changed(
      "a loaded segment past the end", [&](std::string& b) { put64(b, program_header(b, 1) + 8, good.size()); },
      "cut short: its loaded segment");
  // Byte 40 of the entry is the size in memory, which may exceed the size in the file but not fall
  // below it; one more than it is the smallest breach.
  changed(
      "a loaded segment larger in the file than in memory",
      [&](std::string& b) { put64(b, program_header(b, 1) + 32, get64(b, program_header(b, 1) + 40) + 1); },
      "holds more bytes in the file");
  // Type 2 is the dynamic segment and byte 16 its address in memory, moved here to 1 TiB, far from
  // the loaded segments.
  changed(
      "the dynamic segment outside the loaded ones",
      [&](std::string& b) { put64(b, program_header(b, 2) + 16, 1ull << 40); }, "its dynamic segment (");
  for (const Case& c : cases) {
    const auto problem = module_file_problem(c.bytes);
    // The text is dereferenced next, so a file wrongly accepted has to end the test here.
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos) << c.name;
  }
}

// A 32-bit Windows DLL's headers and one section of raw data, as a linker lays them out.
std::string small_pe() {
  // 1024 bytes: the first 0x200 for the headers, the rest for the section's raw data.
  std::string b(0x400, '\0');
  b[0] = 'M', b[1] = 'Z';
  // Byte 0x3c tells where the PE signature is. The 20-byte file header follows the 4-byte
  // signature, which puts the optional header at 0x80 + 4 + 20 = 0x98.
  put32(b, 0x3c, 0x80);
  std::memcpy(&b[0x80], "PE\0\0", 4);
  put16(b, 0x84, 0x14c);      // i386
  put16(b, 0x86, 1);          // one section
  put16(b, 0x94, 224);        // the optional header
  put16(b, 0x98, 0x10b);      // PE32
  put32(b, 0x98 + 60, 0x200); // SizeOfHeaders
  // The section table comes right after the optional header, at 0x98 + 224 = 0x178.
  const std::size_t section = 0x98 + 224;
  std::memcpy(&b[section], ".text", 5);
  put32(b, section + 16, 0x200); // SizeOfRawData
  // The data runs from 0x200 to 0x400, exactly the end of the file, so losing even one byte cuts
  // it short.
  put32(b, section + 20, 0x200); // PointerToRawData
  return b;
}

TEST(ModuleFile, AWindowsModuleCutShortOrMisleadingIsRefused) {
  const std::string good = small_pe();
  EXPECT_EQ(pe_problem(good), std::nullopt);
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  auto changed = [&](auto change) {
    std::string b = good;
    change(b);
    return b;
  };
  // Each cut falls inside the part it names: 0x82 in the signature at 0x80, 0x100 in the optional
  // header from 0x98 to 0x178, 0x190 in the 40-byte section entry after it, 0x300 in the raw data.
  // The huge offsets test for wrap-around: in 32 bits 0xffffff00 + 0x200 is 0x100, which would
  // seem to fit.
  const Case cases[] = {
      {"text", "not a module at all", "not a Windows module"},
      {"the DOS header alone, cut", good.substr(0, 40), "less than its 64-byte DOS header"},
      {"cut before the PE signature", good.substr(0, 0x82), "cut short: its PE signature"},
      {"cut in the optional header", good.substr(0, 0x100), "cut short: its optional header"},
      {"cut in the section table", good.substr(0, 0x190), "cut short: its"},
      {"cut in the section's raw data", good.substr(0, 0x300), "cut short: its section 0 (.text)"},
      {"no PE signature", changed([](std::string& b) { b[0x81] = 'X'; }), "no PE signature"},
      {"the PE header past the end", changed([](std::string& b) { put32(b, 0x3c, 0xfffffff0); }),
       "cut short: its PE signature"},
      {"headers larger than the file", changed([](std::string& b) { put32(b, 0x98 + 60, 0x10000); }),
       "its headers claim 65536 bytes"},
      {"raw data past the end", changed([](std::string& b) { put32(b, 0x98 + 224 + 20, 0xffffff00); }), "runs past the end"},
      {"no sections", changed([](std::string& b) { put16(b, 0x86, 0); }), "it has no sections"},
      {"a short optional header", changed([](std::string& b) { put16(b, 0x94, 20); }), "optional header is malformed"},
  };
  for (const Case& c : cases) {
    const auto problem = pe_problem(c.bytes);
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
  }
  // The Linux workbench names a Windows module for what it is.
  EXPECT_NE(module_file_problem(good).value_or("").find("a module built for Windows"), std::string::npos);
}

} // namespace
