// The checks read the headers as the system loaders do, with every offset
// and size taken from the file tested against the file's length in 64 bits,
// so no sum can wrap.
#include "module_file.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "files/input_file.h"
#include "gauge_module.h"

namespace kestrin {

namespace {

// Little-endian reads at absolute file offsets. The readers check nothing themselves, so has()
// must have covered the range first.
struct Bytes {
  std::string_view b;
  // Compares against the room left instead of adding at and n, which could wrap. With 100 bytes,
  // at 90 and n 20: 90 <= 100 holds, but 20 <= 10 does not, so the range is refused.
  bool has(std::uint64_t at, std::uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
  // byte() already returns 64 bits, so the shifts here and in the wider readers lose nothing:
  // bytes 34 12 give 0x1234.
  std::uint64_t u16(std::uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
  std::uint64_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
  std::uint64_t u64(std::uint64_t at) const { return u32(at) | u32(at + 4) << 32; }
  // Through unsigned char, since where char is signed a byte such as 0xFF would otherwise widen to
  // a huge value.
  std::uint64_t byte(std::uint64_t at) const { return static_cast<unsigned char>(b[at]); }
};

std::string n(std::uint64_t v) { return std::to_string(v); }
std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The end offset is exclusive, one past the last byte needed.
std::string cut_short(const std::string& what, std::uint64_t from, std::uint64_t to, std::size_t size) {
  return "cut short: " + what + " (file bytes " + n(from) + " to " + n(to) + ") runs past the end of the " + n(size) +
         "-byte file";
}

constexpr std::uint32_t kPtLoad = 1, kPtDynamic = 2, kPtNote = 4, kPtTls = 7;
constexpr std::uint32_t kPtGnuEhFrame = 0x6474e550, kPtGnuRelro = 0x6474e552, kPtGnuProperty = 0x6474e553;

// The segments the loader reads through the mapping once it has mapped the loaded ones.
const char* read_segment_name(std::uint32_t type) {
  switch (type) {
  case kPtDynamic: return "dynamic";
  case kPtNote: return "note";
  case kPtTls: return "thread-local";
  case kPtGnuEhFrame: return "unwind table";
  case kPtGnuRelro: return "read-only-after-relocation";
  case kPtGnuProperty: return "property";
  }
  // Null tells elf_problem to pass over the segment; loaded segments get there too, having had
  // their own check.
  return nullptr;
}

bool is_elf(std::string_view b) {
  // The literal is split because a hex escape takes every hex digit after it, and the E would be
  // read as part of \x7f.
  return b.size() >= 4 && b.substr(0, 4) == std::string_view("\x7f"
                                                             "ELF",
                                                             4);
}
bool is_pe(std::string_view b) { return b.size() >= 2 && b[0] == 'M' && b[1] == 'Z'; }

#if defined(__x86_64__)
[[maybe_unused]] constexpr std::uint64_t kElfMachine = 62;
#elif defined(__i386__)
constexpr std::uint64_t kElfMachine = 3;
#elif defined(__aarch64__)
constexpr std::uint64_t kElfMachine = 183;
#else
constexpr std::uint64_t kElfMachine = 0;
#endif
// In the ELF identification 2 marks a 64-bit file and 1 a 32-bit one, so the pointer size of this
// build picks the class it can load.
[[maybe_unused]] constexpr int kElfClass = sizeof(void*) == 8 ? 2 : 1;

[[maybe_unused]] std::string elf_machine_name(std::uint64_t machine) {
  switch (machine) {
  case 3: return "i386";
  case 40: return "ARM";
  case 62: return "x86-64";
  case 183: return "AArch64";
  case 243: return "RISC-V";
  }
  return "machine " + n(machine);
}

} // namespace

// Each check makes the reads after it possible: identification, header, program header table,
// loaded segments, then the segments that must lie within those. The first failure is the one
// returned.
std::optional<std::string> elf_problem(std::string_view bytes) {
  const Bytes f{bytes};
  if (!is_elf(bytes)) return "not a shared library";
  if (!f.has(0, 16)) return "cut short: " + n(bytes.size()) + " bytes, less than an ELF identification";
  const std::uint64_t cls = f.byte(4), data = f.byte(5);
  if (cls != 1 && cls != 2) return "not a shared library (ELF class " + n(cls) + ")";
  if (data != 1) return "a shared library for another machine (big-endian)";
  const bool wide = cls == 2;
  // Sizes of the ELF header and of one program header in the 64-bit and 32-bit layouts.
  const std::uint64_t header = wide ? 64 : 52, entry = wide ? 56 : 32;
  if (!f.has(0, header)) return "cut short: " + n(bytes.size()) + " bytes, less than its " + n(header) + "-byte ELF header";
  const std::uint64_t type = f.u16(16);
  if (type == 1) return "an object file, not a shared library";
  if (type == 2) return "an executable, not a shared library";
  if (type != 3) return "not a shared library (ELF type " + n(type) + ")";
  const std::uint64_t phoff = wide ? f.u64(32) : f.u32(28);
  const std::uint64_t phentsize = f.u16(wide ? 54 : 42), phnum = f.u16(wide ? 56 : 44);
  // The entry size must match exactly because segment() steps by it. A count of 0xffff is ELF's
  // mark that the real count is stored elsewhere, and such a file is refused.
  if (phentsize != entry || phnum == 0 || phnum == 0xffff)
    return "its program header table is malformed (" + n(phnum) + " entries of " + n(phentsize) + " bytes)";
  if (!f.has(phoff, phnum * entry)) return cut_short("its program header table", phoff, phoff + phnum * entry, bytes.size());

  struct Segment {
    std::uint32_t type;
    std::uint64_t offset, vaddr, filesz, memsz;
  };
  // Reads entry i without a bounds check, relying on the table check just above. The two layouts
  // differ in more than width: the 64-bit one has its flags right after the type, so its offset
  // field starts at byte 8, against byte 4 in the other.
  auto segment = [&](std::uint64_t i) {
    const std::uint64_t at = phoff + i * entry;
    if (wide)
      return Segment{static_cast<std::uint32_t>(f.u32(at)), f.u64(at + 8), f.u64(at + 16), f.u64(at + 32), f.u64(at + 40)};
    return Segment{static_cast<std::uint32_t>(f.u32(at)), f.u32(at + 4), f.u32(at + 8), f.u32(at + 16), f.u32(at + 20)};
  };
  bool loads = false;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const Segment s = segment(i);
    if (s.type != kPtLoad) continue;
    loads = true;
    const std::string what = "its loaded segment " + n(i);
    // Memory may exceed the file part, the rest being zero-filled, but never the reverse.
    if (s.filesz > s.memsz)
      return what + " holds more bytes in the file (" + n(s.filesz) + ") than in memory (" + n(s.memsz) + ")";
    // An unsigned sum that wraps comes out smaller than its start: 0xFFFFFFFFFFFFF000 + 0x2000
    // gives 0x1000.
    if (s.vaddr + s.memsz < s.vaddr) return what + " wraps around the address space";
    if (!f.has(s.offset, s.filesz)) return cut_short(what, s.offset, s.offset + s.filesz, bytes.size());
  }
  if (!loads) return std::string("it has no loaded segment");
  // A second pass, since these segments are measured against loaded ones that may come later in
  // the table.
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const Segment s = segment(i);
    const char* name = read_segment_name(s.type);
    if (name == nullptr || s.memsz == 0) continue;
    const std::string what = std::string("its ") + name + " segment (" + n(i) + ")";
    if (!f.has(s.offset, s.filesz)) return cut_short(what, s.offset, s.offset + s.filesz, bytes.size());
    bool inside = false;
    for (std::uint64_t k = 0; k < phnum && !inside; ++k) {
      const Segment l = segment(k);
      // The distance into the loaded segment is tested before it is subtracted, so nothing goes
      // below zero. For a loaded segment at 0x1000 of 0x500 bytes, one at 0x1400 of 0x200 bytes is
      // 0x400 in with 0x100 left, and so lies outside.
      inside = l.type == kPtLoad && s.vaddr >= l.vaddr && s.vaddr - l.vaddr <= l.memsz &&
               s.memsz <= l.memsz - (s.vaddr - l.vaddr);
    }
    if (!inside) return what + " lies outside its loaded segments";
  }
  return std::nullopt;
}

// Accepts both PE widths and whatever machine is named; module_file_problem narrows that
// afterwards.
std::optional<std::string> pe_problem(std::string_view bytes) {
  const Bytes f{bytes};
  if (!is_pe(bytes)) return "not a Windows module";
  if (!f.has(0, 64)) return "cut short: " + n(bytes.size()) + " bytes, less than its 64-byte DOS header";
  // The DOS header keeps the offset of the PE signature at 0x3c. It comes from the file, so it is
  // tested before use.
  const std::uint64_t pe = f.u32(0x3c);
  if (!f.has(pe, 4)) return cut_short("its PE signature", pe, pe + 4, bytes.size());
  if (bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) return "not a Windows module (no PE signature)";
  const std::uint64_t file_header = pe + 4;
  if (!f.has(file_header, 20)) return cut_short("its file header", file_header, file_header + 20, bytes.size());
  const std::uint64_t sections = f.u16(file_header + 2), optional_size = f.u16(file_header + 16);
  const std::uint64_t optional = file_header + 20;
  constexpr std::uint64_t kOptionalFixed = 96; // up to the data directory count, in both widths
  // This minimum is what lets the magic at offset 0 and the headers' size at offset 60 be read
  // below.
  if (optional_size < kOptionalFixed) return "its optional header is malformed (" + n(optional_size) + " bytes)";
  if (!f.has(optional, optional_size))
    return cut_short("its optional header", optional, optional + optional_size, bytes.size());
  const std::uint64_t magic = f.u16(optional);
  if (magic != 0x10b && magic != 0x20b) return "its optional header is malformed (magic " + hex(magic) + ")";
  const std::uint64_t headers_size = f.u32(optional + 60);
  if (headers_size > bytes.size())
    return "cut short: its headers claim " + n(headers_size) + " bytes of the " + n(bytes.size()) + "-byte file";
  if (sections == 0) return std::string("it has no sections");
  // The section table starts after the optional header's stated size, not after a fixed one; its
  // entries are 40 bytes each.
  const std::uint64_t table = optional + optional_size;
  if (!f.has(table, sections * 40)) return cut_short("its section table", table, table + sections * 40, bytes.size());
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t at = table + i * 40;
    const std::uint64_t raw_size = f.u32(at + 16), raw_at = f.u32(at + 20);
    // A section with no raw data, such as one for zeroed variables, takes nothing from the file,
    // so its offset is not looked at.
    if (raw_size == 0) continue;
    // The name field is 8 bytes padded with NULs and has no terminator when full, hence the fixed
    // length. The trim leaves 5 characters of ".text"; for a field of NULs alone npos + 1 is 0 and
    // the name becomes empty.
    std::string name(bytes.substr(at, 8).data(), 8);
    name.erase(name.find_last_not_of('\0') + 1);
    // Bytes outside printable ASCII would garble the one-line message.
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    if (!f.has(raw_at, raw_size))
      return cut_short("its section " + n(i) + " (" + name + ")", raw_at, raw_at + raw_size, bytes.size());
  }
  return std::nullopt;
}

std::optional<std::string> module_file_problem(std::string_view bytes) {
  const Bytes f{bytes};
#if defined(_WIN32)
  if (is_elf(bytes))
    return std::string("a Linux shared library; this workbench loads Windows modules (") + kModuleSuffix + ")";
  // Matches pe_problem's wording exactly, so the two texts must change together. Once it returns
  // nothing, the signature, file header and magic are known to be within the file, and the reads
  // below need no has().
  if (auto problem = pe_problem(bytes)) return problem == "not a Windows module" ? "not a 32-bit Windows module" : problem;
  const std::uint64_t file_header = f.u32(0x3c) + 4;
  const std::uint64_t machine = f.u16(file_header), magic = f.u16(file_header + 20);
  if (magic == 0x20b || machine == 0x8664) return std::string("a 64-bit Windows module; this workbench loads 32-bit ones");
  if (machine != 0x14c) return "a Windows module for another machine (machine " + hex(machine) + ")";
  return std::nullopt;
#else
  if (is_pe(bytes) && !is_elf(bytes))
    return std::string("a module built for Windows; this workbench loads Linux shared libraries (") + kModuleSuffix + ")";
  // The machine is judged before the structure, so a sound library for another processor is named
  // as that. The field at 18 needs 20 bytes and a known class and byte order; a file lacking these
  // goes on to elf_problem, which words the fault.
  if (is_elf(bytes) && f.has(0, 20) && (f.byte(4) == 1 || f.byte(4) == 2) && f.byte(5) == 1) {
    if (f.byte(4) != kElfClass)
      return std::string("a shared library for another machine (") + (f.byte(4) == 1 ? "32" : "64") + "-bit)";
    if (f.u16(18) != kElfMachine) return "a shared library for another machine (" + elf_machine_name(f.u16(18)) + ")";
  }
  return elf_problem(bytes);
#endif
}

ModuleFile read_module_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overloads keep a failed lookup from throwing; it ends up as "no such module
  // file".
  if (!std::filesystem::is_regular_file(path, ec))
    throw LoadError(path.string() +
                    (std::filesystem::is_directory(path, ec) ? ": a folder, not a module file" : ": no such module file"));
  ModuleFile file{path, {}};
  try {
    file.bytes = read_input_file(path, kModuleFile);
  } catch (const std::runtime_error& e) {
    // Passed on as LoadError with its text unchanged, so a failed read reaches callers as the same
    // type as a failed check.
    throw LoadError(e.what());
  }
  if (auto problem = module_file_problem(file.bytes)) throw LoadError(path.string() + ": cannot load: " + *problem);
  return file;
}

} // namespace kestrin
