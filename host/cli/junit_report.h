// A test run as JUnit XML, the form CI systems read test results in: one
// <testsuite> per folder of tests, one <testcase> per test (classname the
// folder with dots, name the test), a <failure> for a test whose run
// differs from what it expects, an <error> for one that could not run, and
// the lines accepting wrote as the test's <system-out>.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "panel_test.h"

namespace kestrin {

// The XML text; started is the run's start, written as the suites' timestamp.
std::string junit_xml(std::span<const RanTest> tests, const std::string& started);

// Writes it whole or not at all; throws std::runtime_error.
void write_junit_report(const std::filesystem::path& file, std::span<const RanTest> tests, const std::string& started);

} // namespace kestrin
