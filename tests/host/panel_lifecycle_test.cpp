// The workbench's own panel drives real modules through the simulator's life
// order: install with pre-install (2) then pre-initialize (4); each update
// pre-update (6), the elements' records refreshed and callbacks called, then
// pre-draw (10) and the stage routines; the kill with pre-kill (12). Each row
// runs one module on a fresh copy and checks what that order leaves where a
// gauge can see it: the calls it made, its text, its values, its pictures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "support/fresh_gauges.h"

namespace {

using namespace kestrin;
using kestrin::testing::FreshGauges;

// The calls of a record whose name starts with prefix, in order.
std::vector<std::string> calls_named(const UpdateRecord& record, const std::string& prefix = "") {
  std::vector<std::string> names;
  for (const ServiceCall& c : record.calls) {
    const std::string name(c.name());
    if (name.rfind(prefix, 0) != 0) continue;
    std::string named; // the named variable the call is about
    if (auto* r = std::get_if<RegisterCall>(&c.what)) named = " " + r->name;
    if (auto* i = std::get_if<InitializeCall>(&c.what)) named = " " + i->name;
    if (auto* u = std::get_if<UnregisterCall>(&c.what)) named = " " + u->name;
    names.push_back(name + named);
  }
  return names;
}

const ElementState& state(Panel& panel, int element) {
  return panel.gauges().front()->states.at(static_cast<std::size_t>(element - 1));
}

struct Case {
  const char* what;
  const char* module;
  std::function<void(Panel&, Sim&, const UpdateRecord& installed)> check;
};

const Case kCases[] = {
    {"pre-install, then pre-initialize, at install", "apu_gauge",
     [](Panel&, Sim&, const UpdateRecord& installed) {
       EXPECT_EQ(calls_named(installed), (std::vector<std::string>{"register_var_by_name apu", "initialize_var_by_name apu"}));
     }},
    {"the cabin sign registers its name at pre-install and takes it away at pre-kill", "seat_belts_switch",
     [](Panel& panel, Sim& sim, const UpdateRecord&) {
       ASSERT_NE(sim.find_named("seatbelts"), nullptr);
       EXPECT_EQ(sim.find_named("seatbelts")->owner, "seat_belts_switch");
       panel.update();
       panel.take_record();
       panel.kill();
       EXPECT_EQ(calls_named(panel.take_record()), (std::vector<std::string>{"unregister_var_by_name seatbelts"}));
       EXPECT_EQ(sim.find_named("seatbelts"), nullptr) << "gone at the kill, before the module is unloaded";
     }},
    {"the element callbacks run after pre-update and before the first pre-draw", "frame_probe",
     [](Panel& panel, Sim&, const UpdateRecord&) {
       panel.update();
       EXPECT_EQ(state(panel, 2).text, "install 1 initialize 1 update 1 reset 0 kill 0");
       panel.update();
       EXPECT_EQ(state(panel, 2).text, "install 1 initialize 1 update 2 reset 1 kill 0");
     }},
    {"an axis whose record has no token shows 0", "standby_compass",
     [](Panel& panel, Sim& sim, const UpdateRecord&) {
       sim.set_token(83, 123); // the compass heading on the angle axis; x and y have token 0
       panel.update();
       const ElementState& card = state(panel, 2);
       ASSERT_EQ(card.axes, 3);
       EXPECT_EQ(card.values[0], 0.0);
       EXPECT_EQ(card.values[1], 0.0);
       EXPECT_EQ(card.values[2], 123.0);
     }},
    {"the stage routines: query, install, initialize at install; update, generate, plot each update; kill", "delayed_event",
     [](Panel& panel, Sim&, const UpdateRecord& installed) {
       EXPECT_EQ(calls_named(installed, "element_list"),
                 (std::vector<std::string>{"element_list_query", "element_list_install", "element_list_initialize"}));
       for (int u = 0; u < 2; ++u) {
         panel.update();
         EXPECT_EQ(calls_named(panel.take_record(), "element_list"),
                   (std::vector<std::string>{"element_list_update", "element_list_generate", "element_list_plot"}));
       }
       panel.kill();
       EXPECT_EQ(calls_named(panel.take_record(), "element_list"), (std::vector<std::string>{"element_list_kill"}));
     }},
    {"an icon value past its icon count selects no picture", "beacon_light_switch",
     [](Panel& panel, Sim& sim, const UpdateRecord&) {
       sim.set_token(368, 2); // the lever's two pictures are 0 and 1
       panel.update();
       const UpdateRecord r = panel.take_record();
       ASSERT_EQ(r.problems.size(), 1u);
       EXPECT_NE(r.problems[0].find("icon value 2 selects no picture of 2"), std::string::npos) << r.problems[0];
       EXPECT_FALSE(icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(state(panel, 2).element), 2).has_value());
     }},
};

TEST(PanelLifecycle, ServicesCallbacksAndRoutinesRunInTheSimulatorsOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.what);
    FreshGauges gauges{{c.module}};
    Sim sim;
    Panel panel(sim, gauges.dir());
    panel.add_gauges_in_a_row({c.module});
    const UpdateRecord installed = panel.take_record();
    c.check(panel, sim, installed);
  }
}

} // namespace
