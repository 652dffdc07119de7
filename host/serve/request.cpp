/*
 * Turns the raw request target and body into checked values, and failures into RequestErrors with
 * an HTTP status. Targets are split at their separators first and decoded afterwards, so an
 * escaped separator remains plain data. Step bodies pass a size limit, the script parser and the
 * live-panel rules, in that order.
 */
#include "request.h"

#include <nlohmann/json.hpp>

#include "script/scenario.h"

namespace kestrin::serve {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one pass only: "%2F" becomes 2 * 16 + 15 = 47, a slash, while "%252F" becomes the text
// "%2F".
std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text; a cut-off "%4" at the end gives -1 and is refused.
      const int hi = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw RequestError(400, "malformed percent escape in the request target");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) out += ' ';
    else out += c;
  }
  return out;
}

} // namespace

Target parse_target(std::string_view target) {
  if (target.empty() || target.front() != '/') throw RequestError(400, "the request target is not a path");
  const auto question = target.find('?');
  Target t;
  // A plus sign stays a plus in the path; only the query reads it as a space.
  t.path = percent_decode(target.substr(0, question), false);
  // Checked after decoding, so "%00" and "%5C" are caught too.
  if (t.path.find('\0') != std::string::npos || t.path.find('\\') != std::string::npos)
    throw RequestError(400, "the path holds characters no served file has");
  // Every segment: a ".." would step out of the served set.
  for (std::size_t start = 1; start <= t.path.size();) {
    // For "/a/../b" the segments are "a" and then "..", which is refused. An empty segment, as in
    // "/" or after a trailing slash, passes.
    const auto end = std::min(t.path.find('/', start), t.path.size());
    const std::string_view segment = std::string_view(t.path).substr(start, end - start);
    if (segment == ".." || segment == ".") throw RequestError(400, "the path steps outside the served set");
    start = end + 1;
  }
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      const auto amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const auto eq = pair.find('=');
      // "a=1&b&&c=x+y" gives a "1", b an empty value and c "x y"; the empty pair is skipped. A
      // repeated name keeps its last value.
      if (!pair.empty())
        t.query[percent_decode(pair.substr(0, eq), true)] =
            eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  return t;
}

std::vector<Step> parse_step_request(std::string_view body) {
  // The size is checked first, so an oversized body is never copied or parsed.
  if (body.size() > kMaxStepBody) throw RequestError(413, "the step is longer than " + std::to_string(kMaxStepBody) + " bytes");
  std::vector<Step> steps;
  try {
    steps = parse_script_step(std::string(body));
  } catch (const std::runtime_error& e) {
    throw RequestError(400, e.what());
  }
  // One refused step rejects the whole request. This runs outside the try block, so the status
  // chosen by refused() is not turned into 400.
  for (const Step& step : steps)
    if (const auto refusal = refuse_live_step(step)) throw refused(*refusal);
  return steps;
}

RequestError refused(const StepRefusal& refusal) {
  switch (refusal.reason) {
  case StepRefusal::malformed: return RequestError(400, refusal.message);
  case StepRefusal::no_such_gauge: return RequestError(404, refusal.message);
  case StepRefusal::running: return RequestError(409, refusal.message);
  }
  // Reached only for a reason outside the listed cases, which is answered as malformed.
  return RequestError(400, refusal.message);
}

std::string error_json(const std::string& message) {
  // The replace handler substitutes invalid UTF-8 in the message; the default one would throw
  // while the error is being reported.
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace kestrin::serve
