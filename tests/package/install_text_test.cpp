// The installation notes a pilot reads first (package/INSTALL.txt): the list
// of gauges at their head names every module the package holds, as its file
// is called.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "panel/module_manifest.h"

namespace {

std::string gauge_list() {
  std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/package/INSTALL.txt");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.substr(0, all.find("What is in this package"));
}

TEST(InstallText, ItsListNamesEveryModule) {
  const std::string list = gauge_list();
  ASSERT_FALSE(list.empty()) << "no package/INSTALL.txt";
  for (const kestrin::ModuleRow& row : kestrin::module_manifest()) {
    const std::regex word("(^|[^a-z0-9_])" + std::string(row.name) + "([^a-z0-9_]|$)");
    EXPECT_TRUE(std::regex_search(list, word))
        << "the list of gauges at the head of package/INSTALL.txt does not name " << row.name;
  }
}

} // namespace
