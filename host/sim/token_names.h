// Readable names for the host variable tokens the gauges read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gauge_records.h"

namespace kestrin {

struct TokenName {
  UINT32 token;
  std::string_view name;
  std::string_view meaning;
};

const std::vector<TokenName>& token_names();

// A name from the table or a token number; nullopt for anything else.
std::optional<UINT32> parse_token(std::string_view name_or_number);

// The readable name of a token, or its number.
std::string token_label(UINT32 token);

} // namespace kestrin
