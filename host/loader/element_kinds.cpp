#include "element_kinds.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrin {

namespace {

constexpr auto kRows = std::apply([](const auto&... kinds) { return std::array{kinds.row...}; }, kElementKinds);

} // namespace

const ElementKind* element_kind(UINT32 element_type) {
  for (const ElementKind& kind : kRows)
    if (kind.type == element_type) return &kind;
  return nullptr;
}

const char* element_kind_name(UINT32 element_type) {
  const ElementKind* kind = element_kind(element_type);
  return kind ? kind->name : "unknown";
}

std::optional<int> icon_picture(const ELEMENT_ICON& icon, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double index = std::floor(value);
  if (index < 0 || index >= icon.icon_count) return std::nullopt;
  // A resource id near the top of its range plus the index may pass it: no picture has such an id.
  const std::int64_t picture = std::int64_t{icon.header.resource_id} + static_cast<std::int64_t>(index);
  if (picture > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(picture);
}

} // namespace kestrin
