// What the live page's server reads from a request before anything changes:
// the target (path and query) and the steps of a POST /api/step body.
//
// Both refuse rather than repair. A path with a ".." segment (spelt plainly
// or percent-encoded), a backslash or a NUL is not a path of the served set;
// a step body is one scenario script step, parsed by the scenario code, and
// held to the live page's rules (script/live_step_rules.h).
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/live_step_rules.h"
#include "script/step.h"

namespace kestrin::serve {

// A request the server answers with a 4xx and a one-line JSON error.
class RequestError : public std::runtime_error {
public:
  RequestError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

private:
  int status_;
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
