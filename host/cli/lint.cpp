/*
 * Gathers findings about one gauge module in stages, going on only while the module is fit for the
 * next: the file's format, a trial load in a child process, the contract of its records, and last
 * the gauge itself on a panel. lint_loaded installs the gauge and hands the same GaugeInstance to
 * lint_elements, lint_mouse and lint_run. The stages write through Findings, which drops repeats,
 * into one LintReport. finding_line and lint_json turn finished reports into text and JSON.
 */
#include "lint.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "executable_dir.h"
#include "files/ansi_text.h"
#include "files/input_file.h"
#include "formatted.h"
#include "loader/crash_report.h"
#include "loader/element_drawing.h"
#include "loader/module_file.h"
#include "loader/pe_file.h"
#include "loader/record_check.h"
#include "loader/trial_load.h"
#include "panel/mouse_areas.h"
#include "panel/panel.h"
#include "panel_options.h"
#include "sim/sim.h"
#include "sim/token_names.h"

namespace kestrin {

namespace {

std::string box_text(long long x, long long y, long long w, long long h) { return fmt("%lld,%lld %lldx%lld", x, y, w, h); }

struct Findings {
  LintReport& report;
  // Only record and text are compared, so a repeat with another severity is dropped and the first
  // one's severity stands.
  void add(Severity s, std::string record, std::string text) {
    const LintFinding f{s, std::move(record), std::move(text)};
    // The same fault met twice (by the records and again by the run) is said once.
    for (const LintFinding& o : report.findings)
      if (o.record == f.record && o.text == f.text) return;
    report.findings.push_back(f);
  }
  void error(std::string record, std::string text) { add(Severity::error, std::move(record), std::move(text)); }
  void warning(std::string record, std::string text) { add(Severity::warning, std::move(record), std::move(text)); }
  void note(std::string record, std::string text) { add(Severity::note, std::move(record), std::move(text)); }
};

// A load error without the name it begins with ("pfd.so: cannot load: ..." to "cannot load: ...").
std::string without_prefix(std::string line, const std::vector<std::string>& prefixes) {
  // At most one prefix comes off, the first in the list that matches; a line with two layers needs
  // two calls.
  for (const std::string& p : prefixes)
    if (line.rfind(p + ": ", 0) == 0) return line.substr(p.size() + 2);
  return line;
}

// Where a box reaches past the gauge, or an empty string when it lies inside.
std::string past_the_gauge(long long x, long long y, long long w, long long h, int width, int height) {
  // Works edge by edge, so one box can give up to four phrases. At x -3 with width 20 on a gauge
  // 10 pixels wide, it starts 3 pixels left and, as -3 + 20 = 17, runs 7 pixels past the width. An
  // edge that just meets the gauge's own gives nothing.
  std::vector<std::string> sides;
  if (x < 0) sides.push_back(fmt("starts %lld pixel%s left of the gauge", -x, -x == 1 ? "" : "s"));
  if (y < 0) sides.push_back(fmt("starts %lld pixel%s above the gauge", -y, -y == 1 ? "" : "s"));
  if (x + w > width)
    sides.push_back(
        fmt("runs %lld pixel%s past the gauge's %d-pixel width", x + w - width, x + w - width == 1 ? "" : "s", width));
  if (y + h > height)
    sides.push_back(
        fmt("runs %lld pixel%s past the gauge's %d-pixel height", y + h - height, y + h - height == 1 ? "" : "s", height));
  std::string text;
  for (std::size_t i = 0; i < sides.size(); ++i) text += (i ? " and " : "") + sides[i];
  return text;
}

bool outside(long long x, long long y, long long w, long long h, int width, int height) {
  // The far edges are exclusive: a box at x -10 with width 10 ends at 0 and is outside, while one
  // at x -9 still covers pixel 0.
  return x >= width || y >= height || x + w <= 0 || y + h <= 0;
}

// --- The file, as the system loader takes it -------------------------------

// The Windows module's machine, exports and imports; false when nothing further can be checked.
bool lint_windows_file(std::string_view bytes, Findings& f) {
  if (auto problem = pe_problem(bytes)) {
    f.error("", "cannot load: " + *problem);
    return false;
  }
  auto read = read_pe_module(bytes);
  if (auto* why = std::get_if<std::string>(&read)) {
    f.error("", "cannot load: " + *why);
    return false;
  }
  const PeModule& pe = std::get<PeModule>(read);
  // Cleared by the checks below without returning at once, so that one run reports several reasons
  // together. A DLL the simulator lacks is an error too but leaves this true, so it does not stop
  // the later stages.
  bool loadable = true;
  if (pe.machine != 0x14C || pe.wide) {
    f.error("", fmt("built for another machine (machine 0x%X%s): the simulator loads 32-bit modules (i386)", pe.machine,
                    pe.wide ? ", 64-bit" : ""));
    loadable = false;
  }
  if (!pe.dll) {
    f.error("", "an executable, not a DLL: the simulator loads a module as a library");
    loadable = false;
  }
  for (const char* name : {"Linkage", "ImportTable"})
    if (std::find(pe.exports.begin(), pe.exports.end(), name) == pe.exports.end()) {
      f.error("exports", std::string("no export named ") + name + ": the panel system finds the module's records by it" +
                             " (export it by name, as DATA, in the module's .def file)");
      loadable = false;
    }
  auto imported = [&](const std::string& dll, const char* how) {
    if (is_system_dll(dll)) return;
    f.error(how, dll + " is not a system DLL: the simulator's folders do not hold it (link it in statically, -static, "
                       "or leave it out)");
  };
  for (const std::string& dll : pe.imports) imported(dll, "imports");
  for (const std::string& dll : pe.delay_loads) imported(dll, "delay-loads");
  return loadable;
}

// --- The records, as the host draws them -------------------------------------

struct ElementCheck {
  // Borrows what lint_elements holds, the name of the current element included, so it must not
  // outlive the visit it is made for.
  Findings& f;
  const std::string& record;
  const GaugeInstance& g;

  void operator()(const ELEMENT_STATIC_IMAGE* e) const { picture_on_gauge(e->header, e->header.resource_id, "its picture"); }
  void operator()(const ELEMENT_ICON* icon) const {
    if (icon->icon_count == 0) f.error(record, "its icon_count is 0: no value selects a picture, it never draws");
    // Each picture its values can select: with none of them there it never draws; with some, not for those values.
    std::vector<int> missing;
    const std::vector<NamedBitmap> pictures = bitmaps_named(icon->header);
    for (const NamedBitmap& b : pictures)
      if (!g.bitmaps->carried(b.id)) missing.push_back(b.id);
    // Equal sizes mean that none of the icon's pictures is there, which makes each an error. An
    // icon that names no pictures leaves both lists empty and gets no finding from this loop.
    for (int id : missing) {
      if (missing.size() == pictures.size())
        f.error(record, missing_bitmap_text("icon picture", id));
      else
        f.warning(record, missing_bitmap_text("icon picture", id));
    }
    picture_on_gauge(icon->header, icon->header.resource_id, "its first picture");
  }
  void operator()(const ELEMENT_NEEDLE* n) const {
    if (n->nonlinearity == nullptr || n->nonlinearity_count == 0)
      f.warning(record, "its nonlinearity table is empty: the needle always points right");
    else if (n->nonlinearity_count > kMaxNonlinearityRows)
      f.warning(record, fmt("its nonlinearity table has %u rows: the workbench reads the first %u", n->nonlinearity_count,
                            kMaxNonlinearityRows));
  }
  void operator()(const ELEMENT_STRING* s) const {
    // Widened to 64 bits so that x + w and y + h cannot overflow in the tests below.
    const long long x = s->header.position.x, y = s->header.position.y, w = s->size_x, h = s->size_y;
    // The area has to be tested first: a box of width 0 at x 5 on a larger gauge would pass both
    // later tests and go unmentioned.
    const std::string box = "box " + box_text(x, y, w, h);
    if (w <= 0 || h <= 0)
      f.error(record, box + " has no area: its text is never drawn");
    else if (outside(x, y, w, h, g.width, g.height))
      f.error(record, box + fmt(" lies outside the gauge's %d x %d pixels: its text never shows", g.width, g.height));
    else if (const std::string past = past_the_gauge(x, y, w, h, g.width, g.height); !past.empty())
      f.warning(record, box + " " + past + "; text there is cut at the gauge's edge");
  }
  void operator()(const ELEMENT_SLIDER*) const {} // where it goes depends on its values
  void operator()(const ELEMENT_MOVING_IMAGE* m) const { picture_on_gauge(m->header, mask_id(m->header), "its mask"); }
  void operator()(const ELEMENT_SPRITE* s) const { picture_on_gauge(s->header, mask_id(s->header), "its mask"); }
  void operator()(UnknownElement) const {}

  // A picture placed where none of it is on the gauge shows nothing.
  void picture_on_gauge(const ELEMENT_HEADER& e, int id, const char* what) const {
    const ModuleBitmaps::Bitmap* b = g.bitmaps->find(id);
    // Without a readable bitmap there is no size to place. An unreadable one is reported in
    // lint_elements.
    if (b == nullptr || !b->unreadable.empty()) return;
    if (outside(e.position.x, e.position.y, b->width, b->height, g.width, g.height))
      f.warning(record, fmt("%s (%d x %d at %d,%d) lies outside the gauge's %d x %d pixels: nothing of it shows", what,
                            b->width, b->height, e.position.x, e.position.y, g.width, g.height));
  }
};

void lint_elements(const GaugeInstance& g, Findings& f) {
  const ModuleImage image = g.module->image();
  // Ids that some element names, gathered in the loop so that the last pass can tell which
  // unreadable bitmaps have not been reported with an element.
  std::set<int> named;
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    const ELEMENT_HEADER& e = *g.elements[i];
    // Counts from 1. add_problem and lint_run build the same label, which lets what the run says
    // be matched with a finding made here.
    const std::string record = "element " + std::to_string(i + 1) + " (" + element_kind_name(e.element_type) + ")";
    const ElementNeeds needs = element_needs(e, *g.bitmaps);
    for (const std::string& p : needs.problems) f.error(record, p);
    if (!needs.face.empty()) f.warning(record, needs.face);
    // What the kind's row says it names: each there and readable.
    for (const NamedBitmap& b : bitmaps_named(e)) {
      named.insert(b.id);
      if (const ModuleBitmaps::Bitmap* found = g.bitmaps->find(b.id); found && !found->unreadable.empty())
        f.error(record, fmt("%s %d cannot be read: %s; nothing is drawn", b.which, b.id, found->unreadable.c_str()));
    }
    // The variables the kind's row says the host refreshes: tokens it knows.
    if (const ElementKind* kind = element_kind(e.element_type))
      for (std::size_t offset : kind->vars) {
        // The kind's row lists its variables as byte offsets from the start of the element record,
        // so one loop serves the different kinds. Id 0 means no variable and is not looked up.
        const auto& var = *reinterpret_cast<const MODULE_VAR*>(reinterpret_cast<const unsigned char*>(&e) + offset);
        if (var.id != 0 && find_token_name(var.id) == nullptr)
          f.warning(record, fmt("reads token %u, which the workbench does not know: it reads 0 here", var.id));
      }
    if (e.failure_systems != nullptr && !failure_list_length(e, image))
      f.error(record, fmt("its failure list has no end record (failure key 0) inside the module's image within %d "
                          "records: the host walks it to its end",
                          kMaxFailureRecords));
    std::visit(ElementCheck{f, record, g}, element_view(g.elements[i]));
  }
  // A bitmap no element names that cannot be read is the module's to mend too.
  for (const auto& [id, b] : g.bitmaps->all())
    if (!b.unreadable.empty() && !named.count(id))
      f.warning("", fmt("bitmap %d cannot be read: %s (no element names it)", id, b.unreadable.c_str()));
}

// --- The mouse rectangles, as the host takes clicks -------------------------

const char* known_cursor(SINT32 cursor) {
  // The caller tests the result against null only; the text itself is not shown.
  switch (cursor) {
  case CURSOR_NONE:
  case CURSOR_UPARROW:
  case CURSOR_DOWNARROW:
  case CURSOR_HAND: return "known";
  }
  return nullptr;
}

void lint_mouse(const GaugeInstance& g, Findings& f) {
  const MOUSERECT* rects = g.gauge().mouse_rect;
  if (rects == nullptr) return;
  // The known types are 0 to 3, so anything above end of parent is unknown. The walk ends at the
  // end record or after kMaxMouseRects entries.
  for (int i = 0; i < kMaxMouseRects && rects[i].rect_type != MOUSE_RECT_EOL; ++i)
    if (rects[i].rect_type > MOUSE_RECT_END_PARENT)
      f.warning("mouse rectangle " + std::to_string(i),
                fmt("rect_type %u is not one the host knows (1 parent, 2 child, 3 end of parent, 0 end of list): it is "
                    "passed over",
                    rects[i].rect_type));
  for (const MouseArea& a : mouse_areas(rects, g.width, g.height)) {
    const std::string record = "mouse rectangle " + std::to_string(a.index);
    const MOUSERECT& r = *a.rect;
    const std::string box = "box " + box_text(a.box.x, a.box.y, a.box.size_x, a.box.size_y);
    // A rectangle no click reaches is an error. One that only reaches past the gauge still takes
    // clicks on the rest of its box, so it is a warning.
    if (!a.reached())
      f.error(record, box + " is never reached: " + a.never_reached);
    else if (const std::string past = past_the_gauge(a.box.x, a.box.y, a.box.size_x, a.box.size_y, g.width, g.height);
             !past.empty())
      f.warning(record, box + " " + past + "; no click lands there");
    // Masking off left single leaves the bits the workbench has no use for. With that flag alone,
    // or no flag at all, the rest is 0 and nothing is said.
    if (const UINT32 other = r.mouse_flags & ~MOUSE_LEFTSINGLE; other != 0)
      f.warning(record, fmt("its mouse_flags 0x%08X hold bits (0x%08X) the workbench does not know: it sends left single "
                            "clicks (0x%08X) alone",
                            r.mouse_flags, other, MOUSE_LEFTSINGLE));
    if (known_cursor(r.cursor) == nullptr)
      f.warning(record,
                fmt("cursor %d is not one the workbench knows (-1 none, 1 up arrow, 2 down arrow, 5 hand)", r.cursor));
    // Said only where a click can arrive, as an unreached rectangle already has its error.
    if (r.mouse_function == nullptr && a.reached())
      f.warning(record, "it has no mouse function: a click in it does nothing");
  }
}

// --- The gauge run once --------------------------------------------------------

// Where a panel problem is said of: an element, or the gauge as a whole.
void add_problem(const GaugeInstance& g, const std::string& line, Findings& f) {
  const std::string gauge = g.id + " (" + g.module->name() + ")";
  // Starts as a problem of the whole gauge and is narrowed when the line names an element. With id
  // gauge00 and module pfd, "gauge00 (pfd) element 3: text" becomes the record "element 3" with
  // its kind, and the text after the colon.
  std::string record, text = line;
  if (line.rfind(gauge + " element ", 0) == 0) {
    // Nine is the length of " element " with its two spaces, so at is where the number begins.
    const std::size_t at = gauge.size() + 9, colon = line.find(": ", at);
    if (colon != std::string::npos) {
      const std::size_t n = std::strtoul(line.c_str() + at, nullptr, 10);
      // strtoul gives 0 where there are no digits, so the range test also turns away a line
      // without a number. Such a line stays whole, with no record.
      if (n >= 1 && n <= g.elements.size()) {
        record = "element " + std::to_string(n) + " (" + element_kind_name(g.elements[n - 1]->element_type) + ")";
        text = line.substr(colon + 2);
      }
    }
  } else if (line.rfind(gauge + ": ", 0) == 0) {
    text = line.substr(gauge.size() + 2);
  } else if (line.rfind(g.module->name() + ": bitmap ", 0) == 0) {
    return; // a bitmap that cannot be read: the records' check says it, of each element naming it
  }
  // An element the records already say is broken needs no word on what one update made of it.
  for (const LintFinding& known : f.report.findings)
    if (!record.empty() && known.record == record && known.severity == Severity::error) return;
  // Both marks are needed: the text must begin with "icon value" and say that nothing is drawn.
  // Such a finding hangs on the value of the moment, which the added words make plain.
  const bool draws_nothing = text.find("nothing is drawn") != std::string::npos && text.find("icon value") == 0;
  if (text.find("ran past its buffer") != std::string::npos)
    f.error(record, text);
  else if (draws_nothing)
    f.warning(record, text + " (at the value this update gave it)");
  else
    f.warning(record, text);
}

void lint_run(Panel& panel, GaugeInstance& g, Findings& f) {
  // A record is taken after each phase: install, first update, clicks with a second update, and
  // kill. They are gathered before they are judged, because the crash lines must be known before
  // problem lines are filtered against them.
  std::vector<UpdateRecord> records;
  records.push_back(panel.take_record()); // the install
  panel.update();
  records.push_back(panel.take_record());
  // One click in each rectangle a click reaches, at its middle on the gauge.
  for (const MouseArea& a : mouse_areas(g.gauge().mouse_rect, g.width, g.height)) {
    // Once the gauge has failed, the remaining rectangles get no click.
    if (!a.reached() || !g.failure.empty()) continue;
    // The box is clipped before it is halved, so the point lies on the gauge. On a gauge 100
    // pixels wide, a box at x -20 with width 30 is clipped to 0 to 10 and clicked at 5; its
    // unclipped middle would be -5.
    const double x0 = std::max(0, a.box.x), y0 = std::max(0, a.box.y);
    const double x1 = std::min<double>(g.width, static_cast<double>(a.box.x) + a.box.size_x);
    const double y1 = std::min<double>(g.height, static_cast<double>(a.box.y) + a.box.size_y);
    panel.click_gauge(g.id, (x0 + x1) / 2, (y0 + y1) / 2);
  }
  // Gives the gauge an update in which to act on the clicks before it is killed.
  panel.update();
  records.push_back(panel.take_record());
  panel.kill();
  records.push_back(panel.take_record());

  std::set<std::string> crashes;
  for (const UpdateRecord& r : records)
    for (const GaugeFailure& failure : r.failures) {
      const ModuleCrash& c = failure.crash;
      std::string record;
      // A number outside the range of elements leaves the record empty, and the crash is said of
      // the gauge as a whole.
      if (c.element >= 1 && static_cast<std::size_t>(c.element) <= g.elements.size())
        record =
            "element " + std::to_string(c.element) + " (" + element_kind_name(g.elements[c.element - 1]->element_type) + ")";
      f.error(record, c.routine + " crashed (" + c.what + "): the simulator would go down with it");
      // Remembered so that the panel's own line about the same crash, matched by its start, is not
      // reported again below.
      crashes.insert(c.line());
    }
  // An insert succeeds only the first time, so a token or event met in several calls or records is
  // warned of once.
  std::set<UINT32> tokens, events;
  for (const UpdateRecord& r : records) {
    for (const ServiceCall& call : r.calls) {
      if (auto* l = std::get_if<LookupCall>(&call.what);
          l && l->token != 0 && !find_token_name(l->token) && tokens.insert(l->token).second)
        f.warning("gauge variables",
                  fmt("reads token %u through lookup_var, which the workbench does not know: it reads 0 here", l->token));
      if (auto* k = std::get_if<KeyEventCall>(&call.what);
          k && key_event_name(k->event).empty() && events.insert(k->event).second)
        f.warning("key events",
                  fmt("sends key event %u, which the workbench does not know: it changes nothing here", k->event));
    }
    for (const std::string& line : r.problems) {
      const bool crash =
          std::any_of(crashes.begin(), crashes.end(), [&](const std::string& c) { return line.rfind(c, 0) == 0; });
      if (!crash) add_problem(g, line, f);
    }
  }
}

// --- The module ----------------------------------------------------------------

void lint_loaded(const std::filesystem::path& path, Findings& f) {
  Sim sim;
  Panel panel(sim, path.parent_path());
  CrashContainment containment; // a crash is the module's finding, not the end of the run
  try {
    panel.add_gauges_in_a_row({path.string()});
  } catch (const LoadError& e) {
    // The message may begin with the gauge's id and module, the module's name or its path. The
    // finding's line names the module anyway.
    f.error("", without_prefix(e.what(), {"gauge00 (" + path.stem().string() + ")", path.stem().string(), path.string()}));
    return;
  }
  GaugeInstance& g = *panel.gauges().front();
  const GAUGEHDR& gauge = g.gauge();
  if (gauge.gauge_name[0] == '\0') f.warning("", "the gauge name is empty: no panel.cfg line can name the gauge");
  if (g.module->linkage().gauges[1] != nullptr)
    f.note("", "Linkage lists more than one gauge: the workbench checks and places the first, \"" +
                   ansi_to_utf8(gauge.gauge_name) + "\", alone");
  // The records must be checked before the run: add_problem drops what the run says of an element
  // that already has an error, and Findings keeps the first of two equal findings.
  lint_elements(g, f);
  lint_mouse(g, f);
  lint_run(panel, g, f);
}

} // namespace

int LintReport::count(Severity s) const {
  return static_cast<int>(
      std::count_if(findings.begin(), findings.end(), [s](const LintFinding& f) { return f.severity == s; }));
}

const char* severity_name(Severity s) {
  switch (s) {
  case Severity::error: return "error";
  case Severity::warning: return "warning";
  case Severity::note: return "note";
  }
  return "error";
}

LintReport lint_module(const std::filesystem::path& path, const std::string& shown) {
  LintReport report{shown, {}};
  Findings f{report};
  // With an error code these tests do not throw; a path that cannot be examined is reported as no
  // such file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    f.error("", std::filesystem::is_directory(path, ec) ? "a folder, not a module file" : "no such module file");
    return report;
  }
  std::string bytes;
  try {
    bytes = read_input_file(path, kModuleFile);
  } catch (const std::exception& e) {
    f.error("", without_prefix(e.what(), {path.string()}));
    return report;
  }
  // These two letters open DOS and Windows executables. The size test comes first so that a
  // shorter file is not indexed past its end.
  const bool windows_module = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
  if (windows_module && !lint_windows_file(bytes, f)) return report;
#if !defined(_WIN32)
  if (windows_module) {
    f.note("", "its records are checked where it loads: run the Windows workbench on it, " + windows_workbench_script() +
                   " lint " + shell_word(path.string()));
    return report;
  }
#endif
  if (auto problem = module_file_problem(bytes)) {
    f.error("", "cannot load: " + *problem);
    return report;
  }
  // The system loader, the module's start-up code and ModuleInit run first in
  // a child workbench: a crash or a hang there ends the child, not lint.
  try {
    const ModuleFile file{path, bytes};
    TrialLoad trial(executable_path(), std::span<const ModuleFile>(&file, 1));
    // One module is tried, so its line is the first. The line is used only if the module took the
    // child down; other outcomes are left to the stages below.
    const std::string tried = trial.wait().at(0);
    if (trial.took_down(0)) {
      // Two layers of names may stand before the text, the program's and then the module's, so a
      // prefix is taken off twice.
      f.error("", without_prefix(without_prefix(tried, {"kestrin-panel"}), {path.stem().string(), path.string()}));
      return report;
    }
  } catch (const LoadError& e) {
    f.error("", without_prefix(e.what(), {path.string()}));
    return report;
  }
  // From here on the module is handled in this process, which is why the trial has to come first.
  std::vector<RecordFault> faults;
  try {
    faults = GaugeModule::contract_faults(ModuleFile{path, bytes});
  } catch (const LoadError& e) {
    f.error("", without_prefix(e.what(), {path.string()}));
    return report;
  }
  for (const RecordFault& fault : faults) f.error(fault.record, fault.what);
  if (!faults.empty()) return report; // the host refuses it: nothing of it runs
  lint_loaded(path, f);
  return report;
}

std::string finding_line(const LintReport& report, const LintFinding& finding) {
  // Reads as "error pfd: element 3 (icon): text"; a finding on the whole module leaves out the
  // middle part.
  return std::string(severity_name(finding.severity)) + " " + report.module + ": " +
         (finding.record.empty() ? "" : finding.record + ": ") + finding.text;
}

nlohmann::ordered_json lint_json(const std::vector<LintReport>& reports) {
  nlohmann::ordered_json modules = nlohmann::ordered_json::array();
  for (const LintReport& r : reports) {
    // An empty record is written as null, so a reader can tell a finding on the module as a whole.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const LintFinding& f : r.findings)
      findings.push_back({{"severity", severity_name(f.severity)},
                          {"record", f.record.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.record)},
                          {"message", f.text}});
    // Notes appear among the findings but in neither count.
    modules.push_back({{"module", r.module},
                       {"errors", r.count(Severity::error)},
                       {"warnings", r.count(Severity::warning)},
                       {"findings", findings}});
  }
  return {{"modules", modules}};
}

} // namespace kestrin
