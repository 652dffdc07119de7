// What the live page's server reads from a request before anything changes:
// the first line is a request target, the rest a body, read as a step and as
// a timeline upload; the body's first line is also the Host and its Origin,
// and the whole body the Cookie, as the server judges who asks. Any bytes
// give a target, steps, a timeline, a verdict or a refusal.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/timeline.h"
#include "serve/page_trust.h"
#include "serve/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view target = input.substr(0, newline);
  const std::string body(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
  try {
    (void)kestrin::serve::parse_target(target);
  } catch (const kestrin::serve::RequestError&) {
  }
  try {
    (void)kestrin::serve::parse_step_request(body);
  } catch (const kestrin::serve::RequestError&) {
  }
  try {
    (void)kestrin::parse_timeline(body);
  } catch (const std::runtime_error&) {
  }
  kestrin::serve::RequestHead head;
  head.method = "POST";
  head.target = std::string(target);
  head.has_host = head.has_origin = true;
  head.host = body.substr(0, body.find('\n'));
  head.origin = "http://" + head.host;
  head.cookie = body;
  head.content_type = "application/json";
  static const auto trust = kestrin::serve::page_trust("127.0.0.1", 8018, "0123456789abcdef0123456789abcdef");
  try {
    (void)kestrin::serve::check_trust(head, trust);
  } catch (const kestrin::serve::RequestError&) {}
  return 0;
}
