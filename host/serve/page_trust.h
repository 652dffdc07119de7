// Who may drive the live panel: only the author's own page, or a script of
// theirs. A request must name the address served in its Host field, so a
// foreign name that a resolver points at this machine is turned away. A
// browser says which page sent a request (Origin) and on whose behalf
// (Sec-Fetch-Site): a change must come from the page's own origin with a JSON
// body, which a browser will not send to another origin without asking
// first, and this server never permits; another site's page may not even
// show the panel's pictures. Beyond loopback a client must also show the
// token printed with this run's address, in the URL or in the cookie the
// page keeps from its first load.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request.h"

namespace kestrin::serve {

struct PageTrust {
  std::vector<std::string> hosts; // Host values taken, lower case: "127.0.0.1:8018", "localhost:8018", ...
  unsigned short port = 0;
  std::string token; // empty: none asked
  std::string cookie_name() const { return "kestrin_token_" + std::to_string(port); }
};

// The Host values of the loopback names and of the address served (its IPv6 form in brackets).
PageTrust page_trust(const std::string& address, unsigned short port, std::string token);

// What the trust check found: the reason for a 403, or whether the request
// showed the token in its URL (the answer then sets the page's cookie).
struct TrustVerdict {
  std::optional<std::string> refusal;
  bool token_from_url = false;
};

// Throws RequestError (400) for a target that is not a plain path.
TrustVerdict check_trust(const RequestHead& head, const PageTrust& trust);

// The cookie that keeps the token for the page: sent back only to this server, never to script.
std::string token_cookie(const PageTrust& trust);

// 32 hex digits from the system's random source.
std::string new_token();

// Compares in a time that depends on the expected token's length only.
bool same_token(std::string_view given, std::string_view expected);

} // namespace kestrin::serve
