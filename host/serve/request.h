// What the live page's server reads from a request before anything changes:
// its head (the header lines the server judges it by, before any body is
// read), the target (path and query) and the steps of a POST /api/step body.
//
// Both refuse rather than repair. A path with a ".." segment (spelt plainly
// or percent-encoded), a backslash or a NUL is not a path of the served set;
// a step body is one scenario script step, parsed by the scenario code, and
// held to the live page's rules (script/live_step_rules.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/live_step_rules.h"
#include "script/step.h"

namespace kestrin::serve {

// A request the server answers with a 4xx and a one-line JSON error. The
// message is kept whole: a name from the request may hold a NUL, which what() would cut at.
class RequestError : public std::runtime_error {
public:
  RequestError(int status, const std::string& message) : std::runtime_error(message), status_(status), message_(message) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }

private:
  int status_;
  std::string message_;
};

// The header lines of a request, as sent; a field not sent is empty.
struct RequestHead {
  std::string method; // GET, HEAD, POST, ...
  std::string target;
  bool has_host = false, has_origin = false;
  std::string host, origin, content_type, cookie;
  std::string fetch_site, fetch_mode, fetch_dest; // Sec-Fetch-*: what a browser says of who asks
  std::optional<std::uint64_t> content_length;
  bool chunked = false;
  // The address the client reached, as a Host field names it (127.0.0.1, [::1]).
  std::string local_address;
};

// The largest body a step takes, and a timeline upload.
constexpr std::size_t kMaxStepBody = 16 * 1024;
constexpr std::size_t kMaxTimelineBody = 8 * 1024 * 1024;

struct Target {
  std::string path; // percent-decoded, starting with '/'
  std::map<std::string, std::string> query;
};

// Throws RequestError (400) for a target that is not a plain path of the served set.
Target parse_target(std::string_view target);

// One step in the scenario script's form. Throws RequestError (400).
std::vector<Step> parse_step_request(std::string_view body);

// A step the live page's rules refuse, as the page is told: 400, 404 or 409.
RequestError refused(const StepRefusal& refusal);

// {"error": message} on one line.
std::string error_json(const std::string& message);

} // namespace kestrin::serve
