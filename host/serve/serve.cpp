#include "serve.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "http_server.h"
#include "page_files.h"
#include "request.h"
#include "script/live_step_rules.h"
#include "script/scenario.h"

namespace kestrin::serve {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kModulePoll = std::chrono::milliseconds(500);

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

HttpReply json_reply(const Json& j) { return HttpReply{200, "application/json", j.dump(-1, ' ', false, Json::error_handler_t::replace)}; }

HttpReply png_reply(const std::string& png) { return HttpReply{200, "image/png", png}; }

// The page's controls as the body gives them; the live panel checks them whole before any is applied.
Controls parse_controls(const std::string& body) {
  if (body.size() > kMaxStepBody) throw RequestError(413, "the controls are longer than " + std::to_string(kMaxStepBody) + " bytes");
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
  LiveServer(net::io_context& io, const ServeOptions& options)
      : panel_(options.panel), panel_timer_(io), watch_timer_(io),
        http_(io, {net::ip::make_address(options.host), static_cast<unsigned short>(options.port)}, "/api/events",
              [this](const HttpRequest& r) { return handle(r); }) {}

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

  // A click is answered by an update at once, as the simulator answers the mouse between frames.
  void update_now_and_reschedule() {
    publish(panel_.update_now());
    panel_timer_.cancel();
    next_update_ = Clock::now();
    schedule_update();
  }

  void schedule_watch() {
    watch_timer_.expires_after(kModulePoll);
    watch_timer_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      for (const Json& event : panel_.check_modules()) publish(event);
      schedule_watch();
    });
  }

  HttpReply handle(const HttpRequest& r) {
    const Target t = parse_target(r.target);
    const bool get = r.method == "GET", post = r.method == "POST";
    auto only = [&](bool allowed) {
      if (!allowed) throw RequestError(405, r.method + " is not taken at " + t.path);
    };
    const std::string& p = t.path;
    if (p == "/" || p == "/index.html" || (p.size() > 1 && p.find('/', 1) == std::string::npos && p != "/panel.png")) {
      const std::string want = p == "/" ? "/index.html" : p;
      for (const PageFile& f : page_files())
        if (f.path == want) {
          only(get);
          return HttpReply{200, std::string(f.content_type), std::string(f.content)};
        }
    }
    if (p == "/favicon.ico") return HttpReply{204, "image/x-icon", ""};
    if (p == "/panel.png") {
      only(get);
      return png_reply(panel_.window_png(window_of(panel_, t.query)));
    }
    if (p.rfind("/gauge/", 0) == 0 && p.size() > 11 && p.ends_with(".png")) {
      only(get);
      return png_reply(panel_.gauge_png(p.substr(7, p.size() - 11)));
    }
    if (p == "/api/state") {
      only(get);
      return json_reply(panel_.state());
    }
    if (p == "/api/inspect") {
      only(get);
      auto g = t.query.find("gauge");
      if (g == t.query.end()) throw RequestError(400, "missing gauge");
      return json_reply(panel_.inspect(g->second));
    }
    if (p == "/api/cursor") {
      only(get);
      return json_reply({{"cursor", panel_.cursor_at(window_of(panel_, t.query), number(t.query, "x"), number(t.query, "y"))}});
    }
    if (p == "/api/step") {
      only(post);
      const std::vector<Step> steps = parse_step_request(r.body);
      const auto events = panel_.apply(steps);
      for (const Json& e : events) publish(e);
      if (std::any_of(steps.begin(), steps.end(), answered_at_once) && !panel_.paused()) update_now_and_reschedule();
      return json_reply({{"update", panel_.update_count()}});
    }
    if (p == "/api/control") {
      only(post);
      const Controls c = parse_controls(r.body);
      for (const Json& e : panel_.control(c)) publish(e);
      if (c.step && *c.step) publish(panel_.update_now());
      return json_reply(panel_.state());
    }
    if (p == "/api/timeline") {
      only(post);
      panel_.load_timeline(r.body);
      return json_reply(panel_.state());
    }
    throw RequestError(404, "nothing at " + p);
  }

  LivePanel panel_;
  net::steady_timer panel_timer_, watch_timer_;
  HttpServer http_;
  Clock::time_point next_update_;
};

} // namespace

int run_serve(const ServeOptions& options) {
  boost::system::error_code ec;
  const auto address = net::ip::make_address(options.host, ec);
  if (ec) throw std::runtime_error("--host: '" + options.host + "' is not an IP address");
  if (options.port < 0 || options.port > 65535) throw std::runtime_error("--port: 0 to 65535");
  if (!address.is_loopback())
    std::fprintf(stderr, "kestrin-panel: warning: serving on %s, reachable from other machines; the page has no password\n",
                 options.host.c_str());
  net::io_context io;
  std::unique_ptr<LiveServer> server;
  try {
    server = std::make_unique<LiveServer>(io, options);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + e.code().message());
  }
  net::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    server->stop();
    io.stop();
  });
  server->start();
  const std::string shown = address.is_v6() ? "[" + options.host + "]" : options.host;
  std::printf("serving http://%s:%u/\n", shown.c_str(), static_cast<unsigned>(server->port()));
  std::fflush(stdout);
  io.run();
  server.reset(); // kills every gauge and unloads the modules
  return 0;
}

} // namespace kestrin::serve
