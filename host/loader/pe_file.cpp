/*
 * Reads a Windows module from a string of bytes and gathers what it declares into a PeModule, or
 * gives back a one-line reason why it cannot be read. Numbers go through Reader, which yields 0
 * for bytes past the end, and addresses of the loaded image go through Image, which turns them
 * into file offsets by way of the section table. That table therefore has to be filled before a
 * directory is followed. Tables reached that way are walked entry by entry under fixed caps. The
 * last function stands apart and judges a DLL by its name alone.
 */
#include "pe_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace kestrin {

namespace {

// Bounds on counts and lengths that come from the file itself, so that a damaged one cannot keep
// the loops below running or fill memory.
constexpr std::size_t kMaxNames = 65536, kMaxImports = 4096, kMaxNameLength = 512;

struct Reader {
  std::string_view b;
  // Subtracts where at + n could wrap round. With 100 bytes, at 90 and n 20 compare 20 with 10,
  // which is false; at is tested first so that the subtraction cannot go below zero.
  bool has(std::uint64_t at, std::uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
  // Little-endian whatever the host's own order: the bytes 64 86 give 0x64 | 0x86 << 8, which is
  // 0x8664.
  std::uint32_t u16(std::uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
  std::uint32_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
  std::uint32_t byte(std::uint64_t at) const { return has(at, 1) ? static_cast<unsigned char>(b[at]) : 0; }
};

struct Section {
  std::uint32_t rva, virtual_size, raw_at, raw_size;
};

struct Image {
  Reader f;
  std::uint32_t headers_size = 0;
  std::vector<Section> sections;

  // The file offset of an address of the loaded image, if the file holds it.
  std::optional<std::uint64_t> offset(std::uint32_t rva, std::uint32_t bytes = 1) const {
    // The headers are mapped unchanged at the start of the image, so there an address is its own
    // file offset.
    if (rva < headers_size && f.has(rva, bytes)) return rva;
    for (const Section& s : sections) {
      // Either size may be the larger: a virtual size beyond the raw one is a zero-filled tail,
      // and the raw size is rounded up to the file's alignment.
      const std::uint32_t span = std::max(s.virtual_size, s.raw_size);
      if (rva < s.rva || rva - s.rva >= span) continue;
      const std::uint64_t into = rva - s.rva;
      // An address in the zero-filled tail belongs to the section but has no bytes in the file.
      // With rva 0x1000, virtual size 0x300 and raw size 0x200, address 0x1250 gives into 0x250,
      // past 0x200, so there is no offset.
      if (into + bytes > s.raw_size || !f.has(s.raw_at + into, bytes)) return std::nullopt;
      return s.raw_at + into;
    }
    return std::nullopt;
  }
  // Gives nullopt, not a shortened string, when no null comes in time. The longest text accepted
  // is 511 characters, since the loop stops once 512 are gathered.
  std::optional<std::string> text(std::uint32_t rva) const {
    const auto at = offset(rva);
    if (!at) return std::nullopt;
    std::string s;
    for (std::uint64_t i = *at; f.has(i, 1) && s.size() < kMaxNameLength; ++i) {
      if (f.b[i] == '\0') return s;
      s += f.b[i];
    }
    return std::nullopt;
  }
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

} // namespace

std::variant<PeModule, std::string> read_pe_module(std::string_view bytes) {
  const Reader f{bytes};
  // The word at 0x3c locates the signature; 4 bytes of signature and a 20-byte file header come
  // before the optional header.
  const std::uint64_t pe = f.u32(0x3c), file_header = pe + 4, optional = file_header + 20;
  if (!f.has(optional, 96)) return std::string("its headers are cut short");
  PeModule m;
  m.machine = static_cast<std::uint16_t>(f.u16(file_header));
  m.dll = (f.u16(file_header + 18) & 0x2000) != 0;
  const std::uint32_t sections = f.u16(file_header + 2), optional_size = f.u16(file_header + 16);
  m.wide = f.u16(optional) == 0x20b;
  Image image{f, f.u32(optional + 60), {}};
  // The section table follows the optional header, whose length is taken from the file header
  // because it differs between modules.
  const std::uint64_t table = optional + optional_size;
  for (std::uint32_t i = 0; i < sections && f.has(table + 40ull * i, 40); ++i) {
    const std::uint64_t at = table + 40ull * i;
    image.sections.push_back({f.u32(at + 12), f.u32(at + 8), f.u32(at + 20), f.u32(at + 16)});
  }
  // The 64-bit optional header has wider fields, which puts its directory count and entries 16
  // bytes further on.
  const std::uint64_t count_at = optional + (m.wide ? 108 : 92), directories = optional + (m.wide ? 112 : 96);
  const std::uint32_t count = f.u32(count_at);
  auto directory = [&](std::uint32_t index) -> std::pair<std::uint32_t, std::uint32_t> {
    const std::uint64_t at = directories + 8ull * index;
    // A pair of zeros stands for a directory that is absent, and the callers below skip it without
    // an error.
    if (index >= count || at + 8 > optional + optional_size || !f.has(at, 8)) return {0, 0};
    return {f.u32(at), f.u32(at + 4)};
  };

  if (const auto [rva, size] = directory(0); rva != 0 && size != 0) {
    const auto at = image.offset(rva, 40);
    if (!at) return std::string("its export directory lies outside the file");
    // A library name that cannot be read just stays empty; the export names below are held to more
    // and end the reading.
    if (auto name = image.text(f.u32(*at + 12))) m.library_name = *name;
    const std::uint32_t names = f.u32(*at + 24), names_rva = f.u32(*at + 32);
    if (names > kMaxNames) return "its export directory claims " + std::to_string(names) + " names";
    for (std::uint32_t i = 0; i < names; ++i) {
      // Two steps for each name: the table holds 32-bit addresses, and each of those leads to the
      // text.
      const auto entry = image.offset(names_rva + 4 * i, 4);
      const auto name = entry ? image.text(f.u32(*entry)) : std::nullopt;
      if (!name) return "its export name " + std::to_string(i) + " lies outside the file";
      m.exports.push_back(*name);
    }
  }
  if (const auto [rva, size] = directory(1); rva != 0 && size != 0) {
    for (std::uint32_t i = 0;; ++i) {
      if (i >= kMaxImports) return std::string("its import directory has no end");
      const auto at = image.offset(rva + 20 * i, 20);
      if (!at) return std::string("its import directory lies outside the file");
      const std::uint32_t name = f.u32(*at + 12);
      // The list has no count. It ends at a 20-byte record whose name and address table are both
      // zero.
      if (name == 0 && f.u32(*at + 16) == 0) break;
      const auto dll = image.text(name);
      if (!dll) return "the name of its import " + std::to_string(i) + " lies outside the file";
      m.imports.push_back(*dll);
    }
  }
  if (const auto [rva, size] = directory(13); rva != 0 && size != 0) {
    for (std::uint32_t i = 0;; ++i) {
      if (i >= kMaxImports) return std::string("its delay-load directory has no end");
      const auto at = image.offset(rva + 32 * i, 32);
      if (!at) return std::string("its delay-load directory lies outside the file");
      const std::uint32_t name = f.u32(*at + 4);
      if (name == 0) break;
      const auto dll = image.text(name);
      if (!dll) return "the name of its delay-loaded DLL " + std::to_string(i) + " lies outside the file";
      m.delay_loads.push_back(*dll);
    }
  }
  return m;
}

bool is_system_dll(std::string_view name) {
  // What Windows itself installs; a C++ runtime (libstdc++, libgcc, winpthread, vcruntime, msvcp) it does not.
  static constexpr std::array<std::string_view, 40> kSystem{
      "kernel32.dll", "user32.dll",   "gdi32.dll",    "winmm.dll",    "msvcrt.dll",   "advapi32.dll", "shell32.dll",
      "ole32.dll",    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ws2_32.dll",   "wsock32.dll",  "version.dll",
      "shlwapi.dll",  "imm32.dll",    "winspool.drv", "msimg32.dll",  "opengl32.dll", "glu32.dll",    "dsound.dll",
      "dinput.dll",   "dinput8.dll",  "d3d9.dll",     "ddraw.dll",    "ntdll.dll",    "uxtheme.dll",  "dwmapi.dll",
      "gdiplus.dll",  "crypt32.dll",  "rpcrt4.dll",   "psapi.dll",    "setupapi.dll", "wininet.dll",  "winhttp.dll",
      "mpr.dll",      "netapi32.dll", "secur32.dll",  "userenv.dll",  "ucrtbase.dll",
  };
  // The table is in lower case, so the name is lowered before it is compared: KERNEL32.dll matches
  // kernel32.dll.
  const std::string n = lower(name);
  // The API sets of the universal C runtime and of the system's own DLLs are the system's too.
  if (n.rfind("api-ms-win-", 0) == 0) return true;
  return std::find(kSystem.begin(), kSystem.end(), n) != kSystem.end();
}

} // namespace kestrin
