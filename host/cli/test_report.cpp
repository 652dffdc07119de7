/*
 * Writes the results of a test run as one HTML page with its pictures in folders beside it. Each
 * test gets a table row; one that did not pass also gets a section with its problems, its
 * differing or missing pictures and the lines around the first trace difference. The helpers
 * return pieces of markup, so plain text from tests has to go through xml_text before it is joined
 * in. Pictures are written while their sections are built and the page comes last, so a picture
 * that cannot be written throws before there is a page.
 */
#include "test_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "files/output_file.h"
#include "render/picture_comparison.h"
#include "report_text.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Goes into the page whole, so the page needs no style file beside it. The class names are shared
// with the code below: pass, fail and error come from outcome_word, whole and zoom from the calls
// to figure, and same, expected and actual from trace_row.
constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 0; color: #1d232b; background: #f4f5f7; }
header { background: #1d2633; color: #e9edf2; padding: 18px 28px; }
header h1 { font-size: 20px; margin: 0 0 4px; font-weight: 600; }
header p { margin: 2px 0; color: #b9c3cf; }
header code { color: #e9edf2; }
main { padding: 20px 28px 40px; max-width: 1500px; }
.count { font-weight: 600; }
.pass { color: #1d7a3a; } .fail { color: #b3261e; } .error { color: #8a5300; }
table.tests { border-collapse: collapse; background: #fff; box-shadow: 0 1px 2px #0002; margin-bottom: 28px; }
table.tests th, table.tests td { text-align: left; padding: 5px 12px; border-bottom: 1px solid #e6e8eb; vertical-align: top; }
table.tests th { background: #eceef1; font-weight: 600; }
table.tests td.s { text-align: right; color: #66707c; font-variant-numeric: tabular-nums; }
table.tests td.why { color: #4a535e; max-width: 820px; }
section { background: #fff; box-shadow: 0 1px 3px #0002; margin: 0 0 28px; padding: 4px 22px 18px; border-left: 5px solid #b3261e; }
section.error { border-left-color: #c98400; }
section h2 { font-size: 17px; margin: 14px 0 6px; }
section h2 .badge { font-size: 12px; padding: 2px 8px; border-radius: 9px; color: #fff; background: #b3261e; vertical-align: 2px; margin-left: 8px; }
section.error h2 .badge { background: #c98400; }
section h3 { font-size: 14px; margin: 18px 0 8px; }
ul.problems { margin: 4px 0 8px; padding-left: 20px; }
ul.problems li { margin: 2px 0; }
.files { color: #66707c; font-size: 12px; }
.row { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }
figure { margin: 0; background: #f4f5f7; padding: 8px; border: 1px solid #e1e4e8; max-width: 100%; box-sizing: border-box; }
figure.whole { flex: 1 1 0; min-width: 0; }
figure img { display: block; max-width: 100%; height: auto; background: repeating-conic-gradient(#ddd 0% 25%, #fff 0% 50%) 0 0 / 16px 16px; }
figure.zoom img { image-rendering: pixelated; }
figcaption { font-size: 12px; color: #4a535e; margin-top: 6px; }
figcaption b { color: #1d232b; }
.trace table { border-collapse: collapse; font: 12px/1.5 ui-monospace, monospace; width: 100%; table-layout: fixed; }
.trace td { padding: 2px 8px; border-bottom: 1px solid #eceef1; white-space: pre-wrap; word-break: break-all; vertical-align: top; }
.trace td.n { width: 44px; text-align: right; color: #8a939e; }
.trace td.u { width: 96px; color: #66707c; }
.trace td.k { width: 66px; font-weight: 600; }
.trace tr.expected td.k { color: #1d7a3a; } .trace tr.actual td.k { color: #b3261e; }
.trace tr.same td { color: #66707c; }
.trace mark { background: #ffd54d; color: #000; }
.trace .where { font: 13px ui-monospace, monospace; background: #fbf3e4; padding: 6px 10px; border: 1px solid #efdcb6; }
.written { color: #1d7a3a; }
)";

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

// A folder name for a test's pictures: its name in plain characters, numbered so two never meet.
std::string slug(const std::string& name, std::size_t index) {
  // The number comes first so that the cut to 100 characters can't remove it: two long names with
  // the same start still differ. The first test, "climb/fast", becomes "1_climb_fast". The result
  // is also the section's id, and needs no escaping in a link.
  std::string s = std::to_string(index + 1) + "_";
  for (char c : name) s += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return s.substr(0, 100);
}

// These words are printed in the table and serve as the style's class names, so changing one means
// changing kStyle as well.
std::string outcome_word(const TestResult& r) {
  return r.outcome == TestResult::passed ? "pass" : r.outcome == TestResult::failed ? "fail" : "error";
}

// A window of a long line around a place in it, the rest of the line left out.
std::string window_of(std::string_view line, std::size_t at, bool mark) {
  // Counts are in bytes. In a line of 1000 with at = 300, the window runs from 190 to 490 with an
  // ellipsis at both ends, and bytes 300 to 339 are marked. A place beyond the line's end would
  // make substr throw, so at must not exceed its length.
  constexpr std::size_t before = 110, after = 190;
  const std::size_t from = at > before ? at - before : 0;
  const std::size_t to = std::min(line.size(), at + after);
  std::string html = from > 0 ? "…" : "";
  // The cut may fall inside a UTF-8 character; xml_text turns the stray bytes into replacement
  // characters, so the page stays valid UTF-8.
  html += xml_text(line.substr(from, at - from));
  if (mark && at < line.size()) {
    // At most 40 bytes are marked, fewer when the window ends sooner, which keeps the lengths
    // below from wrapping around.
    const std::size_t marked = std::min<std::size_t>(to - at, 40);
    html += "<mark>" + xml_text(line.substr(at, marked)) + "</mark>" + xml_text(line.substr(at + marked, to - at - marked));
  } else {
    html += xml_text(line.substr(at, to - at));
  }
  if (to < line.size()) html += "…";
  return html;
}

// Finds the label for a trace row by searching the text, without parsing the JSON: a line holding
// "update":12 gives "update 12", one starting with a "kill" key gives "kill", and one with neither
// gives an empty cell.
std::string update_of(std::string_view line) {
  if (line.rfind("{\"kill\"", 0) == 0) return "kill";
  const auto at = line.find("\"update\":");
  if (at == std::string_view::npos) return "";
  // Nine is the length of the key with its quotes and colon; the digits start right after it.
  std::size_t end = at + 9;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
  return "update " + std::string(line.substr(at + 9, end - at - 9));
}

// The line is only searched for its update number; text is what the row shows and goes in as
// markup, so the caller must have escaped it. n counts from 1.
std::string trace_row(const char* cls, const char* which, std::size_t n, std::string_view line, const std::string& text) {
  return std::string("<tr class=\"") + cls + "\"><td class=\"n\">" + std::to_string(n) + "</td><td class=\"u\">" +
         xml_text(update_of(line)) + "</td><td class=\"k\">" + which + "</td><td>" + text + "</td></tr>\n";
}

// The first differing lines and two lines around them, each long line cut to the part that matters.
std::string trace_section(const TestResult& r) {
  // The caller must have checked that there is a trace difference.
  const TraceDifference& d = *r.trace_difference;
  const auto e = text_lines(r.expected_trace), a = text_lines(r.actual_trace);
  std::string html = "<div class=\"trace\"><h3>Trace</h3><p class=\"where\">" + xml_text(describe(d)) + "</p>\n<table>\n";
  const std::size_t first = d.line > 2 ? d.line - 2 : 1, last = d.line + 2;
  for (std::size_t n = first; n <= last; ++n) {
    const bool has_e = n <= e.size(), has_a = n <= a.size();
    // Past the end of both traces there is nothing more to show; when only one has ended, the
    // other's lines still appear, against "no line".
    if (!has_e && !has_a) break;
    if (has_e && has_a && e[n - 1] == a[n - 1]) {
      html += trace_row("same", "same", n, e[n - 1], window_of(e[n - 1], 0, false));
      continue;
    }
    // Where the two lines part, from the start of the value there.
    std::size_t at = 0;
    // The first loop finds the first differing byte, the second steps back to just after the
    // nearest comma, colon or opening bracket, so whole values are marked. For {"value":120} and
    // {"value":125} the lines part at the last digit, but the mark starts at 120 and 125. Looking
    // at the expected line alone is enough, as both are equal up to there.
    if (has_e && has_a) {
      while (at < e[n - 1].size() && at < a[n - 1].size() && e[n - 1][at] == a[n - 1][at]) ++at;
      while (at > 0 && std::string_view(",:[{").find(e[n - 1][at - 1]) == std::string_view::npos) --at;
    }
    // When one side has no such line, the place stays 0 and the other side is shown from its
    // start.
    html += trace_row("expected", "expected", n, has_e ? e[n - 1] : std::string_view{},
                      has_e ? window_of(e[n - 1], at, true) : "<i>no line</i>");
    html += trace_row("actual", "actual", n, has_a ? a[n - 1] : std::string_view{},
                      has_a ? window_of(a[n - 1], at, true) : "<i>no line</i>");
  }
  return html + "</table></div>\n";
}

void write_picture(const fs::path& file, const render::Image& image) {
  // An empty image is skipped without an error, so no file is made for it.
  if (image.width() == 0 || image.height() == 0) return;
  std::error_code ec;
  // The error code is ignored: if the folder can't be made, write_png fails next, and its message
  // is thrown.
  fs::create_directories(file.parent_path(), ec);
  if (auto why = render::write_png(file, image)) throw std::runtime_error(*why);
}

// A picture with its caption; a whole one is scaled to its share of the row, a magnified one shows its pixels.
std::string figure(const std::string& src, const std::string& caption, const char* kind) {
  // src is escaped here, but the caption goes in as markup so that it can hold bold text; callers
  // escape the file names they put in it.
  return "<figure class=\"" + std::string(kind) + "\"><img src=\"" + xml_text(src) + "\" alt=\"" + xml_text(caption) +
         "\"><figcaption>" + caption + "</figcaption></figure>\n";
}

std::string picture_section(const PictureResult& p, const TestSettings& settings, const fs::path& dir,
                            const std::string& folder) {
  // The same relative path serves as the link in the page and, joined to dir, as the place on
  // disk, so the report folder can be moved as a whole.
  const std::string base = folder + "/" + p.name;
  std::string html = "<div class=\"picture\"><h3>Picture " + xml_text(p.name) + "</h3>\n";
  // Without an expected picture there is nothing to compare, so only the actual one is shown.
  if (p.outcome == PictureResult::missing) {
    write_picture(dir / (base + ".actual.png"), p.actual);
    return html + "<p>No expected picture " + xml_text(p.expected_file.generic_string()) +
           ": <code>--accept</code> writes this one.</p><div class=\"row\">" +
           figure(base + ".actual.png",
                  "<b>actual</b>, " + std::to_string(p.actual.width()) + " × " + std::to_string(p.actual.height()),
                  "whole") +
           "</div></div>\n";
  }
  const render::PictureComparison& c = p.comparison;
  write_picture(dir / (base + ".expected.png"), p.expected);
  write_picture(dir / (base + ".actual.png"), p.actual);
  html += "<p><b>" + xml_text(render::describe(c, settings.pictures)) + "</b>" +
          (c.same_size ? "; the largest channel difference is " + std::to_string(c.largest) : std::string()) +
          ".</p>\n<div class=\"row\">" +
          figure(base + ".expected.png", "<b>expected</b> " + xml_text(p.expected_file.generic_string()), "whole") +
          figure(base + ".actual.png", "<b>actual</b>", "whole");
  // A difference picture needs two pictures of one size, and the magnified part needs at least one
  // differing pixel to surround.
  if (!c.same_size || c.differing == 0) return html + "</div></div>\n";
  // Made with the test's own tolerance, so it is judged by the same limits as the comparison.
  const render::Image diff = render::difference_picture(p.actual, p.expected, settings.pictures.tolerance);
  write_picture(dir / (base + ".diff.png"), diff);
  html += figure(base + ".diff.png", "<b>difference</b>: " + std::to_string(c.differing) + " pixels in red", "whole") +
          "</div>\n";
  // The part that differs with a margin, magnified for its pixels to be seen, the three side by side again.
  const render::Rect part =
      render::Rect{c.bounds.x0 - 8, c.bounds.y0 - 8, c.bounds.x1 + 8, c.bounds.y1 + 8}.intersect(p.actual.bounds());
  // Aims for about 400 pixels on the longer side, in whole steps so that each pixel stays a
  // square. A part 26 pixels wide and high is magnified 15 times; one of 16 would get 25 and is
  // held to 16; one of 500 would get 0 and is held to 1.
  const int factor = std::clamp(400 / std::max(part.width(), part.height()), 1, 16);
  // All three use the same part and factor, so a pixel sits at the same place in each.
  write_picture(dir / (base + ".expected_part.png"), render::magnified(p.expected, part, factor));
  write_picture(dir / (base + ".actual_part.png"), render::magnified(p.actual, part, factor));
  write_picture(dir / (base + ".diff_part.png"), render::magnified(diff, part, factor));
  const std::string where = "pixels " + std::to_string(part.x0) + "," + std::to_string(part.y0) + " to " +
                            std::to_string(part.x1) + "," + std::to_string(part.y1) + " magnified ×" +
                            std::to_string(factor);
  return html + "<p class=\"files\">Where they differ, " + where + ":</p>\n<div class=\"row\">" +
         figure(base + ".expected_part.png", "<b>expected</b>", "zoom") +
         figure(base + ".actual_part.png", "<b>actual</b>", "zoom") +
         figure(base + ".diff_part.png", "<b>difference</b>, " + std::to_string(c.differing) + " pixels", "zoom") +
         "</div></div>\n";
}

} // namespace

fs::path write_test_report(const fs::path& dir, std::span<const RanTest> tests, const ReportRun& run) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Whether the folder is there now decides, not the error code: an existing folder is fine, while
  // a file of that name is an error. Files already in the folder are not removed.
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("cannot make the report folder " + dir.string());
  int passed = 0, failed = 0, errors = 0;
  // The conditional picks one of the three counters itself, not a copy, and the increment applies
  // to it.
  for (const RanTest& t : tests)
    (t.result.outcome == TestResult::passed ? passed : t.result.outcome == TestResult::failed ? failed : errors)++;

  std::string rows, sections;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const PanelTest& test = tests[i].test;
    const TestResult& r = tests[i].result;
    const std::string id = slug(test.name, i);
    const bool shown = r.outcome != TestResult::passed;
    // A row links to its section by the id, and only tests that did not pass have one. Such a test
    // must have at least one problem, as the first is shown here.
    rows += "<tr><td>" + (shown ? "<a href=\"#" + id + "\">" + xml_text(test.name) + "</a>" : xml_text(test.name)) +
            "</td><td class=\"" + outcome_word(r) + "\">" + outcome_word(r) + "</td><td class=\"s\">" + seconds(r.seconds) +
            " s</td><td class=\"why\">" + (shown ? xml_text(r.problems.front()) : "") + "</td></tr>\n";
    // A test that passed ends here: no section, and no pictures written for it.
    if (!shown) continue;
    std::string s = "<section id=\"" + id + "\" class=\"" + outcome_word(r) + "\"><h2>" + xml_text(test.name) +
                    "<span class=\"badge\">" + (r.outcome == TestResult::failed ? "FAIL" : "ERROR") + "</span></h2>\n" +
                    "<p class=\"files\">" + xml_text(test.run.generic_string()) + " · expectations in " +
                    xml_text(test.expect_dir.generic_string()) + "</p>\n<ul class=\"problems\">";
    for (const std::string& p : r.problems) s += "<li>" + xml_text(p) + "</li>";
    s += "</ul>\n";
    if (r.crashed) s += "<p>The test ended at the crash: nothing else of it was compared or accepted.</p>\n";
    // Pictures that agree, or that accepting has just written, are left out.
    for (const PictureResult& p : r.pictures)
      if (p.outcome == PictureResult::differs || p.outcome == PictureResult::missing)
        s += picture_section(p, r.settings, dir, id);
    if (r.trace_difference) s += trace_section(r);
    sections += s + "</section>\n";
  }

  const std::string summary = "<span class=\"count\">" + std::to_string(tests.size()) +
                              (tests.size() == 1 ? " test" : " tests") + "</span>: <span class=\"pass\">" +
                              std::to_string(passed) + " passed</span>, <span class=\"fail\">" + std::to_string(failed) +
                              " failed</span>, <span class=\"error\">" + std::to_string(errors) + " could not run</span>";
  // The title counts failures and errors together: 2 failed and 1 that could not run, of 10, give
  // "3 of 10 not passing". The command and start time are escaped; the summary, rows and sections
  // are markup already.
  std::string html = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>kestrin-panel test: " +
                     std::to_string(failed + errors) + " of " + std::to_string(tests.size()) +
                     " not passing</title>\n<style>" + kStyle +
                     "</style></head>\n<body>\n<header><h1>kestrin-panel test</h1><p>" + summary + " · " +
                     seconds(run.seconds) + " s · " + xml_text(run.started) + "</p><p><code>" + xml_text(run.command) +
                     "</code></p></header>\n<main>\n<table class=\"tests\"><tr><th>test</th><th>result</th>"
                     "<th>time</th><th>first difference</th></tr>\n" +
                     rows + "</table>\n" + sections + "</main></body></html>\n";
  const fs::path page = dir / "index.html";
  write_output_file(page, html);
  return page;
}

} // namespace kestrin
