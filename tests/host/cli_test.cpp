// The command line: inspect and trace on the native modules, and clear
// one-line errors for bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

struct CommandResult {
  int status;
  std::string output; // stdout and stderr
};

CommandResult run(const std::string& args) {
  const std::string command = std::string(KESTRIN_BIN_DIR) + "/kestrin-panel " + args + " 2>&1";
  CommandResult r{0, ""};
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string gauges = std::string(" --gauges ") + KESTRIN_TEST_GAUGE_DIR;

TEST(Cli, InspectPrintsTheRecordsAsTables) {
  const CommandResult r = run(std::string("inspect ") + KESTRIN_TEST_GAUGE_DIR + "/beacon_light_switch.so");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line : {"gauge     \"KESTRIN\", header version 800, default_size_mm 100",
                           "  2   icon          4352      0,0        0,0        0x00000083  0         var 368 beacon_lights; "
                           "icon_count 2; switch_type 3; callback yes",
                           "  1   child          0,1,16,38      hand        0     0x20000000  0      yes",
                           "  4353   17 x 42     8"})
    EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\n" << r.output;
}

TEST(Cli, TraceWritesOneLinePerUpdate) {
  const CommandResult r = run("trace --gauge beacon_light_switch" + gauges +
                    " --update 1 --click beacon_light_switch:5,10 --update 2 --set beacon_lights=0");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = r.output.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(r.output.substr(at, next - at));
  ASSERT_EQ(lines.size(), 5u) << "three updates, the one after the last step and the kill";
  EXPECT_NE(lines[0].find(R"("picture":4352)"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("changes":{"beacon_lights":1.0})"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(R"("picture":4353)"), std::string::npos);
  EXPECT_NE(lines[3].find(R"("picture":4352)"), std::string::npos) << "the set after the last update shows";
  EXPECT_EQ(lines[4], R"({"kill":true,"calls":[],"named":{"apu":0}})");
}

TEST(Cli, TraceEndsWithTheKillAndTheNamesUnregisteredThere) {
  const CommandResult r = run("trace --gauge seat_belts_switch" + gauges);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
  EXPECT_EQ(last, R"({"kill":true,"calls":[{"gauge":"gauge00","call":"unregister_var_by_name","name":"seatbelts",)"
                  R"("unregistered":true}],"named":{"apu":0}})" "\n");
}

TEST(Cli, CheckPrintsWindowsGaugesAndWarningsWithoutDrawing) {
  const std::string cfg = std::string(KESTRIN_SOURCE_DIR) + "/tests/fixtures/panels/regional_jet/panel.cfg";
  const CommandResult r = run("check " + cfg + gauges);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const std::string& line : std::vector<std::string>{
           ": 4 windows, 7 of 9 gauges placed, 4 warnings\n",
        "\n[Window00] \"Main Panel\": 800 x 540 pixels, background Main_Panel.BMP; position 7, visible 1, ident MAIN_PANEL, zorder 0\n",
        "\n  Window00/gauge01     Combi!KESTRIN                  405, 96      95 x 95\n",
        "\n  Window00/gauge02     radar_altimeter!RA             600, 100     left out\n",
        "\n[VCockpit01]: 256 x 256 pixels, texture $VC01\n",
        "\n[VIEWS]\n  VIEW_FORWARD_WINDOWS=MAIN_PANEL,OVERHEAD\n",
        "\nwarnings:\n  " + cfg + ":20: Window00/gauge02: no module 'radar_altimeter'"})
    EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\n" << r.output;

  const auto bad = std::filesystem::temp_directory_path() / "kestrin_check_bad.cfg";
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

TEST(Cli, BadInputGetsOneClearLine) {
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"trace --gauge beacon_light_switch" + gauges + " --set airspeeed=250", "unknown variable 'airspeeed'"},
      {"trace --gauge beacon_light_switch" + gauges + " --set airspeed=fast", "airspeed: 'fast' is not a number"},
      {"trace --gauge beacon_light_switch" + gauges + " --named apu=2.5", "a named variable holds a 32-bit whole number"},
      {"trace --gauge no_such_gauge" + gauges, "no_such_gauge.so: no such module file"},
      {"trace --gauge beacon_light_switch" + gauges + " --click 5", "expected --click x,y or gauge:x,y"},
      {"trace --gauge beacon_light_switch" + gauges + " --click wing_light_switch:1,1", "no gauge 'wing_light_switch'"},
      {"trace --gauge beacon_light_switch" + gauges + " --update 0", "--update needs a count of 1 or more"},
      {"trace --scenario /nonexistent.json", "cannot read scenario /nonexistent.json"},
      {"trace --panel /nonexistent.cfg", "cannot read panel /nonexistent.cfg"},
      {"trace --frobnicate", "unknown option --frobnicate"},
      {"inspect", "inspect takes one module"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(r.output.find("terminate"), std::string::npos) << c.args;
  }
}

} // namespace
