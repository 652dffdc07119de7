// kestrin-panel trial-load LIST RESULTS: the live panel's trial of the
// modules it is about to load (loader/trial_load.h), run in a child
// workbench. LIST names, for each module, the copy to load and the author's
// file it is of (its name and resource script are that file's), each name
// ended by a NUL. Each module is loaded in turn (ModuleInit called) and one
// line written to RESULTS as soon as it is done: "loaded", or "refused " and
// the line every verb prints; then those loaded are unloaded in the same
// order (ModuleDeinit called), an "unloaded" line after each. A crash ends
// the child with its one line on standard error, before that module's line.
// Not shown in the help: only the workbench runs it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "loader/gauge_module.h"
#include "loader/service_table.h"
#include "verbs.h"

namespace kestrin {

namespace {

struct TrialLoadVerb {
  std::filesystem::path list, results;

  void run() {
    std::ifstream in(list, std::ios::binary);
    if (!in) throw std::runtime_error("trial-load: cannot read " + list.string());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::filesystem::path> names;
    for (std::size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
      names.emplace_back(
          std::u8string(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end)));
    if (names.size() % 2 != 0) throw std::runtime_error("trial-load: " + list.string() + " is cut short");
    std::FILE* out = std::fopen(results.string().c_str(), "wb");
    if (!out) throw std::runtime_error("trial-load: cannot write " + results.string());
    // Written through at once: a crash in the next module must not take this line with it.
    const auto say = [out](const std::string& line) {
      std::fprintf(out, "%s\n", line.c_str());
      std::fflush(out);
    };
    // Kept loaded until all are tried, as the panel keeps them: loading and
    // unloading each in turn costs the Windows workbench several times as much.
    std::vector<std::unique_ptr<GaugeModule>> loaded;
    for (std::size_t i = 0; i < names.size(); i += 2) {
      std::string result = "loaded";
      try {
        ModuleFile file = read_module_file(names[i]);
        file.path = names[i + 1];
        loaded.push_back(GaugeModule::load(file, panel_service_table()));
      } catch (const LoadError& e) {
        result = std::string("refused ") + e.what();
        for (char& c : result)
          if (c == '\n' || c == '\r') c = ' ';
      }
      say(result);
    }
    for (auto& module : loaded) {
      module.reset();
      say("unloaded");
    }
    std::fclose(out);
  }
};

} // namespace

void add_trial_load_verb(CLI::App& app) {
  auto t = std::make_shared<TrialLoadVerb>();
  CLI::App* verb = app.add_subcommand(
      "trial-load", "Load modules once each and unload them (the live panel's trial of the modules it is to load).");
  verb->group("");
  verb->add_option("LIST", t->list, "the copies to load and the module files they are from")->required();
  verb->add_option("RESULTS", t->results, "where each module's result is written")->required();
  verb->callback([t] { t->run(); });
}

} // namespace kestrin
