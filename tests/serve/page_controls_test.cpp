// The live page's flight controls (the groups at the head of
// host/serve/page/page.js) cover what the modules read: every token a row of
// the module list names has a control in one of the page's groups, but the
// few the page leaves to the workbench and to scenarios.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "panel/module_manifest.h"
#include "sim/token_names.h"

namespace {

using namespace kestrin;

// The variable names the page's groups hold.
std::set<std::string> page_controls() {
  std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/host/serve/page/page.js");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  const auto begin = page.find("const GROUPS = [");
  const auto end = page.find("\n];", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string groups = page.substr(begin, end - begin);
  std::set<std::string> names;
  const std::regex control(R"re(\["([a-z][a-z0-9_]*)",)re"); // group titles start with a capital
  for (auto it = std::sregex_iterator(groups.begin(), groups.end(), control); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// clang-format off
const std::set<std::string_view> kLeftOff = {
    "tick_counter",                                                          // the workbench advances it, one per update
    "pfd_unread_2", "pfd_unread_104", "pfd_unread_112", "pfd_unread_556",
    "pfd_unread_829",                                                        // refreshed by the display, read by nothing
    "delayed_event_flag", "delayed_event_level_a", "delayed_event_level_b", // the delayed event's conditions: scenarios set them
};
// clang-format on

TEST(PageControls, EveryTokenAModuleReadsHasAControl) {
  const std::set<std::string> controls = page_controls();
  ASSERT_FALSE(controls.empty()) << "no groups found in host/serve/page/page.js";
  for (const ModuleRow& row : module_manifest())
    for (UINT32 token : row.tokens) {
      const TokenName* name = find_token_name(token);
      if (name == nullptr || kLeftOff.count(name->name)) continue;
      EXPECT_TRUE(controls.count(std::string(name->name)))
          << row.name << " reads " << name->name << " (token " << token
          << "), which has no control in the groups of host/serve/page/page.js";
    }
}

} // namespace
