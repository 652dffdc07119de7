// A test run for a person to read: DIR/index.html, one table of every test
// and one section for each test that failed, with its pictures (the
// expected, the actual and the difference, side by side, and the part that
// differs magnified) and the first trace lines that differ among the lines
// around them. The pictures go in a folder per test beside the page.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "panel_test.h"

namespace kestrin {

struct ReportRun {
  std::string command; // as typed
  std::string started; // when, for the heading
  double seconds = 0;
};

// Writes the page and its pictures; throws std::runtime_error. Returns the page's path.
std::filesystem::path write_test_report(const std::filesystem::path& dir, std::span<const RanTest> tests,
                                        const ReportRun& run);

} // namespace kestrin
