// What the live page's server reads from a request before anything changes:
// the first line is a request target, the rest a body, read as a step and as
// a timeline upload. Any bytes give a target, steps, a timeline or a refusal.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/timeline.h"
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
  return 0;
}
