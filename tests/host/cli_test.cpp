// The command line: inspect and trace on the native modules, and clear
// one-line errors for bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace {

using kestrin::testing::CommandResult;

// Error output is merged into the normal output, so one string holds both. Tests that count lines
// or compare a whole output therefore also fail on a stray message.
CommandResult run_in(const std::string& dir, const std::string& args) {
  return kestrin::testing::run_workbench(args, " 2>&1", dir);
}

CommandResult run(const std::string& args) { return run_in("", args); }

// Begins with a space so that it can be appended straight to a verb and its arguments.
const std::string gauges = std::string(" --gauges ") + KESTRIN_TEST_GAUGE_DIR;

// Lines an inspection must hold, whether the module is named by file or by name.
void expect_lines(const CommandResult& r, std::initializer_list<const char*> lines) {
  // An ASSERT in a helper leaves the helper and not the test. The caller goes on to its next check
  // after a failed command.
  ASSERT_EQ(r.status, 0) << r.output;
  // Each text is looked for on its own, so their order in the output is not checked, and one
  // missing text does not hide the next.
  for (const char* line : lines) EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\n" << r.output;
}

TEST(Cli, InspectPrintsTheRecordsAsTables) {
  // The same list serves both calls below, so a module named by path and one named by bare file
  // must print the same records. Pixel ranges include their last pixel: x 0 with w 16 is 0-15, and
  // y 1 with h 38 is 1-38.
  const auto beacon = {
      "gauge     \"KESTRIN\", header version 800, default_size_mm 100",
      "size      17 x 42 pixels (bitmap 256)",
      "  2   icon          4352      0,0        0,0        0x00000083 default         0         var 368 beacon_lights; "
      "icon_count 2; switch_type 3; callback yes",
      "  1   child          x 0 y 1 w 16 h 38      hand        0     0x20000000 left_single   0      yes       x 0-15 y 1-38",
      "  4353   17 x 42     8"};
  expect_lines(run(std::string("inspect ") + KESTRIN_TEST_GAUGE_DIR + "/beacon_light_switch.so"), beacon);
  // A bare file in the current folder, as dlopen would not find it by itself.
  expect_lines(run_in(KESTRIN_TEST_GAUGE_DIR, "inspect beacon_light_switch.so"), beacon);
  // A box reaching past the gauge says so.
  expect_lines(run("inspect nav_light_switch" + gauges),
               {"x 0 y 1 w 18 h 40      hand        0     0x20000000 left_single   0      yes       x 0-16 y 1-40 (the box "
                "reaches past the gauge)"});
}

TEST(Cli, InspectByNameListsTheGaugeVariablesInRefreshOrder) {
  // The result is kept for the comparison further down, where the same module is asked for as PFD.
  const CommandResult r = run("inspect pfd" + gauges);
  expect_lines(r, {"size      331 x 396 pixels (bitmap 256)", "  1   61     airspeed                 FLOAT64",
                   "  16  0      -                        no variable: keeps its value",
                   "  20  2      pfd_unread_2             FLOAT64",
                   "text_color 0x00FFFFFF (red 255, green 255, blue 255); highlight_color 0x0080FFFF (red 255, green "
                   "255, blue 128)",
                   "text_flags 0x4240 default"});
  // Counts every FLOAT64 in the output, stepping one character past each hit. Twenty records less
  // the one without a variable, number 16, leave 19. Another use of the word anywhere in the
  // output would upset the count.
  std::size_t rows = 0;
  for (std::size_t at = r.output.find("FLOAT64"); at != std::string::npos; at = r.output.find("FLOAT64", at + 1)) ++rows;
  EXPECT_EQ(rows, 19u) << "twenty records, one of them token 0";
  expect_lines(run("inspect engine_2_start" + gauges), {"binds \"apu\" (initialize_var_by_name) at pre-initialize"});
  // An icon whose picture for 1 is missing says which value shows what: the stall light is lit at 0.
  expect_lines(
      run("inspect stall_warning" + gauges),
      {"\nnotes\n  element 2 (icon, var 67 stall_warning): value 0 shows picture 4352; value 1 picks picture 4353,\n",
       "so picture 4352 shows from the first update"});
  // The counterpart of the stall light: with both pictures present the notes heading must be
  // absent, not just empty.
  EXPECT_EQ(run("inspect beacon_light_switch" + gauges).output.find("\nnotes\n"), std::string::npos)
      << "both pictures there: nothing to note";
  // A module name in any letter case, as panel.cfg names it.
  EXPECT_EQ(run("inspect PFD" + gauges).output, r.output);
  // The type number is spelled out beside it, and the line also says at which stage the name is
  // registered.
  expect_lines(run("inspect seat_belts_switch" + gauges), {"registers \"seatbelts\", type 19 (32-bit integer), at pre-install"});
}

TEST(Cli, AModuleThatCannotBePlacedStillShowsItsRecords) {
  // Without its resource folder the module has no bitmap 256 to give the gauge a size.
  const auto dir = std::filesystem::temp_directory_path() / ("kestrin_cli_bare_" + std::to_string(getpid()));
  // The process id in the folder's name keeps test processes running side by side out of each
  // other's files.
  std::filesystem::create_directories(dir);
  // The module file alone is copied. Its pictures live in a folder of the same name beside it,
  // which stays behind.
  std::filesystem::copy_file(std::string(KESTRIN_TEST_GAUGE_DIR) + "/combi.so", dir / "combi.so");
  // expect_lines also requires status 0: a module without its size is still worth inspecting, and
  // just the parts that need a placed gauge are reported as not read.
  expect_lines(run("inspect " + (dir / "combi.so").string()),
               {"size      unknown: gauge00 (combi): bitmap 256, which gives the gauge its size, is missing",
                "  not read: the gauge could not be placed on a panel", "  2   child"});
  std::filesystem::remove_all(dir);
}

TEST(Cli, ABitmapFileTheScriptNamesThatIsNotThereIsSaidAndTheRestDrawn) {
  // A half-built module: its resource script names the lever-up picture, not drawn yet.
  const auto dir = std::filesystem::temp_directory_path() / ("kestrin_cli_half_built_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(KESTRIN_TEST_GAUGE_DIR) + "/beacon_light_switch.so",
                             dir / "beacon_light_switch.so");
  // The whole resource folder comes along so that a single picture can then be taken away. The
  // script that names 4353.bmp stays as it was.
  std::filesystem::copy(std::string(KESTRIN_TEST_GAUGE_DIR) + "/beacon_light_switch", dir / "beacon_light_switch");
  std::filesystem::remove(dir / "beacon_light_switch" / "4353.bmp");
  const std::string module = (dir / "beacon_light_switch.so").string();
  // The same reason must appear in both commands, each with its own words around it: as a
  // malformed bitmap in inspect, as a picture not drawn in render.
  const std::string missing = "cannot read bitmap " + (dir / "beacon_light_switch" / "4353.bmp").string() + ": no such file";
  // The joined string is a temporary. Its c_str() stays valid because the temporary lives until
  // the whole call has ended.
  expect_lines(run("inspect " + module), {("  4353   malformed: " + missing).c_str()});
  // Setting beacon_lights to 1 makes the lever pick picture 4353. At 0 it would pick 4352, which
  // is still there, and drawing would have no cause to mention the gap.
  const CommandResult r = run("render --gauge " + module + " --set beacon_lights=1 -o " + (dir / "lever.png").string());
  expect_lines(r, {("beacon_light_switch: bitmap 4353: " + missing + "; it is not drawn").c_str()});
  EXPECT_TRUE(std::filesystem::exists(dir / "lever.png")) << "the panel is drawn without the picture";
  std::filesystem::remove_all(dir);
}

TEST(Cli, AWindowsModuleOnLinuxGetsTheWindowsCommand) {
  // The refusal must repeat the verb and the path as given, so that the suggested command can be
  // run as it stands.
  const CommandResult r = run("inspect dist/gauges/pfd.gau");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("built for Windows"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tools/kestrin-wine inspect dist/gauges/pfd.gau"), std::string::npos) << r.output;
}

TEST(Cli, EveryVerbHasHelp) {
  struct Case {
    const char* args;
    // Fragments that must each appear somewhere in the help. Those for trace and render include
    // rows of the variable and event lists, so the names stay discoverable from the command line.
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"--help", {"inspect", "check", "trace", "render", "test"}},
      {"inspect --help", {"MODULE", "--gauges DIR"}},
      {"check --help", {"PANEL.CFG", "--gauges DIR"}},
      {"trace --help",
       {"--set NAME=VALUE", "--click [GAUGE:]X,Y", "--elements", "-o,--output FILE", "61   airspeed",
        "60   delayed_event_flag", "320  delayed_event_level_a", "66239  toggle_beacon_lights"}},
      {"render --help", {"--outline elements,mouse", "--window N", "--update N", "854  selected_course"}},
      {"test --help",
       {"--accept", "--report DIR", "--junit FILE", "NAME.expect/trace.jsonl", "\"tolerance\": 3", "\"differing_pixels\": 0",
        "expect_picture"}},
  };
  for (const Case& c : cases) {
    // No gauge folder is passed: help must work without one, and with status 0.
    const CommandResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    for (const char* text : c.says) EXPECT_NE(r.output.find(text), std::string::npos) << c.args << ": " << text;
  }
}

TEST(Cli, TraceWritesOneLinePerUpdate) {
  // The steps run in the order given: one update, the click, two updates, then the set. The set
  // has no update after it on the command line, so a closing update is what makes it visible.
  const CommandResult r = run("trace --gauge beacon_light_switch" + gauges +
                    " --update 1 --click beacon_light_switch:5,10 --update 2 --set beacon_lights=0");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  // Splits at line ends and keeps what stands before each. Text after the last line end would not
  // be counted.
  for (std::size_t at = 0, next; (next = r.output.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(r.output.substr(at, next - at));
  ASSERT_EQ(lines.size(), 5u) << "three updates, the one after the last step and the kill";
  EXPECT_NE(lines[0].find(R"("picture":4352)"), std::string::npos);
  // The click falls between the first and second update, so its key event is applied in the
  // second: the token goes from 0 to 1 and the lever's picture from 4352 to 4353 in the same line.
  EXPECT_NE(lines[1].find(R"("changes":{"beacon_lights":1})"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(R"("picture":4353)"), std::string::npos);
  EXPECT_NE(lines[3].find(R"("picture":4352)"), std::string::npos) << "the set after the last update shows";
  // The whole line is compared, so a new or reordered field in the kill record has to be changed
  // here too.
  EXPECT_EQ(lines[4], R"({"kill":true,"calls":[],"named":{"apu":0},"problems":[]})");
}

TEST(Cli, TraceEndsWithTheKillAndTheNamesUnregisteredThere) {
  const CommandResult r = run("trace --gauge seat_belts_switch" + gauges);
  ASSERT_EQ(r.status, 0) << r.output;
  // The output ends with a line end, so the search starts one character before it to find the
  // previous one. With a single line nothing is found, and npos + 1 wraps to 0, which takes the
  // whole output. The last line keeps its line end, hence the one in the expected text.
  const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
  EXPECT_EQ(last, R"({"kill":true,"calls":[{"gauge":"gauge00","call":"unregister_var_by_name","name":"seatbelts",)"
                  R"("unregistered":true}],"named":{"apu":0},"problems":[]})" "\n");
}

TEST(Cli, CheckPrintsWindowsGaugesAndWarningsWithoutDrawing) {
  const std::string cfg = std::string(KESTRIN_SOURCE_DIR) + "/tests/fixtures/panels/regional_jet/panel.cfg";
  // Two gauges are left out, a missing module and an unknown gauge name, which turns 9 into 7. The
  // repeated gauge01 and the missing background make up the 4 warnings. None of them fails the
  // check, so the status is 0.
  const CommandResult r = run("check " + cfg + gauges);
  ASSERT_EQ(r.status, 0) << r.output;
  // The line ends inside the texts tie most of them to whole lines, so columns and trailing words
  // count as well. The list holds std::string because the last text is built from the path.
  for (const std::string& line : std::vector<std::string>{
           ": 4 windows, 7 of 9 gauges placed, 4 warnings\n",
        "\n[Window00] \"Main Panel\": 800 x 540 pixels, background Main_Panel.BMP; position 7, visible 1, ident MAIN_PANEL, zorder 0\n",
        "\n  Window00/gauge01     Combi!KESTRIN                  405, 96      95 x 95\n",
        "\n  Window00/gauge02     radar_altimeter!RA             600, 100     left out\n",
        "\n[VCockpit01]: 256 x 256 pixels, texture $VC01\n",
        "\n[VIEWS]\n  VIEW_FORWARD_WINDOWS=MAIN_PANEL,OVERHEAD\n",
        "\nwarnings:\n  " + cfg + ":20: Window00/gauge02: no module 'radar_altimeter'"})
    EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\n" << r.output;

  const auto bad = kestrin::scratch_path("check_bad.cfg");
  std::ofstream(bad) << "[Window00]\ngauge00=pfd!kestrin, 1\ngauge00=pfd!kestrin, 0, 0\ngauge01=pfd!kestrin, 0, 40000\n";
  const CommandResult refused = run("check " + bad.string() + gauges);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find(bad.string() + ":2: expected gauge00=module!gauge, x, y[, width[, height]]\n"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find(bad.string() + ":4: y 40000 is outside the panel (-16384 to 16384)\n"), std::string::npos)
      << refused.output;
  std::filesystem::remove(bad);
}

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, and two of
// those would compare equal, so the callers first require the command to have succeeded.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Cli, RenderSaysWhereItWroteAndTakesBothOutlinesInOneOption) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrin_cli_render_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string beacon = "render --gauge beacon_light_switch" + gauges;
  // No -o here: the picture goes to panel.png in the working folder, which is why the command runs
  // inside the test's own folder.
  const CommandResult r = run_in(dir.string(), beacon);
  ASSERT_EQ(r.status, 0) << r.output;
  // The message gives the full path although the command was given none, along with the window and
  // the size drawn.
  EXPECT_NE(r.output.find("wrote Window00 of the panel, 17 x 42, to " + (dir / "panel.png").string()), std::string::npos)
      << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "panel.png"));
  // Three pictures are needed. Two spellings of the same request must match byte for byte, and a
  // picture with one outline must differ, or the first check would also pass if the mouse outline
  // were ignored.
  const std::string both = (dir / "both.png").string(), each = (dir / "each.png").string(), one = (dir / "one.png").string();
  ASSERT_EQ(run(beacon + " --outline elements,mouse -o " + both).status, 0);
  ASSERT_EQ(run(beacon + " --outline elements --outline mouse -o " + each).status, 0);
  ASSERT_EQ(run(beacon + " --outline elements -o " + one).status, 0);
  EXPECT_EQ(file_bytes(both), file_bytes(each));
  EXPECT_NE(file_bytes(both), file_bytes(one)) << "the mouse outline is drawn too";
  // Errors are merged into the output, so an empty string also means that no warning was printed.
  EXPECT_EQ(run(beacon + " -o " + one).output, "") << "with -o, nothing to say";
  std::filesystem::remove_all(dir);
}

TEST(Cli, BadInputGetsOneClearLine) {
  struct Case {
    std::string args;
    // A fragment of the expected output, so usage hints or a program name around it do not matter.
    std::string message;
  };
  // The misspelt names are deliberate. Between them the rows cover variables, values, modules,
  // click targets, counts, files, folders, options and verbs, and each message has to name the
  // offending word or the form expected.
  const Case cases[] = {
      {"trace --gauge beacon_light_switch" + gauges + " --set airspeeed=250", "unknown variable 'airspeeed'"},
      {"trace --gauge beacon_light_switch" + gauges + " --set airspeed=fast", "airspeed: 'fast' is not a number"},
      {"trace --gauge beacon_light_switch" + gauges + " --named apu=2.5", "a named variable holds a 32-bit whole number"},
      {"trace --gauge no_such_gauge" + gauges, "no_such_gauge.so: no such module file"},
      {"trace --gauge beacon_light_switch" + gauges + " --click 5", "expected --click x,y or gauge:x,y"},
      {"trace --gauge beacon_light_switch" + gauges + " --click wing_light_switch:1,1", "no gauge 'wing_light_switch'"},
      {"trace --gauge beacon_light_switch" + gauges + " --update 0", "--update needs a whole count from 1 to 1000000"},
      {"trace --scenario /nonexistent.json", "cannot read scenario /nonexistent.json: no such file"},
      {"trace --panel /nonexistent.cfg", "cannot read panel /nonexistent.cfg: no such file"},
      {"check nothere.cfg", "cannot read panel nothere.cfg: no such file"},
      {"check " + std::string(KESTRIN_SOURCE_DIR) + "/README.md/panel.cfg", "panel.cfg: a folder on its path is a file"},
      {"check " + std::string(KESTRIN_SOURCE_DIR), "it is a folder"},
      {"inspect stall_warnig" + gauges, "no module 'stall_warnig': stall_warnig.so is not in " +
                                            std::string(KESTRIN_TEST_GAUGE_DIR) + "; did you mean stall_warning?"},
      {"trace --frobnicate", "not expected: --frobnicate"},
      {"inspect", "MODULE is required"},
      {"frobnicate", "unknown verb 'frobnicate': the verbs are inspect, lint, check, trace, render"},
      {"render --outline frames", "--outline: takes elements, mouse or elements,mouse, not 'frames'"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    // An exception that escapes main prints a line with this word under the usual Linux C++
    // runtime. The status alone would not tell such a crash from an orderly refusal.
    EXPECT_EQ(r.output.find("terminate"), std::string::npos) << c.args;
  }
}

TEST(Cli, APanelThatCannotBeReadForItsPermissionsSaysSo) {
  // Permission bits do not stop root from reading, so the file below would open and the message
  // would never come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto file = kestrin::scratch_path("locked.cfg");
  std::ofstream(file) << "[Window00]\n";
  // The permissions go after the writing, since opening the file for writing needs them.
  std::filesystem::permissions(file, std::filesystem::perms::none);
  const CommandResult r = run("check " + file.string());
  // Removed before the check, so a failure leaves no unreadable file behind. Deleting depends on
  // the folder's permissions and not on the file's.
  std::filesystem::remove(file);
  EXPECT_NE(r.output.find("cannot read panel " + file.string() + ": permission denied"), std::string::npos) << r.output;
}

TEST(Cli, CheckOnWindowsModulesSaysWhereItLookedAndHowToRunThem) {
  // A gauges folder holding Windows builds, a panel naming one of them and one misspelt module.
  const auto dir = kestrin::scratch_path("windows-modules");
  std::filesystem::create_directories(dir / "gauges");
  std::filesystem::create_directories(dir / "aircraft");
  // The modules are empty files, so they can be recognised by name and extension alone and never
  // by content.
  std::ofstream(dir / "gauges" / "pfd.gau") << "";
  std::ofstream(dir / "gauges" / "stall_warning.gau") << "";
  const auto cfg = dir / "aircraft" / "panel.cfg";
  // The two gauges fail in different ways. pfd has a Windows build of that name in the gauge
  // folder. stall_warnig has none, but is close enough to stall_warning.gau to be offered as a
  // suggestion.
  std::ofstream(cfg) << "[Window00]\ngauge00=pfd!kestrin, 0, 0\ngauge01=stall_warnig!KESTRIN, 0, 400\n";
  const std::string g = (dir / "gauges").string(), p = (dir / "aircraft").string();
  // The panel is named by its full path here, so the messages give the panel's folder by its path
  // too, not as a dot.
  const CommandResult r = run("check " + cfg.string() + " --gauges " + g);
  // A panel.cfg in the current folder: that folder is the panel's, searched and named as such.
  const CommandResult here = run_in(p, "check panel.cfg --gauges " + g);
  // Both commands have finished and their output is held in memory, so the folder can go before
  // the checks.
  std::filesystem::remove_all(dir);
  EXPECT_NE(here.output.find("panel.cfg:2: Window00/gauge00: no module 'pfd': pfd.so is in neither " + g +
                             " nor . (the panel's folder); "),
            std::string::npos)
      << here.output;
  // Leaving out both gauges is still not a failure: check reports and ends with 0.
  ASSERT_EQ(r.status, 0) << r.output;
  // Just pfd is counted as left out for a Windows build, hence 1 gauge and not 2. The misspelt
  // name would not load on Windows either. The suggested command repeats the panel and the gauge
  // folder as they were given.
  for (const std::string& line : std::vector<std::string>{
           cfg.string() + ":2: Window00/gauge00: no module 'pfd': pfd.so is in neither " + g + " nor " + p +
               " (the panel's folder); " + g + " holds pfd.gau, a module built for Windows; the gauge is left out\n",
           cfg.string() + ":3: Window00/gauge01: no module 'stall_warnig': stall_warnig.so is in neither " + g + " nor " +
               p + " (the panel's folder); did you mean stall_warning?; the gauge is left out\n",
           "\n1 gauge is left out for modules built for Windows (.gau); this workbench loads .so files.\n"
           "Run the Windows workbench on this panel:\n",
           "tools/kestrin-wine check " + cfg.string() + " --gauges " + g + "\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\n" << r.output;
}

TEST(Cli, ATimelinePlaysInTraceAtThePanelRate) {
  // A recorded flight: the beacon goes on at half a second, a second long at 4 updates a second.
  const auto file = kestrin::scratch_path("timeline.csv");
  // The times are chosen to fall on updates: 4 a second puts them 0.25 s apart, so 0.5 s is the
  // third update, at index 2.
  std::ofstream(file) << "t,beacon_lights\n0,0\n0.5,1\n1,1\n";
  const CommandResult r = run("trace --no-cruise --gauge beacon_light_switch" + gauges + " --rate 4 --timeline " + file.string());
  // The command has read the file by now, so it can go before the checks.
  std::filesystem::remove(file);
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = r.output.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(r.output.substr(at, next - at));
  // The last row at 1 s sets the length, and its own update counts: 0 to 1 s in steps of 0.25 s
  // gives five, plus the kill.
  ASSERT_EQ(lines.size(), 6u) << "updates at 0, 0.25, 0.5, 0.75 and 1 s, then the kill";
  // Index 1 is 0.25 s, between two rows. The value of the row before it holds, with no sliding
  // toward the next.
  EXPECT_NE(lines[1].find(R"("picture":4352)"), std::string::npos) << "lever down before 0.5 s";
  EXPECT_NE(lines[2].find(R"("picture":4353)"), std::string::npos) << "lever up from 0.5 s";
}

TEST(Cli, AScenarioFliesTheTimelineItNamesAmongItsStepsAndATimelineRunsAsAScenario) {
  // The scenario and its timeline in a folder of their own, run from elsewhere: the timeline is found beside the scenario.
  const auto dir = kestrin::scratch_path("scenario_with_timeline");
  std::filesystem::create_directories(dir);
  // The second row clicks the beacon instead of setting it, so the trace must show the click going
  // through the gauge and the host's key event.
  std::ofstream(dir / "flight.json") << R"({"rate": 4, "timeline": [{"t": 0, "set": {"beacon_lights": 0}},
      {"t": 0.5, "clicks": [{"gauge": "beacon_light_switch", "x": 5, "y": 10}]}]})";
  // The timeline is given as a bare file name, which is looked up in the scenario's folder and not
  // in the folder the command runs in.
  std::ofstream(dir / "scenario.json") << R"({"gauges": ["beacon_light_switch"], "timeline": "flight.json",
      "script": [{"expect_picture": "end"}, {"update": 1}]})";
  const CommandResult mixed = run("trace --no-cruise" + gauges + " --scenario " + (dir / "scenario.json").string());
  // The same timeline file is handed over as the scenario itself. It names no gauges, so the
  // command line adds the beacon.
  const CommandResult alone =
      run("trace --no-cruise --gauge beacon_light_switch" + gauges + " --scenario " + (dir / "flight.json").string());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(mixed.status, 0) << mixed.output;
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = mixed.output.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(mixed.output.substr(at, next - at));
  // The timeline ends at 0.5 s, its last row, giving three updates. The script adds one and the
  // kill ends the trace.
  ASSERT_EQ(lines.size(), 5u) << "the timeline's updates at 0, 0.25 and 0.5 s, the script's, the kill";
  EXPECT_NE(lines[0].find(R"({"step":"timeline","file":"flight.json","rate":4})"), std::string::npos) << lines[0];
  // Index 2 is 0.5 s. The file names the gauge by its module, while the trace gives the id it has
  // on the panel, gauge00.
  EXPECT_NE(lines[2].find(R"("clicks":[{"x":5,"y":10,"gauge":"gauge00")"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(R"("name":"toggle_beacon_lights")"), std::string::npos) << "the click's key event, applied";
  EXPECT_NE(lines[3].find(R"({"step":"expect_picture","name":"end"})"), std::string::npos) << lines[3];
  // The click toggled the beacon from 0 to 1, and neither the timeline's end nor the script sets
  // it back.
  EXPECT_NE(lines[3].find(R"("picture":4353)"), std::string::npos) << "the lever stays up";
  ASSERT_EQ(alone.status, 0) << alone.output;
  // Run alone, the file must be recognised as a timeline and noted as the same step, with the same
  // name and rate.
  EXPECT_NE(alone.output.find(R"({"step":"timeline","file":"flight.json","rate":4})"), std::string::npos) << alone.output;
}

} // namespace
