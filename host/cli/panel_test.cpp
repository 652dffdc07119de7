/*
 * Finds panel tests on disk, runs them and judges each against the trace and pictures kept for it,
 * or rewrites those when accepting. find_tests turns paths into PanelTest records. run_test reads
 * the settings, has run_scenario run the steps and collect a Run, and passes that to compare_trace
 * and compare_pictures, which add mismatches to the result's problems. Input that cannot be read
 * throws instead and gives an error outcome. A crash recorded by the CrashContainment that spans
 * the run overrides either outcome, and result_line sums up what is left in one line.
 */
#include "panel_test.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "files/input_file.h"
#include "files/output_file.h"
#include "loader/crash_report.h"
#include "module_trials.h"
#include "panel_options.h"
#include "panel_pictures.h"
#include "script/cruise_state.h"
#include "script/scenario.h"
#include "script/step_runner.h"
#include "script/timeline.h"
#include "trace/trace.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// In order of preference: a folder with both scenario.json and timeline.json runs the scenario.
constexpr const char* kRunFiles[] = {"scenario.json", "timeline.json", "timeline.csv"};
constexpr const char* kTraceFile = "trace.jsonl";
// A trace of every element of the built-in panel runs to 13 kilobytes an update.
constexpr InputKind kExpectedTrace{"expected trace", 1u << 30};
constexpr InputKind kSettingsFile{"test settings", 64u << 10};
constexpr int kLargestPicture = 16384; // pixels a side, as a panel may be

// The empty check comes first because front() on an empty name is undefined, and a path that ends
// in a slash has one.
bool hidden(const fs::path& p) { return !p.filename().empty() && p.filename().string().front() == '.'; }

bool ends_with(const std::string& s, std::string_view end) { return s.size() >= end.size() && s.ends_with(end); }

std::optional<fs::path> run_file_of_folder(const fs::path& dir) {
  std::error_code ec;
  for (const char* name : kRunFiles)
    if (fs::is_regular_file(dir / name, ec)) return dir / name;
  return std::nullopt;
}

// A folder test keeps its expectations inside the folder, under fixed names.
PanelTest folder_test(const fs::path& dir, const fs::path& run) {
  return {dir.lexically_normal().generic_string(), run, dir / "expect", dir / "settings.json"};
}

// A file test keeps its expectations beside the file: flights/climb.json is named flights/climb,
// with flights/climb.expect and flights/climb.settings.json.
PanelTest file_test(const fs::path& file) {
  const fs::path stem = file.parent_path() / file.stem();
  return {stem.lexically_normal().generic_string(), file, fs::path(stem.string() + ".expect"),
          fs::path(stem.string() + ".settings.json")};
}

bool is_test_file(const fs::path& p) {
  const std::string name = p.filename().string();
  // Settings files end in .json as well and would otherwise be run as tests.
  return (p.extension() == ".json" || p.extension() == ".csv") && !ends_with(name, ".settings.json") && !hidden(p);
}

// The timelines a scenario names, which belong to its test rather than being tests of their own.
std::set<fs::path> timelines_named_by(const fs::path& scenario) {
  std::set<fs::path> named;
  try {
    const std::string text = read_input_file(scenario, kScenarioFile);
    // A .json file may itself be a recorded timeline, which is a test of its own and names no
    // others.
    if (looks_like_timeline(text)) return named;
    // Normalized here and again in search(), so that two spellings of one path compare equal.
    for (const Step& step : parse_scenario(text, scenario).steps)
      if (const auto* t = std::get_if<TimelineStep>(&step)) named.insert(t->path.lexically_normal());
  } catch (const std::exception&) {
    // A scenario that does not read is a test that fails, and names nothing.
  }
  return named;
}

// Collects the tests under a folder, going down into subfolders. A subfolder that holds a run file
// is one test and is not searched further.
void search(const fs::path& dir, std::vector<PanelTest>& tests) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) entries.push_back(e.path());
  if (ec) throw std::runtime_error("cannot read the folder " + dir.string() + ": " + ec.message());
  // Directory order is unspecified; sorting gives the same order of tests on each run.
  std::sort(entries.begin(), entries.end());
  // Files wait here until the whole folder has been seen, because a scenario may name a timeline
  // that sorts before it: climb.csv comes before climb_test.json.
  std::vector<fs::path> files;
  std::set<fs::path> named;
  for (const fs::path& p : entries) {
    if (hidden(p)) continue;
    if (fs::is_directory(p, ec)) {
      // Expectations of a file test, not a place to look for tests.
      if (ends_with(p.filename().string(), ".expect")) continue;
      if (auto run = run_file_of_folder(p))
        tests.push_back(folder_test(p, *run));
      else
        search(p, tests);
    } else if (fs::is_regular_file(p, ec) && is_test_file(p)) {
      files.push_back(p);
      if (p.extension() == ".json") named.merge(timelines_named_by(p));
    }
  }
  // named covers this folder's scenarios alone, so a timeline is held back only when a scenario
  // beside it names it.
  for (const fs::path& f : files)
    if (!named.count(f.lexically_normal())) tests.push_back(file_test(f));
}

// Every key of a settings file, so a misspelt one is not passed by.
void expect_keys(const Json& doc, std::initializer_list<std::string_view> keys) {
  for (auto& [key, value] : doc.items()) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    // Builds the list of keys for the message, quoted and separated by commas.
    std::string list;
    for (std::string_view k : keys) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
    throw std::runtime_error("unknown key \"" + key + "\" (expected " + list + ")");
  }
}

// The range is checked as a long long before the value is read as an int, so a large number is
// refused rather than cut down to one that fits. A value written 2.0 is not an integer here and is
// refused too.
int tolerance_of(const Json& v, const char* what) {
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255)
    throw std::runtime_error(std::string(what) + " is a whole number from 0 to 255");
  return v.get<int>();
}

// A reference picture's bytes, size-limited.
std::string read_expected_bytes(const fs::path& file) { return read_input_file(file, kBitmapFile); }

// A reference picture decoded, only when it is a PNG of a panel's size.
render::Image decode_expected_picture(const fs::path& file, const std::string& bytes) {
  // Reads four bytes, highest first: 00 00 04 00 gives 1024. The casts through unsigned char keep
  // a byte of 0x80 or more from spreading its sign over the upper bits.
  const auto be32 = [&bytes](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  // A PNG starts with an 8-byte signature, a 4-byte length and the name IHDR at 12, then the width
  // at 16 and the height at 20, so 24 bytes are needed before be32 may read them. The size test
  // must stay first.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error(file.generic_string() + " is not a PNG file");
  // Checked from the header before decoding, so a small file that declares enormous sides costs no
  // memory for its pixels.
  if (be32(16) == 0 || be32(20) == 0 || be32(16) > kLargestPicture || be32(20) > kLargestPicture)
    throw std::runtime_error(file.generic_string() + " is " + std::to_string(be32(16)) + " x " + std::to_string(be32(20)) +
                             " pixels, beyond a panel's " + std::to_string(kLargestPicture));
  auto image = render::read_png(file);
  if (!image) throw std::runtime_error(file.generic_string() + " does not decode as a PNG");
  return std::move(*image);
}

void remove_file(const fs::path& file, TestResult& r) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) throw std::runtime_error("cannot remove " + file.generic_string() + ": " + ec.message());
  // Removals go into written too, which is why result_line counts files written or removed.
  r.written.push_back("removed " + file.generic_string());
}

void write_expectation(const fs::path& file, std::string_view bytes, TestResult& r) {
  std::error_code ec;
  // A first accept has no expectation folder yet.
  fs::create_directories(file.parent_path(), ec);
  write_output_file(file, bytes);
  r.written.push_back("wrote " + file.generic_string());
}

// A stream that writes into a string made room for once: a trace of a
// hundred updates of the whole panel runs to megabytes, which a growing
// string stream would copy over and over.
class TextSink : public std::streambuf {
public:
  // Keeps a reference, so the string must outlive the sink.
  TextSink(std::string& text, std::size_t room) : text_(text) { text_.reserve(room); }

protected:
  // The sink sets up no buffer, so single characters arrive here. not_eof gives a value other than
  // eof even when c is eof, as eof would tell the stream that the write failed.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) text_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

private:
  std::string& text_;
};

// Counts newlines, so text after the last one is not counted as a line.
std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The run: the test's panel, its steps, and what they made.
// A picture as the run made it: encoded, and the pixels kept only when the
// reference is missing or not the same bytes. The writer gives one spelling
// for one picture, so the same bytes are the same pixels, and most pictures
// need neither decoding nor keeping.
struct MadePicture {
  std::string name;
  // Empty when the window has no size; such a picture never counts as the same bytes.
  std::string png;
  // same_bytes implies reference_there.
  bool reference_there = false, same_bytes = false;
  // Left empty when same_bytes is set.
  render::Image image;
};

struct Run {
  std::string trace;
  std::vector<MadePicture> pictures; // in the order made
  int updates = 0;
};

MadePicture made_picture(const std::string& name, const render::Image& image, const fs::path& expect_dir) {
  MadePicture made{name, render::encode_png(image), false, false, {}};
  const fs::path file = expect_dir / (name + ".png");
  std::error_code ec;
  made.reference_there = fs::exists(file, ec);
  // The order matters: the reference is read only once it is known to exist and there are bytes to
  // compare.
  made.same_bytes = made.reference_there && !made.png.empty() && read_expected_bytes(file) == made.png;
  // A copy, since image refers to the renderer's own picture, which a later draw may replace.
  if (!made.same_bytes) made.image = image;
  return made;
}

// A gauge crashed: its test ends at the update that shows it, judged by the crash alone.
struct GaugeCrashed {};

// Builds a fresh simulator and panel, runs the steps and returns what they made. It throws
// GaugeCrashed as soon as a check finds a crash, so a partial trace is never returned for
// comparison.
Run run_scenario(const PanelTest& test, const TestSettings& settings, const TestRunOptions& options,
                 const CrashContainment& containment) {
  const Scenario scenario = read_scenario(test.run);
  // Filled by hand for load_panel, without resolve(): there is no command line to read, and the
  // steps are put together below.
  PanelOptions panel_options;
  panel_options.gauges_dir = options.gauges_dir;
  panel_options.panel = scenario.panel;
  panel_options.gauges = scenario.gauges;
  for (const std::string& g : scenario.gauges) refuse_windows_module(g);

  std::vector<Step> steps;
  if (settings.cruise) {
    const auto cruise = cruise_state();
    steps.assign(cruise.begin(), cruise.end());
  }
  steps.insert(steps.end(), scenario.steps.begin(), scenario.steps.end());
  // Timelines are expanded before the final update is added, since that depends on what the last
  // step turns out to be.
  steps = fly_timelines(steps, settings.rate, settings.picture_every);
  add_final_update(steps);

  // Declared before the panel, which uses it, and so destroyed after it.
  Sim sim;
  Panel panel(sim, options.gauges_dir);
  if (options.trials)
    panel.try_modules_first([&](std::span<const ModuleFile> files) { return options.trials->try_modules(files); });
  load_panel(panel, panel_options);
  // Room for as much as the expected trace holds, and a little more.
  std::error_code size_ec;
  const auto expected_size = fs::file_size(test.expect_dir / kTraceFile, size_ec);
  Run run;
  // With no expected trace the string starts with room for 65536 bytes; otherwise with the
  // expected size plus 4096. This is a reservation and not a limit.
  TextSink sink(run.trace, size_ec ? 1u << 16 : static_cast<std::size_t>(expected_size) + (1u << 12));
  std::ostream out(&sink);
  const bool traced = settings.trace != TestSettings::TraceKept::none;
  {
    // The writer and the pictures live in this inner block, so both are gone before kill_all()
    // unloads the modules.
    TraceWriter trace(out, TraceOptions{settings.trace == TestSettings::TraceKept::everything});
    DrawingOptions drawing;
    drawing.window = settings.window;
    PanelPictures pictures(panel, drawing, [&panel](const std::string& line) { panel.report_problem(line); });
    run_steps(panel, steps,
              {.expect_picture =
                   [&](const ExpectPictureStep& p) {
                     // A picture's name is also its file name, so two of the same name would share
                     // one reference file.
                     for (const MadePicture& made : run.pictures)
                       if (made.name == p.name)
                         throw std::runtime_error("the picture \"" + p.name + "\" is asked for twice");
                     run.pictures.push_back(made_picture(p.name, pictures.draw(), test.expect_dir));
                   },
               .after_update =
                   [&](const UpdateRecord& r, std::span<const Step> before, const UpdateStep& u, int index) {
                     // Checked before the update is traced or counted, so the update in which a
                     // gauge crashed leaves nothing in the run.
                     if (!containment.crashes().empty()) throw GaugeCrashed{};
                     if (traced) trace.write(panel, r, before, u, index);
                     ++run.updates;
                   },
               .timeline_rate = settings.rate});
    // Killing the gauges makes a record of its own, which is traced last, after another look for
    // crashes.
    panel.kill();
    if (!containment.crashes().empty()) throw GaugeCrashed{};
    if (traced) trace.write_kill(panel, panel.take_record());
    trace.flush();
  }
  // The modules unloaded now, so that a crash in ModuleDeinit fails this test before anything is judged.
  panel.kill_all();
  if (!containment.crashes().empty()) throw GaugeCrashed{};
  out.flush();
  // The parts are picked out of the finished text, so this must follow the flush.
  if (settings.trace == TestSettings::TraceKept::parts) run.trace = select_trace_parts(run.trace, settings.parts);
  return run;
}

// Handles four cases: no trace wanted, no expected trace, equal traces and differing traces.
// Accepting removes a file that is not wanted and writes one that is missing or differs, but
// leaves a file alone when the traces compare equal.
void compare_trace(const PanelTest& test, const TestSettings& settings, const Run& run, const TestRunOptions& options,
                   TestResult& r) {
  const fs::path file = test.expect_dir / kTraceFile;
  std::error_code ec;
  const bool there = fs::exists(file, ec);
  if (settings.trace == TestSettings::TraceKept::none) {
    if (!there) return;
    if (options.accept)
      remove_file(file, r);
    else
      r.problems.push_back(file.generic_string() + " is kept, but the settings keep no trace");
    return;
  }
  // Counted before the early returns below, so an accepted or missing trace also has its number of
  // lines in the result.
  r.trace_lines = count_lines(run.trace);
  if (!there) {
    if (options.accept)
      write_expectation(file, run.trace, r);
    else
      r.problems.push_back("no expected trace " + file.generic_string() + " (--accept writes it)");
    return;
  }
  const std::string expected = read_input_file(file, kExpectedTrace);
  const auto difference = compare_traces(expected, run.trace);
  if (!difference) return;
  if (options.accept) return write_expectation(file, run.trace, r);
  r.problems.push_back("trace " + describe(*difference));
  // The difference and both texts are kept in the result only on this path, where the traces
  // disagree and nothing was accepted.
  r.trace_difference = difference;
  r.expected_trace = expected;
  r.actual_trace = run.trace;
}

// Takes the run by non-const reference because it moves the pixels out of it into the result.
void compare_pictures(const PanelTest& test, const TestSettings& settings, Run& run, const TestRunOptions& options,
                      TestResult& r) {
  // File names with .png, to match against the folder's contents further down.
  std::set<std::string> made;
  for (MadePicture& m : run.pictures) {
    made.insert(m.name + ".png");
    PictureResult p;
    p.name = m.name;
    p.expected_file = test.expect_dir / (m.name + ".png");
    if (!m.reference_there) {
      p.outcome = PictureResult::missing;
    } else if (!m.same_bytes) {
      // Decoding is left to this branch, where the bytes differ: the pixels may still agree within
      // the tolerance. A picture with the same bytes takes neither branch and keeps the outcome a
      // PictureResult starts with.
      p.expected = decode_expected_picture(p.expected_file, read_expected_bytes(p.expected_file));
      p.comparison = render::compare_pictures(m.image, p.expected, settings.pictures);
      p.outcome = p.comparison.agrees ? PictureResult::agrees : PictureResult::differs;
    }
    // Accepting rewrites only pictures that are missing or beyond the tolerance, so one that
    // agrees with different bytes keeps its old reference.
    if (p.outcome != PictureResult::agrees && options.accept) {
      if (m.png.empty()) throw std::runtime_error("the picture " + m.name + " is empty: the window has no size");
      write_expectation(p.expected_file, m.png, r);
      p.outcome = PictureResult::written;
    } else if (p.outcome == PictureResult::missing) {
      r.problems.push_back("no expected picture " + p.expected_file.generic_string() + " (--accept writes it)");
    } else if (p.outcome == PictureResult::differs) {
      r.problems.push_back("picture " + m.name + ": " + render::describe(p.comparison, settings.pictures));
    }
    // Must come after the comparison, as the move empties m.image.
    p.actual = std::move(m.image);
    r.pictures.push_back(std::move(p));
  }
  // A picture kept that the run no longer makes is an expectation nobody checks.
  std::error_code ec;
  if (!fs::is_directory(test.expect_dir, ec)) return;
  std::vector<fs::path> kept;
  for (const fs::directory_entry& e : fs::directory_iterator(test.expect_dir, ec))
    if (e.path().extension() == ".png" && !made.count(e.path().filename().string())) kept.push_back(e.path());
  // Sorted so that the problems are listed in the same order on each run.
  std::sort(kept.begin(), kept.end());
  for (const fs::path& file : kept) {
    if (options.accept)
      remove_file(file, r);
    else
      r.problems.push_back(file.generic_string() + " is kept, but the run makes no such picture");
  }
}

} // namespace

std::vector<PanelTest> find_tests(const std::vector<fs::path>& paths) {
  std::vector<PanelTest> tests;
  for (const fs::path& path : paths) {
    std::error_code ec;
    // Remembered for each path, so a folder without tests is an error even when other paths gave
    // some.
    const std::size_t before = tests.size();
    if (fs::is_directory(path, ec)) {
      if (auto run = run_file_of_folder(path))
        tests.push_back(folder_test(path, *run));
      else
        search(path, tests);
      if (tests.size() == before) throw std::runtime_error(path.string() + ": no test in this folder");
    } else if (fs::is_regular_file(path, ec)) {
      // A file named outright is taken as a test whatever its extension; is_test_file applies only
      // to a search.
      tests.push_back(file_test(path));
    } else {
      throw std::runtime_error(path.string() + ": no such file or folder");
    }
  }
  // Each test once, however many paths lead to it.
  std::vector<PanelTest> once;
  std::set<fs::path> seen;
  for (PanelTest& t : tests) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(t.run, ec);
    if (ec) key = t.run;
    // The first path to reach a test decides the name it is reported under.
    if (seen.insert(key).second) once.push_back(std::move(t));
  }
  return once;
}

// A missing file means the default settings, and a key that is left out keeps its default. Each
// value's type is checked before it is read, so a wrong one gives a message in terms of the
// settings.
TestSettings read_test_settings(const fs::path& file) {
  TestSettings s;
  std::error_code ec;
  if (!fs::exists(file, ec)) return s;
  try {
    Json doc;
    try {
      doc = Json::parse(read_input_file(file, kSettingsFile));
    } catch (const Json::exception&) {
      // The JSON library's exceptions are not runtime_errors, so without this translation the
      // outer catch would not put the file's name in front.
      throw std::runtime_error("malformed JSON");
    }
    if (!doc.is_object()) throw std::runtime_error("the settings are a JSON object");
    expect_keys(doc, {"cruise", "trace", "tolerance", "differing_pixels", "pictures_every", "window", "rate"});
    if (doc.contains("cruise")) {
      if (!doc["cruise"].is_boolean()) throw std::runtime_error("\"cruise\" is true or false");
      s.cruise = doc["cruise"].get<bool>();
    }
    if (doc.contains("trace")) {
      const Json& t = doc["trace"];
      if (t == "everything")
        s.trace = TestSettings::TraceKept::everything;
      else if (t == "none")
        s.trace = TestSettings::TraceKept::none;
      else if (t.is_array() && !t.empty()) {
        s.trace = TestSettings::TraceKept::parts;
        for (const Json& part : t) {
          // An entry that is not a string becomes nullopt and gets the same message as an unknown
          // name, with the entry shown as JSON.
          const auto p = part.is_string() ? trace_part_named(part.get<std::string>()) : std::nullopt;
          if (!p) {
            std::string names;
            for (TracePart known : all_trace_parts())
              names += (names.empty() ? "" : ", ") + std::string(trace_part_name(known));
            throw std::runtime_error("\"trace\" parts are " + names + "; not " + part.dump());
          }
          s.parts.push_back(*p);
        }
      } else
        throw std::runtime_error("\"trace\" is \"everything\", \"none\" or a list of parts");
    }
    if (doc.contains("tolerance")) {
      const Json& t = doc["tolerance"];
      // A reference into s, so the assignments below change the settings directly.
      render::ChannelTolerance& c = s.pictures.tolerance;
      if (t.is_object()) {
        // Maps channel names to fields. {"red": 2} sets red to 2 and leaves the other three at
        // their defaults.
        const std::pair<const char*, int*> channels[] = {
            {"red", &c.red}, {"green", &c.green}, {"blue", &c.blue}, {"alpha", &c.alpha}};
        for (auto& [channel, value] : t.items()) {
          int* to = nullptr;
          for (const auto& [name, field] : channels)
            if (channel == name) to = field;
          if (!to) throw std::runtime_error("\"tolerance\" channels are red, green, blue and alpha");
          *to = tolerance_of(value, "a channel's tolerance");
        }
      } else {
        // A single number applies to all four channels.
        c.red = c.green = c.blue = c.alpha = tolerance_of(t, "\"tolerance\"");
      }
    }
    if (doc.contains("differing_pixels")) {
      const Json& d = doc["differing_pixels"];
      // The limit is 268435456, which is 16384 times 16384: the pixels of the largest picture
      // allowed, and a value that fits an int.
      if (!d.is_number_integer() || d.get<long long>() < 0 || d.get<long long>() > (1LL << 28))
        throw std::runtime_error("\"differing_pixels\" is a whole number of pixels");
      s.pictures.differing_pixels = d.get<int>();
    }
    if (doc.contains("pictures_every")) {
      const Json& p = doc["pictures_every"];
      if (!p.is_number() || !(p.get<double>() >= 0 && p.get<double>() <= 86400))
        throw std::runtime_error("\"pictures_every\" is a number of seconds");
      s.picture_every = p.get<double>();
    }
    if (doc.contains("window")) {
      if (!doc["window"].is_string())
        throw std::runtime_error("\"window\" is a window's name or number, as --window takes it");
      s.window = doc["window"].get<std::string>();
    }
    if (doc.contains("rate")) {
      const Json& rate = doc["rate"];
      if (!rate.is_number() || !(rate.get<double>() >= 1 && rate.get<double>() <= 60))
        throw std::runtime_error("\"rate\" is from 1 to 60 updates a second");
      s.rate = rate.get<double>();
    }
  } catch (const std::runtime_error& e) {
    const std::string why = e.what();
    // An error that already begins with the file's path is passed on unchanged, so the path is not
    // given twice.
    if (why.rfind(file.string(), 0) == 0) throw;
    throw std::runtime_error(file.generic_string() + ": " + why);
  }
  return s;
}

TestResult run_test(const PanelTest& test, const TestRunOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  TestResult r;
  // A crash in a gauge's code is this test's failure, not the run's. Each
  // test loads its modules afresh, each from a copy of its own, so a module
  // that crashed (kept mapped, never called again) is nothing to the next.
  CrashContainment containment;
  try {
    // Stored in the result before the run, since result_line looks at the settings to decide
    // whether to mention a trace.
    r.settings = read_test_settings(test.settings);
    Run run = run_scenario(test, r.settings, options, containment);
    r.updates = run.updates;
    compare_trace(test, r.settings, run, options, r);
    compare_pictures(test, r.settings, run, options, r);
    r.outcome = r.problems.empty() ? TestResult::passed : TestResult::failed;
  } catch (const GaugeCrashed&) {
  } catch (const std::exception& e) {
    // A module whose ModuleInit crashed does not load; the crash, below, says more than the load's error.
    r.outcome = TestResult::error;
    r.problems.push_back(e.what());
  }
  // Checked after both handlers, so a crash found while loading also replaces the error that the
  // load threw.
  if (!containment.crashes().empty()) {
    // Nothing else is judged, and nothing accepted: what the run made stops at the crash.
    r.outcome = TestResult::failed;
    r.crashed = true;
    r.problems.clear();
    // The crash lines replace the problems altogether, including the load error that may have been
    // added above.
    r.problems = containment.crashes();
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// The calls to front() rely on run_test, which leaves at least one problem in a result that failed
// or had an error.
std::string result_line(const TestResult& r) {
  if (r.outcome == TestResult::error) return "ERROR " + r.problems.front();
  if (r.outcome == TestResult::failed) {
    std::string line = "FAIL " + r.problems.front();
    // Three problems give the first one followed by (and 2 more).
    if (r.problems.size() > 1) line += " (and " + std::to_string(r.problems.size() - 1) + " more)";
    return line;
  }
  std::string what;
  if (r.settings.trace != TestSettings::TraceKept::none)
    what = std::to_string(r.trace_lines) + (r.trace_lines == 1 ? " trace line" : " trace lines");
  if (!r.pictures.empty())
    what +=
        (what.empty() ? "" : ", ") + std::to_string(r.pictures.size()) + (r.pictures.size() == 1 ? " picture" : " pictures");
  // Reached only by a result that passed, so accepted means the expectations were changed and
  // nothing else was wrong, as in: accepted (40 trace lines, 2 pictures; 1 file written or
  // removed).
  if (!r.written.empty())
    return "accepted (" + what + "; " + std::to_string(r.written.size()) +
           (r.written.size() == 1 ? " file written or removed)" : " files written or removed)");
  return "pass (" + what + ")";
}

} // namespace kestrin
