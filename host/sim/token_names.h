// Readable names for the host variable tokens the gauges read and for the key
// events they send, as the workbench's command line, trace and inspection use
// them. Every token a module reads has a name here, and every key event one
// sends: a test holds each row of the module list (modules.cmake) to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gauge_records.h"

namespace kestrin {

// How a token's value moves between two moments of a recorded flight:
// a quantity glides from one value to the next, a switch or a flag (on or
// off) holds its value until the next moment names it.
enum class TokenKind { glides, holds };

struct TokenName {
  UINT32 token;
  std::string_view name;
  TokenKind kind;
  std::string_view meaning; // for people: the help lists it, nothing decides on it
};

const std::vector<TokenName>& token_names();

// The table entry of a token, or null.
const TokenName* find_token_name(UINT32 token);

// A name from the table or a token number; nullopt for anything else.
std::optional<UINT32> parse_token(std::string_view name_or_number);

// The readable name of a token, or its number.
std::string token_label(UINT32 token);

// Whether the token is a switch or a flag that holds between moments; a token
// the table does not name glides.
bool token_holds(UINT32 token);

struct KeyEventName {
  UINT32 event;
  std::string_view name;
  std::string_view meaning;
};

const std::vector<KeyEventName>& key_event_names();

// The name of a key event; empty for an event no gauge of ours sends.
std::string_view key_event_name(UINT32 event);

} // namespace kestrin
