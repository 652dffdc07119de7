// kestrin-panel lint: the host's contract with a module checked before it
// ships, for any module of this interface.
//
// The file first, as the system loader will take it: its structure, and for
// a Windows module the machine it is built for, its two exports by name and
// the DLLs it imports (the simulator's folder holds only the system's). Then
// the library, as the panel system reads it: module and gauge header
// versions, the gauge name, the element chain and its child lists inside the
// image. Then the records, as the host draws and clicks them: every bitmap an
// element names present and readable (its picture, its mask, each icon
// picture), string boxes and mouse rectangles inside the gauge, rectangles no
// click can reach, tokens, flags and cursors the workbench does not know.
// Last the gauge is run once on a panel of its own (installed, updated,
// clicked once in each rectangle a click reaches, updated, killed), and what
// the panel says of it is said too, in the words of every verb: a crash, a
// named variable bound before anyone registered it, a text that ran past its
// buffer, a token or key event the workbench does not know.
//
// Each finding is one line with its severity and its record:
//   error foo.gau: element 12 (string): box 8,24 400x30 runs past the gauge's 331-pixel width
// An error is what the host refuses, or a part of the gauge that can never
// draw or take a click; a warning is what works but is likely not what the
// author meant; a note says what was not checked.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace kestrin {

enum class Severity { error, warning, note };

struct LintFinding {
  Severity severity;
  std::string record; // "element 12 (string)", "mouse rectangle 3", "imports"; empty for the module as a whole
  std::string text;
};

struct LintReport {
  std::string module; // as the command line named it
  std::vector<LintFinding> findings;
  int count(Severity s) const;
};

// Lints the module file at path; shown names it in the findings.
LintReport lint_module(const std::filesystem::path& path, const std::string& shown);

const char* severity_name(Severity s);
// "error foo.gau: element 12 (string): ..."
std::string finding_line(const LintReport& report, const LintFinding& finding);
nlohmann::ordered_json lint_json(const std::vector<LintReport>& reports);

} // namespace kestrin
