// A native module's resource script is read as windres reads it: each form
// a gauge author writes is compiled by windres too, and the bitmaps windres
// puts in the module are the ones the workbench finds, id for id and byte
// for byte. Scripts windres would not take either are refused on one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <variant>

#include "loader/gauge_module.h"
#include "loader/resource_script.h"
#include "support/scratch_path.h"

namespace {

using namespace kestrin;
namespace fs = std::filesystem;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unnamed stream closes at the end of its statement, so the file is complete before windres or
// the reader opens it.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The numbered bitmaps of a compiled resource file: id to its packed bitmap.
std::map<int, std::string> bitmaps_in_res(const std::string& res) {
  // Little-endian. The casts to unsigned char keep a byte of 0x80 or more from widening to a
  // negative number and setting the high bits; bytes 00 11 give 0x1100, which is 4352.
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(res[at]) | static_cast<unsigned char>(res[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::map<int, std::string> out;
  // An entry starts with two 32-bit sizes, its data's and its header's, so the walk goes on while
  // those 8 bytes fit. Rounding may carry the position past the end after the last entry, which
  // also stops it.
  for (std::size_t at = 0; at + 8 <= res.size();) {
    const std::size_t data = u32(at), header = u32(at + 4);
    std::size_t p = at + 8;
    // Reads one type or name field at p and moves p past it, so the calls must follow the file's
    // order, type then name. 0xFFFF marks a number in the next two bytes; anything else is UTF-16
    // text, skipped together with its zero terminator.
    auto ordinal = [&](int& id) {
      if (u16(p) == 0xFFFF) {
        id = static_cast<int>(u16(p + 2));
        p += 4;
        return;
      }
      id = -1; // a name
      while (u16(p) != 0) p += 2;
      p += 2;
    };
    int type = 0, name = 0;
    ordinal(type);
    ordinal(name);
    // Type 2 is a bitmap, and the -1 of a named one keeps it out. The data begins header bytes
    // after the entry's start, so the fields after the name need no parsing. A repeated id
    // overwrites the earlier one.
    if (type == 2 && name >= 0) out[name] = res.substr(at + header, data);
    // Entries start on 4-byte boundaries: with at 0, a header of 32 and 5 bytes of data, the sum
    // 37 goes up to 40. An entry with no data still advances by its header.
    at = (at + header + data + 3) & ~std::size_t{3};
  }
  return out;
}

// Gives each test a scratch folder with two different bitmaps under several paths, and reads one
// script in two ways: ours() through the workbench's reader, windres() through the real compiler.
// Both write gauge.rc into that folder and return bitmaps without their 14-byte file header, so
// the maps compare directly.
class ResourceScript : public ::testing::Test {
protected:
  fs::path dir = scratch_path("resource-script");
  std::string face, needle;

  void SetUp() override {
    fs::remove_all(dir);
    const fs::path art = fs::path(KESTRIN_SOURCE_DIR) / "resources" / "beacon_light_switch";
    face = bytes_of(art / "256.bmp");
    needle = bytes_of(art / "4352.bmp");
    // Were the two pictures equal, a script that resolved to the wrong file would still pass. A
    // failure here ends SetUp, and the test body does not run.
    ASSERT_NE(face, needle);
    write(dir / "face.bmp", face);
    write(dir / "needle.bmp", needle);
    write(dir / "sub" / "needle.bmp", needle);
    write(dir / "res" / "face.bmp", face);
    // windres on Linux takes res\face.bmp as one file name: the same bitmap under that name.
    write(dir / "res\\face.bmp", face);
    // Guarded, as one script includes it twice. IDB_NEEDLE takes an expression over another macro:
    // 256 + 4096 is 4352.
    write(dir / "ids.h",
          "#ifndef IDS_H\n#define IDS_H\n#define IDB_FACE 256\n#define IDB_NEEDLE (IDB_FACE + 4096)\n#endif\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The bitmaps the workbench reads from the script: id to bytes, less the file header.
  std::map<int, std::string> ours(const std::string& script) {
    write(dir / "gauge.rc", script);
    std::map<int, std::string> out;
    for (const auto& [id, file] : read_resource_script(dir / "gauge.rc")) out[id] = bytes_of(dir / file).substr(14);
    return out;
  }

  // The bitmaps windres compiles from it, or why it would not.
  std::variant<std::map<int, std::string>, std::string> windres(const std::string& script) {
    write(dir / "gauge.rc", script);
    // The cd lets the script, its header and its bitmaps resolve from the scratch folder, and puts
    // windres.txt there too.
    const std::string command =
        "cd " + dir.string() + " && i686-w64-mingw32-windres -I . gauge.rc -O res -o gauge.res 2>windres.txt";
    if (std::system(command.c_str()) != 0) return bytes_of(dir / "windres.txt");
    return bitmaps_in_res(bytes_of(dir / "gauge.res"));
  }
};

// Checks a row twice: the workbench's map against the expected one, then windres's map against the
// workbench's. A refusal by either fails that row and the loop goes on.
TEST_F(ResourceScript, EveryFormWindresCompilesGivesItsBitmaps) {
  struct Case {
    const char* name;
    std::string script;
    std::map<int, bool> bitmaps; // id: the face (true) or the needle
  };
  // Nested blocks whose strings hold escaped quotes and an unpaired brace: a reader that counted
  // that brace as an opening would lose the end of the resource and the bitmap after it.
  const std::string version_info = R"(1 VERSIONINFO
FILEVERSION 1,2,0,0
PRODUCTVERSION 1,2,0,0
FILEFLAGSMASK 0x3fL
FILEFLAGS 0x0L
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "FileDescription", "A gauge, with \"quotes\" and a brace {"
      VALUE "FileVersion", "1.2.0.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";
  // The rows make a misreading show in the map. Among the ids in other bases, 255+1 is 256, 0x1100
  // is 4352 and 0400 is octal for 256, so the second face lands on the first; read as decimal it
  // would add id 400. Among the conditions, taking the #else would put the needle under 256.
  const Case cases[] = {
      {"the plain form", "256 BITMAP \"face.bmp\"\n4352 BITMAP \"needle.bmp\"\n", {{256, true}, {4352, false}}},
      {"windows.h included", "#include <windows.h>\n256 BITMAP DISCARDABLE \"face.bmp\"\n", {{256, true}}},
      {"ids defined in the script",
       "#define IDB_FACE 256\n#define IDB_NEEDLE (IDB_FACE + 4096)\nIDB_FACE BITMAP \"face.bmp\"\nIDB_NEEDLE BITMAP "
       "\"needle.bmp\"\n",
       {{256, true}, {4352, false}}},
      {"ids from a header beside the script, included twice",
       "#include \"ids.h\"\n#include \"ids.h\"\nIDB_FACE BITMAP \"face.bmp\"\nIDB_NEEDLE BITMAP needle.bmp\n",
       {{256, true}, {4352, false}}},
      {"every memory option",
       "256 BITMAP MOVEABLE PURE PRELOAD \"face.bmp\"\n4352 BITMAP FIXED IMPURE LOADONCALL DISCARDABLE \"needle.bmp\"\n",
       {{256, true}, {4352, false}}},
      {"comments of both kinds",
       "// the face\n256 BITMAP \"face.bmp\" // its file\n/* not this one:\n4353 BITMAP \"missing.bmp\"\n*/\n4352 /* id */ "
       "BITMAP "
       "\"needle.bmp\"\n",
       {{256, true}, {4352, false}}},
      {"backslash and folder paths",
       "256 BITMAP \"res\\\\face.bmp\"\n4352 BITMAP sub/needle.bmp\n",
       {{256, true}, {4352, false}}},
      {"version information, a string table and other resources passed over",
       "#include <windows.h>\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n" + version_info +
           "STRINGTABLE\nBEGIN\n  1 \"one\"\n  2, \"two\"\nEND\n1 RCDATA { 1, 2, \"x\" }\n2 MYDATA DISCARDABLE "
           "\"face.bmp\"\n3 24 "
           "\"needle.bmp\"\n"
           "4 DIALOGEX 0, 0, 100, 50\nSTYLE DS_MODALFRAME | WS_POPUP\nCAPTION \"About\"\nFONT 8, \"MS Shell Dlg\"\nBEGIN\n  "
           "LTEXT "
           "\"x\", 1, 5, 5, 50, 8\nEND\n5 MENU\nBEGIN\n  POPUP \"&File\"\n  BEGIN\n    MENUITEM \"E&xit\", 100\n  "
           "END\nEND\n6 "
           "RCDATA\nLANGUAGE 9, 1\nVERSION 2\nBEGIN\n  1\nEND\n256 BITMAP \"face.bmp\"\n",
       {{256, true}}},
      {"conditions, pragmas and a line splice",
       "#pragma code_page(65001)\n#ifdef APSTUDIO_INVOKED\n1 TEXTINCLUDE BEGIN \"ids.h\\0\" END\n#endif\n#if "
       "defined(RC_INVOKED) && "
       "!defined(NOTHING)\n256 BITMAP \\\n  \"face.bmp\"\n#else\n256 BITMAP \"needle.bmp\"\n#endif\n#ifndef IDB_FACE\n4352 "
       "BITMAP "
       "\"needle.bmp\"\n#endif\n",
       {{256, true}, {4352, false}}},
      {"ids as expressions and in other bases",
       "(255+1) BITMAP \"face.bmp\"\n0x1100 BITMAP \"needle.bmp\"\n0400 BITMAP \"face.bmp\"\n",
       {{256, true}, {4352, false}}},
      {"CR LF line ends", "256 BITMAP \"face.bmp\"\r\n4352 BITMAP \"needle.bmp\"\r\n", {{256, true}, {4352, false}}},
      {"a named bitmap, which no number finds",
       "\"NEEDLE\" BITMAP \"needle.bmp\"\nFACE BITMAP face.bmp\n256 BITMAP \"face.bmp\"\n",
       {{256, true}}},
      {"a file name in strings side by side, across a line too",
       "256 BITMAP \"fa\" \"ce.bmp\"\n4352 BITMAP \"nee\"\n  \"dle.bmp\"\n",
       {{256, true}, {4352, false}}},
      {"the same id twice: the last holds", "256 BITMAP \"needle.bmp\"\n256 BITMAP \"face.bmp\"\n", {{256, true}}},
  };
  for (const Case& c : cases) {
    std::map<int, std::string> expected;
    for (const auto& [id, is_face] : c.bitmaps) expected[id] = (is_face ? face : needle).substr(14);
    std::map<int, std::string> read;
    try {
      read = ours(c.script);
    } catch (const LoadError& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(read, expected) << c.name;
    using Bitmaps = std::map<int, std::string>;
    const auto compiled = windres(c.script);
    const Bitmaps* by_windres = std::get_if<Bitmaps>(&compiled);
    if (by_windres == nullptr) {
      ADD_FAILURE() << c.name << ": windres refused it: " << std::get<std::string>(compiled);
      continue;
    }
    EXPECT_EQ(*by_windres, read) << c.name << ": windres reads it otherwise";
  }
}

// A script here must make the reader throw a LoadError whose text contains the row's error;
// returning normally is a failure.
TEST_F(ResourceScript, WhatWindresWouldNotTakeIsRefusedWithItsLine) {
  write(dir / "loop.rc", "#include \"loop.rc\"\n");
  struct Case {
    const char* name;
    std::string script;
    const char* error;
  };
  const Case cases[] = {
      {"no file", "256 BITMAP \"face.bmp\"\n4352 BITMAP DISCARDABLE\n", "gauge.rc:2: expected the file name after BITMAP"},
      {"bitmap in lower case", "256 bitmap \"face.bmp\"\n", "gauge.rc:1: 'bitmap' is not the keyword BITMAP to windres"},
      {"Bitmap in mixed case", "256 Bitmap \"face.bmp\"\n", "gauge.rc:1: 'Bitmap' is not the keyword BITMAP to windres"},
      {"an option after the file", "256 BITMAP \"face.bmp\" DISCARDABLE\n",
       "the script ends where a resource type was expected"},
      {"a wide string for a file", "256 BITMAP L\"face.bmp\"\n", "gauge.rc:1: expected the file name after BITMAP"},
      {"an id past 65535", "\n70000 BITMAP \"face.bmp\"\n", "gauge.rc:2: bitmap id 70000 is not a resource id"},
      {"a string left open", "256 BITMAP \"face.bmp\n", "gauge.rc:1: a string has no closing quote"},
      {"a comment left open", "256 BITMAP \"face.bmp\"\n/* and so on\n", "gauge.rc:2: a comment has no end"},
      {"an #if left open", "#ifdef X\n256 BITMAP \"face.bmp\"\n", "gauge.rc:1: this #if has no #endif"},
      {"an #endif alone", "#endif\n", "gauge.rc:1: #endif without #if"},
      {"an unknown directive", "#frob\n", "gauge.rc:1: unknown directive #frob"},
      {"#error", "#error not for this build\n", "gauge.rc:1: #error not for this build"},
      {"a block without its END", "1 VERSIONINFO\nBEGIN\n  BLOCK \"x\"\n", "gauge.rc:2: this BEGIN has no END"},
      {"a semicolon", "256 BITMAP \"face.bmp\";\n", "gauge.rc:1: unexpected ';' in an expression"},
      {"a macro with arguments", "#define IDB(n) (256 + n)\nIDB(1) BITMAP \"face.bmp\"\n",
       "'IDB' is a macro with arguments"},
      {"an include that includes itself", "#include \"loop.rc\"\n", "includes nest deeper than 16"},
      {"a division by zero", "256/0 BITMAP \"face.bmp\"\n", "division by zero"},
      {"an expression nested past the stack's room",
       std::string(3000, '(') + "256" + std::string(3000, ')') + " BITMAP \"face.bmp\"\n",
       "an expression nests deeper than 256"},
  };
  // windres takes a lower-case bitmap, but what it keeps is no bitmap.
  using Bitmaps = std::map<int, std::string>;
  const auto lower = windres("256 bitmap \"face.bmp\"\n");
  // Asserted first, as std::get throws when the variant holds the error text. The empty map shows
  // what the refusal spares a gauge: windres succeeds, yet the module would have no bitmap 256.
  ASSERT_TRUE(std::holds_alternative<Bitmaps>(lower));
  EXPECT_TRUE(std::get<Bitmaps>(lower).empty());
  for (const Case& c : cases) {
    try {
      ours(c.script);
      ADD_FAILURE() << c.name << ": taken";
    } catch (const LoadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.error), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << c.name << ": " << what;
    }
  }
}

} // namespace
