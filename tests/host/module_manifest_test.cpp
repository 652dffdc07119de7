// The module list held to the modules and to the workbench: each row's gauge
// name is its module's, the tokens a row lists are the ones its module reads,
// the key events and named variables the module uses are in its row, and
// every token and key event a row lists has a name in the workbench's tables
// (host/sim), so that the command line, the trace and the page can name it,
// and every key event an effect there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "panel/module_manifest.h"
#include "sim/key_effects.h"
#include "sim/token_names.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;
using kestrin::testing::ModuleHarness;

template <class T> std::set<T> set_of(std::span<const T> items) { return {items.begin(), items.end()}; }

// The delayed event gauge's event changes nothing a gauge of ours reads: the
// workbench's model names it and leaves it at that.
constexpr UINT32 kDelayedEvent = 65595;

TEST(ModuleManifest, EveryTokenAndKeyEventOfARowIsKnownToTheWorkbench) {
  for (const ModuleRow& row : module_manifest()) {
    for (UINT32 token : row.tokens)
      EXPECT_NE(find_token_name(token), nullptr) << "modules.cmake: " << row.name << " reads token " << token
                                                 << ", which host/sim/token_names.cpp does not name";
    for (UINT32 event : row.events) {
      EXPECT_FALSE(key_event_name(event).empty()) << "modules.cmake: " << row.name << " sends key event " << event
                                                  << ", which host/sim/token_names.cpp does not name";
      const bool applied = std::any_of(key_effects().begin(), key_effects().end(),
                                       [&](const KeyEffect& effect) { return effect.event == event; });
      EXPECT_TRUE(applied || event == kDelayedEvent) << "modules.cmake: " << row.name << " sends key event " << event
                                                     << ", which host/sim/key_effects.cpp does not apply";
    }
  }
}

// Each module driven as the panel drives it: installed, updated, "apu" set
// to 2 so that a start button arms, every child rectangle clicked, then
// updated again once with its tokens at 0 and once with them all at 60 (a
// running engine's start progress). What it read, sent and registered is
// what its row says.
TEST(ModuleManifest, EachRowIsWhatItsModuleReadsAndSends) {
  for (const ModuleRow& row : module_manifest()) {
    SCOPED_TRACE("modules.cmake: " + std::string(row.name));
    ModuleHarness m{std::string(row.name)};
    EXPECT_EQ(std::string_view(m.gauge().gauge_name), row.gauge) << "the gauge's name";

    m.install();
    m.update();
    m.services.named["apu"] = 2;
    const MOUSERECT* rects = m.gauge().mouse_rect;
    for (int i = 0; rects != nullptr && rects[i].rect_type != MOUSE_RECT_EOL; ++i)
      if (rects[i].rect_type == MOUSE_RECT_CHILD) m.click_rect(i);
    m.update();
    for (UINT32 token : row.tokens) m.services.tokens[token] = 60.0;
    m.update();

    std::set<UINT32> read, sent;
    std::set<std::string_view> named;
    for (const auto& call : m.services.calls) {
      if (call.name == "lookup_var" && call.token != 0) read.insert(call.token);
      if (call.name == "trigger_key_event") sent.insert(call.event);
      if (call.name == "register_var_by_name" || call.name == "initialize_var_by_name") named.insert(call.text);
    }
    for (ELEMENT_HEADER* e : m.chain())
      for (UINT32 token : kestrin::testing::element_tokens(e))
        if (token != 0) read.insert(token);

    EXPECT_EQ(read, set_of(row.tokens)) << "the tokens it reads (TOKENS)";
    for (UINT32 event : sent)
      EXPECT_TRUE(set_of(row.events).count(event)) << "it sends key event " << event << " (EVENTS)";
    std::set<std::string_view> listed(row.named.begin(), row.named.end());
    EXPECT_EQ(named, listed) << "the named variables it registers or binds (NAMED)";
  }
}

} // namespace
