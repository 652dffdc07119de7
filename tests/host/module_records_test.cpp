// A module's records checked against its image: small gauges built in a
// buffer that stands for the module's memory, each with one list that runs
// off its end, are refused naming the module and the element; every module
// of the module list passes.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "loader/gauge_module.h"
#include "loader/record_check.h"
#include "panel/module_manifest.h"
#include "panel/panel.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;

// Records placed one after another; the image is what has been placed.
class FakeImage {
public:
  // Rounds the offset up to the alignment of T before placing, so with 10 bytes used a type
  // aligned to 8 starts at 16. The records are value-initialized, so pointers start null and
  // counts start at zero until a test sets them. The caller keeps the total within the 8192 bytes.
  template <class T> T* place(std::size_t count = 1) {
    used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    T* p = new (bytes_ + used_) T[count]{};
    used_ += sizeof(T) * count;
    return p;
  }
  // The range ends at the last byte placed so far, so it has to be taken after a case has placed
  // all its records.
  ModuleImage image() const {
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes_);
    return ModuleImage({{begin, begin + used_}});
  }

private:
  // Offsets are aligned relative to the start of the buffer, so the buffer itself needs an
  // alignment at least as strict as that of any record placed in it.
  alignas(16) unsigned char bytes_[8192] = {};
  std::size_t used_ = 0;
};

// A gauge of a static root with a needle child; hooks break one thing, placed last.
struct TestGauge {
  // Declared first because the initializers below place their records in it, and members are
  // initialized in declaration order. The pointers lead into this object's own buffer, so a copy
  // would still point into the original.
  FakeImage memory;
  GAUGEHDR* gauge = memory.place<GAUGEHDR>();
  char* name = std::strcpy(memory.place<char>(8), "TEST");
  ELEMENT_HEADER** list = memory.place<ELEMENT_HEADER*>();
  ELEMENT_STATIC_IMAGE* root = memory.place<ELEMENT_STATIC_IMAGE>();
  ELEMENT_NEEDLE* needle = memory.place<ELEMENT_NEEDLE>();

  TestGauge() {
    gauge->gauge_name = name;
    gauge->elements_list = list;
    list[0] = &root->header;
    root->header.element_type = ELEMENT_TYPE_STATIC_IMAGE;
    needle->header.element_type = ELEMENT_TYPE_NEEDLE;
  }
  // Two slots leave the second null, which ends the list. With one slot the list stops exactly
  // where the image ends, provided nothing is placed after it.
  void children(bool terminated) {
    ELEMENT_HEADER** kids = memory.place<ELEMENT_HEADER*>(terminated ? 2 : 1);
    kids[0] = &needle->header;
    root->header.next_element = kids;
  }
  // An empty string means the records passed. An exception other than LoadError is not caught here
  // and fails the test.
  std::string error() {
    try {
      check_gauge_records(*gauge, memory.image(), "test_module");
    } catch (const LoadError& e) {
      return e.what();
    }
    return "";
  }
};

TEST(ModuleRecords, ListsThatRunOffTheImageAreRefusedNamingTheElement) {
  struct Case {
    const char* name;
    void (*build)(TestGauge&);
    const char* error;
  };
  const Case cases[] = {
      {"well formed", [](TestGauge& t) { t.children(true); }, ""},
      {"a child list with no null", [](TestGauge& t) { t.children(false); },
       "test_module: element 1 (static_image): its child list has no terminating null before the end of the module's image"},
      {"a mouse list with no end marker",
       [](TestGauge& t) {
         t.children(true);
         MOUSERECT* rects = t.memory.place<MOUSERECT>(2);
         // Both records are children, so a walk over the list finds no end marker at 0 or 1 and
         // reaches the image's end at rectangle 2, the number in the message.
         rects[0].rect_type = rects[1].rect_type = MOUSE_RECT_CHILD;
         t.gauge->mouse_rect = rects;
       },
       "test_module: mouse rectangle 2: the list has no end marker before the end of the module's image"},
      {"a needle table shorter than its count",
       [](TestGauge& t) {
         t.children(true);
         t.needle->nonlinearity = t.memory.place<NONLINEARITY>(2);
         // Only 2 of the 10 rows were placed, and they are the last thing in the image.
         t.needle->nonlinearity_count = 10;
       },
       "test_module: element 2 (needle): its nonlinearity table of 10 rows runs past the end of the module's image"},
      {"a child outside the image",
       [](TestGauge& t) {
         // Static storage lies outside the gauge's buffer. The list itself is inside and ends in a
         // null, so the child's address is the one thing wrong.
         static ELEMENT_STATIC_IMAGE elsewhere{};
         ELEMENT_HEADER** kids = t.memory.place<ELEMENT_HEADER*>(2);
         kids[0] = &elsewhere.header;
         t.root->header.next_element = kids;
       },
       "test_module: element 2: its record (listed by element 1) lies outside the module's image"},
      {"a name with no end",
       [](TestGauge& t) {
         t.children(true);
         char* name = t.memory.place<char>(4);
         // Copies four letters without a terminator, filling the last bytes of the image.
         std::memcpy(name, "ABCD", 4);
         t.gauge->gauge_name = name;
       },
       "test_module: the gauge name has no end inside the module's image"},
  };
  for (const Case& c : cases) {
    // A new gauge for each case, so that one case's damage does not reach the next.
    auto t = std::make_unique<TestGauge>();
    c.build(*t);
    EXPECT_EQ(t->error(), c.error) << c.name;
  }
}

TEST(ModuleRecords, EveryModuleOfTheListLiesInsideItsImage) {
  for (const ModuleRow& row : module_manifest()) {
    const std::string name(row.name);
    EXPECT_NO_THROW(GaugeModule::load(kestrin::testing::module_file(name), panel_service_table())) << name;
  }
}

} // namespace
