#include "serve.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "http_server.h"
#include "page_files.h"
#include "page_trust.h"
#include "request.h"
#include "script/live_step_rules.h"
#include "script/scenario.h"

namespace kestrin::serve {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// The paths that change the panel, each with the most body it takes; every other path only reads, and takes none.
struct ChangePath {
  std::string_view path;
  std::size_t body_limit;
};
constexpr ChangePath kChangePaths[] = {
    {"/api/step", kMaxStepBody},
    {"/api/control", kMaxStepBody},
    {"/api/timeline", kMaxTimelineBody},
    {"/api/test", kMaxStepBody},
};

const ChangePath* change_path(std::string_view path) {
  for (const ChangePath& c : kChangePaths)
    if (c.path == path) return &c;
  return nullptr;
}

const char* signal_name(int signal) {
  switch (signal) {
  case SIGINT: return "SIGINT";
  case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
  case SIGHUP: return "SIGHUP";
#endif
#ifdef SIGQUIT
  case SIGQUIT: return "SIGQUIT";
#endif
#ifdef SIGBREAK
  case SIGBREAK: return "SIGBREAK";
#endif
  }
  return "a signal";
}

HttpReply refusal(int status, const std::string& reason) {
  return HttpReply{status, "application/json", error_json(reason), {}};
}

// ?window=: a number or a window's name; the first window when it is not given.
int window_of(const LivePanel& panel, const std::map<std::string, std::string>& query) {
  auto it = query.find("window");
  return it == query.end() ? 0 : panel.window_named(it->second);
}

double number(const std::map<std::string, std::string>& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end()) throw RequestError(400, "missing " + key);
  try {
    return parse_value(it->second, key);
  } catch (const std::exception& e) {
    throw RequestError(400, e.what());
  }
}

HttpReply json_reply(const Json& j) {
  return HttpReply{200, "application/json", j.dump(-1, ' ', false, Json::error_handler_t::replace), {}};
}

HttpReply png_reply(const std::string& png) { return HttpReply{200, "image/png", png, {}}; }

// The page's controls as the body gives them; the live panel checks them whole before any is applied.
Controls parse_controls(const std::string& body) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception&) {
    throw RequestError(400, "malformed JSON");
  }
  if (!doc.is_object()) throw RequestError(400, "the controls are a JSON object");
  Controls c;
  auto flag = [](const nlohmann::json& v, const char* what) {
    if (!v.is_boolean()) throw RequestError(400, std::string(what) + " is true or false");
    return v.get<bool>();
  };
  auto num = [](const nlohmann::json& v, const char* what) {
    if (!v.is_number()) throw RequestError(400, std::string(what) + " is a number");
    return v.get<double>();
  };
  for (auto& [key, v] : doc.items()) {
    if (key == "paused") c.paused = flag(v, "paused");
    else if (key == "step") c.step = flag(v, "step");
    else if (key == "reset") c.reset = flag(v, "reset");
    else if (key == "rate") c.rate = num(v, "rate");
    else if (key == "elements") c.outline_elements = flag(v, "elements");
    else if (key == "mouse") c.outline_mouse = flag(v, "mouse");
    else if (key == "playing") c.replay_playing = flag(v, "playing");
    else if (key == "position") c.replay_position = num(v, "position");
    else if (key == "recording")
      c.recording = flag(v, "recording");
    else if (key == "flight") {
      const std::string f = v.is_string() ? v.get<std::string>() : "";
      if (f == "demo") c.flight = FlightSource::demo;
      else if (f == "steps") c.flight = FlightSource::steps;
      else if (f == "replay") c.flight = FlightSource::replay;
      else throw RequestError(400, "flight is demo, replay or steps");
    } else
      throw RequestError(400, "unknown control '" + key + "'");
  }
  return c;
}

class LiveServer {
public:
  LiveServer(net::io_context& io, const ServeOptions& options, const std::string& token)
      : io_(io), panel_(options.panel), tests_(options.tests), watch_interval_(options.watch_interval), panel_timer_(io),
        watch_timer_(io),
        http_(
            io, {net::ip::make_address(options.host), static_cast<unsigned short>(options.port)}, "/api/events",
            [this](const RequestHead& head) { return admit(head); },
            [this](HttpRequest r, HttpServer::Respond respond) { handle(std::move(r), std::move(respond)); }),
        trust_(page_trust(options.host, http_.port(), token)) {}

  unsigned short port() const { return http_.port(); }

  void start() {
    next_update_ = Clock::now();
    schedule_update();
    schedule_watch();
  }

  void stop() {
    panel_timer_.cancel();
    watch_timer_.cancel();
    http_.close();
  }

private:
  void publish(const Json& event) { http_.publish(event.dump(-1, ' ', false, Json::error_handler_t::replace)); }

  // The only place updates run while the panel runs: at most one each period, whatever the clients send.
  void schedule_update() {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / panel_.rate()));
    next_update_ += period;
    const auto now = Clock::now();
    // Running late (a slow machine, a long step): start counting again rather than rush.
    if (next_update_ < now) next_update_ = now;
    panel_timer_.expires_at(next_update_);
    panel_timer_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      if (auto event = panel_.tick()) publish(*event);
      schedule_update();
    });
  }

  void schedule_watch() {
    watch_timer_.expires_after(watch_interval_);
    watch_timer_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      for (const Json& event : panel_.check_modules()) publish(event);
      if (saving_)
        if (auto event = saving_->poll()) publish(*event), saving_.reset();
      schedule_watch();
    });
  }

  // A request's head, before its body is read: who sends it, to which path, with how much.
  Admission admit(const RequestHead& head) {
    const TrustVerdict verdict = check_trust(head, trust_);
    if (verdict.refusal) return Admission{refusal(403, *verdict.refusal), 0, {}};
    Admission admission;
    if (verdict.token_from_url) admission.headers.emplace_back("Set-Cookie", token_cookie(trust_));
    const Target t = parse_target(head.target);
    const bool reads = head.method == "GET" || head.method == "HEAD";
    const ChangePath* change = change_path(t.path);
    if (change ? reads : !reads) return Admission{refusal(405, head.method + " is not taken at " + t.path), 0, {}};
    admission.body_limit = change ? change->body_limit : 0;
    return admission;
  }

  void handle(HttpRequest r, const HttpServer::Respond& respond) {
    const Target t = parse_target(r.target);
    const std::string& p = t.path;
    if (p == "/" || p == "/index.html" || (p.size() > 1 && p.find('/', 1) == std::string::npos && p != "/panel.png")) {
      const std::string want = p == "/" ? "/index.html" : p;
      for (const PageFile& f : page_files())
        if (f.path == want) return respond(HttpReply{200, std::string(f.content_type), std::string(f.content), {}});
    }
    if (p == "/favicon.ico") return respond(HttpReply{204, "image/x-icon", "", {}});
    if (p == "/panel.png") return respond(png_reply(panel_.window_png(window_of(panel_, t.query))));
    if (p.rfind("/gauge/", 0) == 0 && p.size() > 11 && p.ends_with(".png"))
      return respond(png_reply(panel_.gauge_png(p.substr(7, p.size() - 11))));
    if (p.rfind("/tile/", 0) == 0 && p.size() > 10 && p.ends_with(".png"))
      return respond(png_reply(panel_.tile_png(p.substr(6, p.size() - 10))));
    if (p == "/api/state") return respond(json_reply(panel_.state()));
    if (p == "/api/inspect") {
      auto g = t.query.find("gauge");
      if (g == t.query.end()) throw RequestError(400, "missing gauge");
      return respond(json_reply(panel_.inspect(g->second)));
    }
    if (p == "/api/cursor")
      return respond(json_reply(
          {{"cursor", panel_.cursor_at(window_of(panel_, t.query), number(t.query, "x"), number(t.query, "y"))}}));
    if (p == "/api/step") {
      const std::vector<Step> steps = parse_step_request(r.body);
      for (const Json& e : panel_.apply(steps)) publish(e);
      Json answer = {{"update", panel_.update_count()}};
      // A set, a named value or a click (dispatched now, in the order they came) is shown by the next update.
      if (std::any_of(steps.begin(), steps.end(), shown_by_the_next_update)) answer["shown_by"] = panel_.update_count() + 1;
      return respond(json_reply(answer));
    }
    if (p == "/api/control") {
      const Controls c = parse_controls(r.body);
      // A step runs an update of its own: only while paused, so the panel never runs faster than its rate.
      const bool stepping = c.step && *c.step;
      if (stepping && !c.paused.value_or(panel_.paused()))
        throw RequestError(409, "the panel is running: pause it before stepping");
      for (const Json& e : panel_.control(c)) publish(e);
      if (stepping) publish(panel_.update_now());
      return respond(json_reply(panel_.state()));
    }
    if (p == "/api/timeline") return read_timeline(std::move(r.body), respond);
    if (p == "/api/recording") {
      if (!panel_.recording()) throw RequestError(404, "no recording is kept: Record, then stop it");
      return respond(HttpReply{200, "application/json", timeline_json(*panel_.recording()), {}});
    }
    if (p == "/api/test") return respond(json_reply(save_test(r.body)));
    throw RequestError(404, "nothing at " + p);
  }

  // "Save as test": the last recording as a test folder, its expectations made by a child workbench; one at a time.
  Json save_test(const std::string& body) {
    nlohmann::json doc;
    try {
      doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
      throw RequestError(400, "malformed JSON");
    }
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("name") || !doc["name"].is_string())
      throw RequestError(400, "a test is saved as {\"name\": NAME}");
    if (saving_) throw RequestError(409, "a test is being saved: send this one when it is saved");
    if (!panel_.recording()) throw RequestError(409, "no recording is kept: Record, then stop it");
    const std::string name = doc["name"].get<std::string>();
    saving_ = std::make_unique<TestSaving>(tests_, name, *panel_.recording());
    return {{"saving", name}, {"folder", std::filesystem::absolute(tests_.folder / name).generic_string()}};
  }

  // A timeline is read on a thread of its own, so the panel keeps its rate meanwhile; one at a time.
  void read_timeline(std::string text, HttpServer::Respond respond) {
    if (reading_timeline_) throw RequestError(409, "another timeline is being read: send this one when it is loaded");
    reading_timeline_ = true;
    net::post(reader_, [this, text = std::move(text), respond = std::move(respond)] {
      auto timeline = std::make_shared<std::optional<Timeline>>();
      auto error = std::make_shared<std::optional<RequestError>>();
      try {
        *timeline = LivePanel::read_timeline_upload(text);
      } catch (const RequestError& e) {
        *error = e;
      } catch (const std::exception& e) {
        *error = RequestError(500, e.what());
      }
      net::post(io_, [this, timeline, error, respond] {
        reading_timeline_ = false;
        if (*error) return respond(refusal((*error)->status(), (*error)->message()));
        panel_.play_timeline(std::move(**timeline));
        respond(json_reply(panel_.state()));
#ifdef __GLIBC__
        // Reading it, and the timeline it replaced, left megabytes free in the heap: they go back to the system.
        malloc_trim(0);
#endif
      });
    });
  }

  net::io_context& io_;
  LivePanel panel_;
  TestPlace tests_;
  std::unique_ptr<TestSaving> saving_; // the test being saved, until its child has ended
  std::chrono::milliseconds watch_interval_;
  net::steady_timer panel_timer_, watch_timer_;
  HttpServer http_;
  PageTrust trust_;
  Clock::time_point next_update_;
  bool reading_timeline_ = false;
  net::thread_pool reader_{1}; // last, so it is joined before anything it reports to goes
};

} // namespace

int run_serve(const ServeOptions& options) {
  boost::system::error_code ec;
  const auto address = net::ip::make_address(options.host, ec);
  if (ec) throw std::runtime_error("--host: '" + options.host + "' is not an IP address");
  if (options.port < 0 || options.port > 65535) throw std::runtime_error("--port: 0 to 65535");
  // Beyond loopback anyone who can reach the address could drive the panel: only a client with this run's token may.
  const bool ask_token = options.token || !address.is_loopback();
  const std::string token = ask_token ? new_token() : "";
  if (!address.is_loopback())
    std::fprintf(stderr,
                 "kestrin-panel: warning: serving on %s, reachable from other machines; only a browser given the address "
                 "with its token is answered\n",
                 options.host.c_str());
  net::io_context io;
  std::unique_ptr<LiveServer> server;
  try {
    server = std::make_unique<LiveServer>(io, options, token);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + e.code().message());
  }
  // Ctrl-C, a stop, the terminal closing, a quit: each kills every gauge as the simulator does, and ends with status 0.
  net::signal_set signals(io, SIGINT, SIGTERM);
#ifdef SIGHUP
  signals.add(SIGHUP);
#endif
#ifdef SIGQUIT
  signals.add(SIGQUIT);
#endif
#ifdef SIGBREAK
  signals.add(SIGBREAK);
#endif
  int stopped_by = 0;
  signals.async_wait([&](boost::system::error_code e, int signal) {
    if (e) return;
    stopped_by = signal;
    server->stop();
    io.stop();
  });
  server->start();
  const std::string shown = address.is_v6() ? "[" + options.host + "]" : options.host;
  const std::string query = token.empty() ? "" : "?token=" + token;
  std::printf("serving http://%s:%u/%s\n", shown.c_str(), static_cast<unsigned>(server->port()), query.c_str());
  std::fflush(stdout);
  io.run();
  server.reset(); // kills every gauge and unloads the modules
  std::fprintf(stderr, "kestrin-panel: serve stopped (%s); every gauge killed\n", signal_name(stopped_by));
  return 0;
}

} // namespace kestrin::serve
