// The walks here are the panel's own (drawing order: each element, then its
// children), each step checked against the image before it is taken.
#include "record_check.h"

#include <set>

#include "gauge_module.h"

namespace kestrin {

namespace {

// Caps on each walk, so that a list without its end marker becomes a fault even when the memory
// after it still lies in the image.
constexpr std::size_t kMaxElements = 4096;
constexpr int kMaxMouseRects = 256;
constexpr std::size_t kMaxNameLength = 256;

struct ChainCheck;

// What each kind points at beyond its own record, checked once the record is.
struct BeyondTheRecord {
  // Refers back to the check in progress, so that a fault found behind a record joins the same
  // list under the same element number.
  ChainCheck& chain;
  std::size_t number;
  void operator()(const ELEMENT_STATIC_IMAGE*) const {}
  void operator()(const ELEMENT_NEEDLE* n) const;
  void operator()(const ELEMENT_STRING*) const {} // its text buffer is the host's
  void operator()(const ELEMENT_SLIDER*) const {}
  void operator()(const ELEMENT_ICON*) const {}
  void operator()(const ELEMENT_MOVING_IMAGE*) const {}
  void operator()(const ELEMENT_SPRITE*) const {}
  void operator()(UnknownElement) const {}
};

struct ChainCheck {
  const ModuleImage& image;
  std::vector<RecordFault>& faults;
  // Elements already met. One that is listed twice, or that lists its own ancestor, is visited
  // once, which is what makes the recursion end.
  std::set<const ELEMENT_HEADER*> seen;
  std::size_t count = 0;
  bool given_up = false; // past the cap: nothing more is walked

  // Pass a null e when the record cannot be read: naming the kind means reading element_type from
  // it.
  void fail(std::size_t number, const ELEMENT_HEADER* e, const std::string& what) {
    std::string record = "element " + std::to_string(number);
    if (e != nullptr) record += std::string(" (") + element_kind_name(e->element_type) + ")";
    faults.push_back({record, what});
  }

  // Visits an element and then its children, numbering from 1 in that order. The tests come in a
  // fixed sequence: the header must lie in the image before its kind is read, and the whole record
  // before element_view or the child list is used. A parent of 0 means the gauge's own list.
  void visit(ELEMENT_HEADER* e, std::size_t parent) {
    if (given_up || e == nullptr || !seen.insert(e).second) return; // loops are the loader's own check
    const std::size_t number = ++count;
    if (number > kMaxElements) {
      fail(number, nullptr, "the chain runs past " + std::to_string(kMaxElements) + " elements");
      given_up = true;
      return;
    }
    // A record that cannot be read is passed over with its children; the elements beside it are still walked.
    if (!image.holds(e))
      return fail(number, nullptr,
                  "its record (listed by element " + std::to_string(parent) + ") lies outside the module's image");
    const ElementKind* kind = element_kind(e->element_type);
    // The record's size depends on its kind, known only once the header has been read, so this
    // second test covers the rest. An unknown kind is held to the header alone.
    if (!image.holds_bytes(e, kind ? kind->record_size : sizeof(ELEMENT_HEADER)))
      return fail(number, e, "its record runs past the end of the module's image");
    std::visit(BeyondTheRecord{*this, number}, element_view(e));
    if (e->next_element == nullptr) return;
    // Each slot is tested before it is read. The null is looked for before the cap, so 4096
    // children with the null in slot 4096 pass, while a child in that slot is a fault.
    for (std::size_t k = 0;; ++k) {
      ELEMENT_HEADER* const* slot = e->next_element + k;
      if (!image.holds(slot))
        return fail(number, e, "its child list has no terminating null before the end of the module's image");
      if (*slot == nullptr) break;
      if (k >= kMaxElements)
        return fail(number, e,
                    "its child list has no terminating null within " + std::to_string(kMaxElements) + " children");
      visit(*slot, number);
    }
  }
};

void BeyondTheRecord::operator()(const ELEMENT_NEEDLE* n) const {
  // The test covers at most kMaxNonlinearityRows rows, while the message gives the count as the
  // record states it.
  const UINT32 rows = std::min(n->nonlinearity_count, kMaxNonlinearityRows);
  if (n->nonlinearity != nullptr && !chain.image.holds(n->nonlinearity, rows))
    chain.fail(number, &n->header,
               "its nonlinearity table of " + std::to_string(n->nonlinearity_count) +
                   " rows runs past the end of the module's image");
}

} // namespace

std::vector<RecordFault> gauge_record_faults(const GAUGEHDR& gauge, const ModuleImage& image) {
  std::vector<RecordFault> faults;
  if (!image.holds(&gauge)) return {{"", "the gauge header lies outside the module's image"}};
  if (gauge.gauge_name != nullptr) {
    std::size_t name_length = 0;
    // The image is asked about each character before that character is read, so the order of these
    // conditions matters.
    while (name_length < kMaxNameLength && image.holds(gauge.gauge_name + name_length) && gauge.gauge_name[name_length] != 0)
      ++name_length;
    // The loop stops at the null, at the image's edge or at the cap, and the last two are faults.
    // A name of 255 characters and its null passes; one of 256 reaches the cap.
    if (!image.holds(gauge.gauge_name + name_length) || name_length == kMaxNameLength)
      faults.push_back({"", "the gauge name has no end inside the module's image"});
  }
  if (gauge.elements_list != nullptr) {
    if (!image.holds(gauge.elements_list)) {
      faults.push_back({"", "the element list lies outside the module's image"});
    } else {
      ChainCheck chain{image, faults, {}, 0};
      // The walk starts at the list's first entry, which becomes element 1. If that entry is null,
      // visit returns at once and no fault is added.
      chain.visit(gauge.elements_list[0], 0);
    }
  }
  if (gauge.mouse_rect != nullptr) {
    for (int i = 0;; ++i) {
      if (!image.holds(gauge.mouse_rect + i)) {
        faults.push_back(
            {"mouse rectangle " + std::to_string(i), "the list has no end marker before the end of the module's image"});
        break;
      }
      // The marker is looked for before the cap: 255 rectangles with the marker at index 255 pass,
      // and a 256th rectangle there is a fault.
      if (gauge.mouse_rect[i].rect_type == MOUSE_RECT_EOL) break;
      if (i + 1 >= kMaxMouseRects) {
        faults.push_back(
            {"", "the mouse rectangle list has no end marker within " + std::to_string(kMaxMouseRects) + " rectangles"});
        break;
      }
    }
  }
  return faults;
}

// The end record counts towards the cap, so the longest list accepted has 63 records, with its end
// at index 63.
std::optional<int> failure_list_length(const ELEMENT_HEADER& e, const ModuleImage& image) {
  for (int n = 0; n < kMaxFailureRecords; ++n) {
    const FAILURE_RECORD* r = e.failure_systems + n;
    if (!image.holds(r)) return std::nullopt;
    if (r->failure_key == 0) return n; // the end record
  }
  return std::nullopt;
}

void check_gauge_records(const GAUGEHDR& gauge, const ModuleImage& image, const std::string& module) {
  // The whole walk is made even though only its first fault is thrown; the others are for callers
  // of gauge_record_faults.
  const std::vector<RecordFault> faults = gauge_record_faults(gauge, image);
  if (!faults.empty()) throw LoadError(faults.front().line(module));
}

} // namespace kestrin
