/*
 * Judges a request by its head alone, in a fixed order: host, token, requesting site, then origin
 * and content type for changes. The first check that fails writes its refusal and ends the
 * judgement, so later checks may rely on earlier ones. page_trust() prepares the accepted hosts
 * once, in the lower-case form that check_trust() compares against.
 */
#include "page_trust.h"

#include <algorithm>
#include <random>

namespace kestrin::serve {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which bytes above 127 would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A GET or HEAD only reads; everything else would change the panel.
bool changes_state(const std::string& method) { return method != "GET" && method != "HEAD"; }

// Returns the first cookie of that name, even if a later one has another value. Pairs without "="
// are skipped, and only the first "=" splits, so "a=b=c" gives "b=c" for a.
std::optional<std::string> cookie_value(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    const auto semicolon = cookies.find(';');
    const std::string_view pair = trimmed(cookies.substr(0, semicolon));
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == name)
      return std::string(trimmed(pair.substr(eq + 1)));
    if (semicolon == std::string_view::npos) break;
    cookies.remove_prefix(semicolon + 1);
  }
  return std::nullopt;
}

} // namespace

PageTrust page_trust(const std::string& address, unsigned short port, std::string token) {
  PageTrust trust;
  trust.port = port;
  trust.token = std::move(token);
  // A colon marks an IPv6 address, which needs brackets so that its own colons stay apart from the
  // port's: "::1" on 8018 becomes "[::1]:8018".
  const std::string shown = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), shown}) {
    const std::string host = lower(name) + ":" + std::to_string(port);
    if (std::find(trust.hosts.begin(), trust.hosts.end(), host) == trust.hosts.end()) trust.hosts.push_back(host);
  }
  return trust;
}

TrustVerdict check_trust(const RequestHead& head, const PageTrust& trust) {
  TrustVerdict verdict;
  const std::string host = lower(trimmed(head.host));
  // The local address the request arrived at is accepted as well, since it need not be among the
  // names listed at the start.
  std::string reached = lower(head.local_address);
  reached.append(1, ':').append(std::to_string(trust.port));
  const bool known_host = std::find(trust.hosts.begin(), trust.hosts.end(), host) != trust.hosts.end() ||
                          (!head.local_address.empty() && host == reached);
  if (!head.has_host || !known_host) {
    verdict.refusal = "this server answers only requests for the address it serves (" + trust.hosts.front() + ")";
    return verdict;
  }
  if (!trust.token.empty()) {
    // The target is parsed here only when a token is asked for, so only then can a malformed one
    // throw from this check.
    const Target target = parse_target(head.target);
    const auto in_url = target.query.find("token");
    const auto in_cookie = cookie_value(head.cookie, trust.cookie_name());
    // This may stay true in a verdict that a later check refuses, so a caller has to look at
    // refusal first.
    verdict.token_from_url = in_url != target.query.end() && same_token(in_url->second, trust.token);
    if (!verdict.token_from_url && !(in_cookie && same_token(*in_cookie, trust.token))) {
      verdict.refusal = "this server asks for the token in the address its serving line printed";
      return verdict;
    }
  }
  // Another site's page may open the page itself, and nothing else: not its pictures, not its state.
  const std::string site = lower(head.fetch_site);
  if ((site == "cross-site" || site == "same-site") &&
      !(!changes_state(head.method) && lower(head.fetch_mode) == "navigate" && lower(head.fetch_dest) == "document")) {
    verdict.refusal = "a page of another site may not use this server";
    return verdict;
  }
  if (changes_state(head.method)) {
    // No Origin: a client that is not a browser (curl, a script). "null" is a sandboxed or opaque page.
    if (head.has_origin && lower(trimmed(head.origin)) != "http://" + host) {
      verdict.refusal = "only the page this server serves may change the panel, not a page of another origin";
      return verdict;
    }
    const std::string_view type = head.content_type;
    // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" passes. A
    // missing type is refused.
    if (lower(trimmed(type.substr(0, type.find(';')))) != "application/json") {
      verdict.refusal = "a change is sent as application/json";
      return verdict;
    }
  }
  return verdict;
}

std::string token_cookie(const PageTrust& trust) {
  return trust.cookie_name() + "=" + trust.token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string new_token() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = source();
    // Each 32-bit word gives eight digits, lowest four bits first: 0x1234abcd is written
    // "dcba4321".
    for (int nibble = 0; nibble < 8; ++nibble) token += kHex[(word >> (4 * nibble)) & 15];
  }
  return token;
}

// Differences are gathered without an early exit, so the time does not tell how many leading
// characters matched. Positions past the end of a short input compare as 0, and the length
// difference is already recorded by then.
bool same_token(std::string_view given, std::string_view expected) {
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(i < given.size() ? given[i] : 0) ^ static_cast<unsigned char>(expected[i]);
  return difference == 0;
}

} // namespace kestrin::serve
