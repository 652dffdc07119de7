#include "http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <limits>
#include <list>

namespace kestrin::serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxHeader = 16 * 1024;
// Any real client sends its head in one go: one that trickles it is holding the connection.
constexpr auto kHeadDeadline = std::chrono::seconds(5);
// A body gets ten seconds, and one more for each 256 KiB it may bring.
std::chrono::seconds body_deadline(std::size_t limit) { return std::chrono::seconds(10 + limit / (256 * 1024)); }
constexpr auto kWriteDeadline = std::chrono::seconds(30);
// After a refusal what the client still sends (a body it was not asked for)
// is read and dropped for a moment, so that closing with it unread does not
// reset the answer away before the client has read it.
constexpr auto kLingerDeadline = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 16 * 1024 * 1024;
// Connections reading a request or answering one: a page needs a handful.
constexpr std::size_t kMaxRequests = 64;
// Event streams, counted apart: one a page.
constexpr std::size_t kMaxStreams = 16;
// Connections being told the server is full, at once; beyond that they close unanswered.
constexpr std::size_t kMaxRefusing = 64;
// Large bodies being read at once, all together: two timelines' worth. A
// small one (a step, the controls) is always taken, so uploads never hold up the page.
constexpr std::size_t kBodyBudget = 16 * 1024 * 1024;
constexpr std::size_t kSmallBody = 16 * 1024;
constexpr std::size_t kBodyRead = 64 * 1024; // the most one read of a body takes
constexpr std::size_t kMaxQueuedEvents = 512;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

std::string local_address_of(const tcp::socket& socket) {
  beast::error_code ec;
  const auto endpoint = socket.local_endpoint(ec);
  if (ec) return "";
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  if (address.is_v4()) return address.to_string();
  net::ip::address_v6 v6 = address.to_v6();
  v6.scope_id(0); // a browser names a link-local address without its zone
  return "[" + v6.to_string() + "]";
}

std::string field_of(const http::request_parser<http::string_body>::value_type& request, std::string_view name,
                     bool* present = nullptr) {
  auto it = request.find(beast::string_view(name.data(), name.size()));
  if (present) *present = it != request.end();
  return it == request.end() ? std::string() : std::string(it->value());
}

} // namespace

// One client of the event stream: its socket and the events not yet written.
struct StreamClient : std::enable_shared_from_this<StreamClient> {
  explicit StreamClient(tcp::socket s) : socket(std::move(s)), linger(socket.get_executor()) {}
  tcp::socket socket;
  net::steady_timer linger; // the stream's last moment once it is ending
  std::deque<std::shared_ptr<const std::string>> queue;
  bool writing = false;
  bool closed = false;
  bool ending = false; // its last event is queued: nothing more goes to it
};

namespace {
class Session;
} // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(net::io_context& io, std::string path, Screen s, Handler h)
      : acceptor(io), accept_retry(io), stream_path(std::move(path)), screen(std::move(s)), handler(std::move(h)) {}
  tcp::acceptor acceptor;
  net::steady_timer accept_retry;
  std::string stream_path;
  Screen screen;
  Handler handler;
  std::list<std::shared_ptr<StreamClient>> clients;
  std::list<Session*> sessions; // connections of requests, in the order they came
  std::size_t refusing = 0;     // connections being told the server is full
  std::size_t body_bytes = 0;   // of the budget, taken by bodies being read
  bool open = true;

  void accept();
  void take(tcp::socket socket);
  void make_room();
  void write_next(const std::shared_ptr<StreamClient>& c);
  void end_stream(const std::shared_ptr<StreamClient>& c, const std::string& why);
  void drop(const std::shared_ptr<StreamClient>& c) {
    c->closed = true;
    c->linger.cancel();
    beast::error_code ec;
    c->socket.close(ec);
    clients.remove(c);
  }
};

namespace {

// One connection: requests one after another until it closes.
class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, std::shared_ptr<HttpServer::State> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}
  ~Session() {
    leave();
    release_budget();
    if (counted_refusing_) --server_->refusing;
  }

  void start() {
    place_ = server_->sessions.insert(server_->sessions.end(), this);
    listed_ = true;
    read_head();
  }

  // A connection the server has no room for: told so, not reset.
  void refuse_full() {
    count_refusing();
    refuse(503,
           "the server is answering " + std::to_string(kMaxRequests) + " requests, the most it takes at once; try again");
  }

  // Whether the connection waits on its client (for a request, its body, or its going), and since when.
  bool waits_on_client() const { return phase_ == Phase::waiting || phase_ == Phase::body || phase_ == Phase::lingering; }
  Clock::time_point waiting_since() const { return phase_ == Phase::lingering ? Clock::time_point::min() : since_; }

  // Closes the connection to make room for a new one; a request it had begun is told why.
  void evict() {
    leave();
    evicted_ = true;
    if (server_->refusing < kMaxRefusing)
      count_refusing();
    else
      return stream_.close();
    stream_.cancel();
  }

private:
  enum class Phase { waiting, body, handling, writing, lingering };

  void phase(Phase p) {
    phase_ = p;
    since_ = Clock::now();
  }

  void read_head() {
    phase(Phase::waiting);
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    // Limits are the page's, per path, once the head is read. (No limit at all would compare as the smallest.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kHeadDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    if (!server_->open) return close();
    if (ec) return on_read_error(ec);
    const auto& request = parser_->get();
    for (auto field : {http::field::host, http::field::origin, http::field::content_type, http::field::content_length})
      if (request.count(field) > 1) return refuse(400, std::string(http::to_string(field)) + " is given more than once");
    head_ = RequestHead{};
    head_.method = std::string(request.method_string());
    head_.target = std::string(request.target());
    head_.host = field_of(request, "Host", &head_.has_host);
    head_.origin = field_of(request, "Origin", &head_.has_origin);
    head_.content_type = field_of(request, "Content-Type");
    head_.cookie = field_of(request, "Cookie");
    head_.fetch_site = field_of(request, "Sec-Fetch-Site");
    head_.fetch_mode = field_of(request, "Sec-Fetch-Mode");
    head_.fetch_dest = field_of(request, "Sec-Fetch-Dest");
    if (auto length = parser_->content_length()) head_.content_length = *length;
    head_.chunked = parser_->chunked();
    head_.local_address = local_address_of(stream_.socket());
    head_only_ = request.method() == http::verb::head;

    Admission admission;
    try {
      admission = server_->screen(head_);
    } catch (const RequestError& e) {
      return refuse(e.status(), e.message());
    }
    if (admission.refusal) return send(std::move(*admission.refusal), false);
    extra_headers_ = std::move(admission.headers);
    limit_ = admission.body_limit;
    const std::string path = head_.target.substr(0, head_.target.find('?'));
    const std::uint64_t declared = head_.content_length.value_or(0);
    if ((head_.chunked || declared > 0) && limit_ == 0) return refuse(413, head_.method + " " + path + " takes no body");
    if (declared > limit_)
      return refuse(413, "the body is larger than the " + std::to_string(limit_) + " bytes " + head_.method + " " + path +
                             " takes");
    if ((request.method() == http::verb::get || head_only_) && path == server_->stream_path)
      return head_only_ ? answer_stream_head() : join_stream(request.version());

    const std::size_t need = head_.chunked ? limit_ : static_cast<std::size_t>(declared);
    if (need > kSmallBody) {
      if (server_->body_bytes + need > kBodyBudget)
        return refuse(503, "the server is reading other uploads just now; try again");
      budget_ = need;
      server_->body_bytes += need;
    }
    parser_->body_limit(limit_);
    // Room for large reads: the buffer reads no more than it has room for, and a
    // body read 512 bytes at a time costs seconds for a timeline under Wine.
    buffer_.reserve(std::min<std::size_t>(need, kBodyRead));
    phase(Phase::body);
    stream_.expires_after(body_deadline(limit_));
    if (parser_->is_done()) return on_body({});
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(go_on), [self = shared_from_this()](beast::error_code e, std::size_t) {
        if (e) return self->close();
        self->read_body();
      });
    }
    read_body();
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    release_budget();
    if (!server_->open) return close();
    if (ec) return on_read_error(ec);
    phase(Phase::handling);
    auto request = parser_->release();
    keep_alive_ = request.keep_alive();
    HttpRequest r{head_only_ ? "GET" : head_.method, head_.target, std::move(request.body())};
    auto answered = std::make_shared<bool>(false);
    HttpServer::Respond respond = [self = shared_from_this(), answered](HttpReply reply) {
      if (*answered) return;
      *answered = true;
      self->send(std::move(reply), self->keep_alive_);
    };
    try {
      server_->handler(std::move(r), respond);
    } catch (const RequestError& e) {
      respond(HttpReply{e.status(), "application/json", error_json(e.message()), {}});
    } catch (const std::exception& e) {
      respond(HttpReply{500, "application/json", error_json(e.what()), {}});
    }
  }

  // A read that ended before its request did.
  void on_read_error(beast::error_code ec) {
    const bool begun = (parser_ && parser_->got_some()) || buffer_.size() > 0;
    if (ec == http::error::header_limit)
      return refuse(431, "the request's header is larger than " + std::to_string(kMaxHeader) + " bytes");
    if (ec == http::error::body_limit)
      return refuse(413, "the body is larger than the " + std::to_string(limit_) + " bytes this path takes");
    if (evicted_) {
      if (begun) return refuse(503, "the server was full, and this request had waited longest for its client");
      return close();
    }
    // A deadline closes the socket by itself; the client went, or sent what is not HTTP.
    if (ec == beast::error::timeout || ec == net::error::operation_aborted || ec == http::error::end_of_stream ||
        ec == http::error::partial_message || ec == net::error::eof || ec == net::error::connection_reset)
      return close();
    refuse(400, "malformed request");
  }

  void refuse(int status, const std::string& message) {
    send(HttpReply{status, "application/json", error_json(message), {}}, false);
  }

  void send(HttpReply reply, bool keep_alive) {
    phase(Phase::writing);
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), 11);
    response->set(http::field::server, "kestrin-panel");
    response->set(http::field::content_type, reply.content_type);
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    // No other page may frame this one and have the author click through it.
    response->set("X-Frame-Options", "DENY");
    response->set("Content-Security-Policy", "frame-ancestors 'none'");
    for (const auto& [name, value] : reply.headers) response->insert(name, value);
    for (const auto& [name, value] : extra_headers_) response->insert(name, value);
    extra_headers_.clear();
    response->keep_alive(keep_alive);
    if (head_only_)
      response->content_length(reply.body.size());
    else {
      response->body() = std::move(reply.body);
      response->prepare_payload();
    }
    stream_.expires_after(kWriteDeadline);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keep_alive](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!keep_alive) return self->linger();
                        self->read_head();
                      });
  }

  // The answer is out and nothing more is read: the rest the client sends is dropped until it goes.
  void linger() {
    phase(Phase::lingering);
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(kLingerDeadline);
    drop_input();
  }

  void drop_input() {
    stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->dropped_ += n;
      if (ec || self->dropped_ > kLingerBytes) return self->close();
      self->drop_input();
    });
  }

  void answer_stream_head() {
    static const std::string head =
        "HTTP/1.1 200 OK\r\nServer: kestrin-panel\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n\r\n";
    phase(Phase::writing);
    stream_.expires_after(kWriteDeadline);
    net::async_write(stream_, net::buffer(head), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->read_head();
    });
  }

  void join_stream(unsigned version) {
    if (server_->clients.size() >= kMaxStreams)
      return refuse(503, "the server keeps " + std::to_string(kMaxStreams) + " event streams, and has them all open");
    // The stream never ends, so a request sent after it on the same connection could never be answered.
    if (buffer_.size() > 0)
      return refuse(400, "a request follows the event stream's on its connection, where none can be answered");
    auto header = std::make_shared<std::string>(
        "HTTP/1." + std::to_string(version == 10 ? 0 : 1) +
        " 200 OK\r\nServer: kestrin-panel\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: "
        "keep-alive\r\n\r\n: stream\n\n");
    leave();
    stream_.expires_never();
    auto client = std::make_shared<StreamClient>(stream_.release_socket());
    client->queue.push_back(header);
    server_->clients.push_back(client);
    server_->write_next(client);
    // Reading tells when the client goes away; a request it sends ends the stream.
    auto sink = std::make_shared<std::array<char, 256>>();
    watch_stream(client, sink, server_);
  }

  static void watch_stream(std::shared_ptr<StreamClient> client, std::shared_ptr<std::array<char, 256>> sink,
                           std::shared_ptr<HttpServer::State> server) {
    client->socket.async_read_some(net::buffer(*sink), [client, sink, server](beast::error_code ec, std::size_t) {
      if (client->closed) return;
      if (ec) return server->drop(client);
      if (!client->ending)
        server->end_stream(client,
                           "the event stream's connection takes no other request: send it on a connection of its own");
      watch_stream(client, sink, server);
    });
  }

  void close() {
    leave();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  void leave() {
    if (!listed_) return;
    server_->sessions.erase(place_);
    listed_ = false;
  }

  void count_refusing() {
    if (counted_refusing_) return;
    counted_refusing_ = true;
    ++server_->refusing;
  }

  void release_budget() {
    server_->body_bytes -= budget_;
    budget_ = 0;
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::State> server_;
  std::list<Session*>::iterator place_;
  bool listed_ = false, evicted_ = false, counted_refusing_ = false;
  Phase phase_ = Phase::waiting;
  Clock::time_point since_ = Clock::now();
  RequestHead head_;
  bool head_only_ = false, keep_alive_ = false;
  std::size_t limit_ = 0, budget_ = 0, dropped_ = 0;
  std::vector<std::pair<std::string, std::string>> extra_headers_;
  std::array<char, 16384> sink_;
};

} // namespace

void HttpServer::State::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (!self->open) return;
    if (ec) {
      // Out of file descriptors, most likely: try again in a moment rather than spin.
      self->accept_retry.expires_after(kAcceptRetry);
      self->accept_retry.async_wait([self](beast::error_code e) {
        if (!e && self->open) self->accept();
      });
      return;
    }
    self->take(std::move(socket));
    self->accept();
  });
}

void HttpServer::State::take(tcp::socket socket) {
  if (sessions.size() >= kMaxRequests) make_room();
  if (sessions.size() < kMaxRequests) return std::make_shared<Session>(std::move(socket), shared_from_this())->start();
  if (refusing < kMaxRefusing) return std::make_shared<Session>(std::move(socket), shared_from_this())->refuse_full();
  // Beyond even that the socket closes unanswered as it goes out of scope.
}

void HttpServer::State::make_room() {
  Session* longest = nullptr;
  for (Session* s : sessions)
    if (s->waits_on_client() && (!longest || s->waiting_since() < longest->waiting_since())) longest = s;
  if (longest) longest->evict();
}

void HttpServer::State::write_next(const std::shared_ptr<StreamClient>& c) {
  if (c->writing || c->closed || c->queue.empty()) return;
  c->writing = true;
  auto message = c->queue.front();
  net::async_write(c->socket, net::buffer(*message), [self = shared_from_this(), c, message](beast::error_code ec, std::size_t) {
    c->writing = false;
    if (c->closed) return;
    if (ec) return self->drop(c);
    c->queue.pop_front();
    if (c->ending && c->queue.empty()) {
      // The last event is out: the client has a moment to read it and go.
      beast::error_code e;
      c->socket.shutdown(tcp::socket::shutdown_send, e);
      c->linger.expires_after(kLingerDeadline);
      c->linger.async_wait([self, c](beast::error_code timer) {
        if (!timer && !c->closed) self->drop(c);
      });
      return;
    }
    self->write_next(c);
  });
}

void HttpServer::State::end_stream(const std::shared_ptr<StreamClient>& c, const std::string& why) {
  c->ending = true;
  c->queue.push_back(std::make_shared<const std::string>("event: refused\ndata: " + error_json(why) + "\n\n"));
  write_next(c);
}

HttpServer::HttpServer(net::io_context& io, const tcp::endpoint& where, std::string stream_path, Screen screen,
                       Handler handler)
    : state_(std::make_shared<State>(io, std::move(stream_path), std::move(screen), std::move(handler))) {
  state_->acceptor.open(where.protocol());
  state_->acceptor.set_option(net::socket_base::reuse_address(true));
  state_->acceptor.bind(where);
  state_->acceptor.listen();
  state_->accept();
}

HttpServer::~HttpServer() { close(); }

unsigned short HttpServer::port() const { return state_->acceptor.local_endpoint().port(); }

void HttpServer::publish(const std::string& json) {
  auto message = std::make_shared<const std::string>("data: " + json + "\n\n");
  for (auto it = state_->clients.begin(); it != state_->clients.end();) {
    auto c = *it++;
    if (c->ending) continue;
    if (c->queue.size() >= kMaxQueuedEvents) {
      state_->drop(c);
      continue;
    }
    c->queue.push_back(message);
    state_->write_next(c);
  }
}

void HttpServer::close() {
  if (!state_->open) return;
  state_->open = false;
  beast::error_code ec;
  state_->acceptor.close(ec);
  state_->accept_retry.cancel();
  for (auto c : std::list<std::shared_ptr<StreamClient>>(state_->clients)) state_->drop(c);
}

} // namespace kestrin::serve
