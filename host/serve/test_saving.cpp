/*
 * Writes a recording out as a test folder, then has a child process fill in its expectations while
 * the caller carries on. The constructor does its work in a fixed order, name, folder, files,
 * child, and throws at the first step that fails; files already written stay, so the same name is
 * then refused as taken. The owner calls poll() until it returns an event, then drops the object,
 * whose destructor removes the child's output file.
 */
#include "test_saving.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "files/output_file.h"
#include "loader/module_copies.h"
#include "request.h"

namespace kestrin::serve {

namespace fs = std::filesystem;

namespace {

// A module named by its file rather than by name in the gauges folder.
bool names_a_file(const std::string& module) {
  // "Fuel" is a name; "Fuel.dll" and "mine/Fuel" are files.
  return module.find('/') != std::string::npos || module.find('\\') != std::string::npos || fs::path(module).has_extension();
}

// The panel as serve has it, so the test builds the same one wherever it runs.
Json scenario_of(const TestPlace& place, const fs::path& folder) {
  Json scenario = Json::object();
  // Listed gauges win over a panel file; with neither, no key is written and the test gets the
  // built-in panel.
  if (!place.gauges.empty()) {
    Json gauges = Json::array();
    // A relative file would resolve differently from another directory, so it is made absolute; a
    // bare name stays as it is.
    for (const std::string& g : place.gauges) gauges.push_back(names_a_file(g) ? fs::absolute(g).generic_string() : g);
    scenario["gauges"] = gauges;
  } else if (place.panel) {
    // Beside the test where it can be reached from it, so the two move together.
    const fs::path cfg = fs::absolute(*place.panel).lexically_normal();
    // /work/panel.cfg seen from /work/tests/a is "../../panel.cfg". The result is empty where no
    // relative path exists, as between two drives, and the absolute path is used then.
    const fs::path relative = cfg.lexically_relative(fs::absolute(folder).lexically_normal());
    scenario["panel"] = (relative.empty() ? cfg : relative).generic_string();
  }
  scenario["timeline"] = "flight.timeline.json";
  scenario["script"] = Json::array({Json{{"expect_picture", "end"}}});
  return scenario;
}

// What the child printed, a line each, the last lines where it said much.
Json lines_of(const fs::path& file) {
  // A file that cannot be opened reads as empty text and gives an empty array.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cut is by bytes, so the first line kept may be the tail of a longer one.
  if (text.size() > 16384) text = text.substr(text.size() - 16384);
  Json lines = Json::array();
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    // A last line without a newline is kept, and a final newline adds no empty line: "a\nb" and
    // "a\nb\n" both give two.
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

} // namespace

bool is_test_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  // The name becomes a folder name, so separators and dots are refused. The cast is needed because
  // isalnum is undefined for negative char values.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

TestSaving::TestSaving(const TestPlace& place, const std::string& name, const Timeline& recording)
    : name_(name), started_(std::chrono::steady_clock::now()) {
  if (!is_test_name(name)) throw RequestError(400, "a test's name is 1 to 64 letters, digits, '_' and '-'");
  std::error_code ec;
  if (!fs::is_directory(place.folder, ec))
    throw RequestError(500, "the folder for tests, " + place.folder.string() + ", is not there");
  folder_ = place.folder / name;
  // Made anew or refused: a name already there, a file or a link among them, is never written into.
  if (!fs::create_directory(folder_, ec)) {
    if (ec) throw RequestError(500, "cannot make " + folder_.string() + ": " + ec.message());
    throw RequestError(409, "a test '" + name + "' is already in " + place.folder.string() + ": give another name");
  }
  try {
    write_output_file(folder_ / "flight.timeline.json", timeline_json(recording));
    write_output_file(folder_ / "scenario.json", scenario_of(place, folder_).dump(1) + "\n");
    write_output_file(folder_ / "settings.json", R"({"trace": ["key_events", "sounds", "named", "texts", "clicks"]})"
                                                 "\n");
  } catch (const std::runtime_error& e) {
    throw RequestError(500, e.what());
  }
  command_ = "kestrin-panel test " + folder_.generic_string();
  // The command shown names the gauges folder only if the user did; the child below is always
  // given it.
  if (place.gauges_dir_given) command_ += " --gauges " + place.gauges_dir.generic_string();
  output_ = module_copy_name("test_saving.txt");
  try {
    child_ = std::make_unique<ChildWorkbench>(place.program,
                                              std::vector<std::string>{"test", "--accept", fs::absolute(folder_).string(),
                                                                       "--gauges", fs::absolute(place.gauges_dir).string()},
                                              output_, output_);
  } catch (const std::runtime_error& e) {
    throw RequestError(500, std::string(e.what()) + ": " + folder_.string() + " holds the test without its expectations");
  }
}

TestSaving::~TestSaving() {
  // The child goes before the file that was given to it for its output.
  child_.reset();
  remove_module_copy(output_);
}

std::optional<Json> TestSaving::poll() {
  auto end = child_->poll();
  // Past the limit the child is ended and asked again at once; if it has still not finished, the
  // next poll() repeats this.
  if (!end && std::chrono::steady_clock::now() - started_ > std::chrono::seconds(kTestSavingSeconds)) {
    child_->end();
    end = child_->poll();
  }
  if (!end) return std::nullopt;
  Json said = {{"name", name_},
               {"folder", fs::absolute(folder_).generic_string()},
               {"command", command_},
               {"output", lines_of(output_)}};
  // Only a normal exit with code 0 counts as saved; any other end is reported with its reason.
  if (end->exited && end->code == 0) return Json{{"test_saved", said}};
  said["why"] = "kestrin-panel test --accept " + end->why() + "; " + folder_.generic_string() +
                " is left as it is, without all its expectations";
  return Json{{"test_not_saved", said}};
}

} // namespace kestrin::serve
