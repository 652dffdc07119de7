#include "http_server.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <list>

#include "request.h"

namespace kestrin::serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kMaxHeader = 16 * 1024;
constexpr std::size_t kMaxQueuedEvents = 512;
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Connections at once, stream clients included: a page needs a handful.
constexpr std::size_t kMaxConnections = 64;

} // namespace

// One client of the event stream: its socket and the events not yet written.
struct StreamClient : std::enable_shared_from_this<StreamClient> {
  explicit StreamClient(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::deque<std::shared_ptr<const std::string>> queue;
  bool writing = false;
  bool closed = false;
};

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(net::io_context& io, std::string path, Handler h) : acceptor(io), stream_path(std::move(path)), handler(std::move(h)) {}
  tcp::acceptor acceptor;
  std::string stream_path;
  Handler handler;
  std::list<std::shared_ptr<StreamClient>> clients;
  std::size_t sessions = 0; // connections reading or writing an answer
  bool open = true;

  void accept();
  void write_next(const std::shared_ptr<StreamClient>& c);
  void drop(const std::shared_ptr<StreamClient>& c) {
    c->closed = true;
    beast::error_code ec;
    c->socket.close(ec);
    clients.remove(c);
  }
};

namespace {

// One connection: requests one after another until it closes.
class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, std::shared_ptr<HttpServer::State> server) : stream_(std::move(socket)), server_(std::move(server)) {
    ++server_->sessions;
  }
  ~Session() { --server_->sessions; }

  void read() {
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxTimelineBody);
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

private:
  void on_read(beast::error_code ec) {
    if (ec == http::error::end_of_stream || !server_->open) return close();
    if (ec) {
      // A body or header over its limit, or a request that is not HTTP: say so once, then close.
      if (ec == http::error::body_limit || ec == http::error::header_limit) {
        HttpReply reply{413, "application/json", error_json("the request is larger than this server takes")};
        return send(std::move(reply), false);
      }
      if (ec != net::error::operation_aborted && ec != beast::error::timeout && ec != net::error::eof && ec != net::error::connection_reset) {
        HttpReply reply{400, "application/json", error_json("malformed request")};
        return send(std::move(reply), false);
      }
      return close();
    }
    auto request = parser_->release();
    const std::string target(request.target());
    if (request.method() == http::verb::get && target.substr(0, target.find('?')) == server_->stream_path) return join_stream(request.version());
    HttpRequest r{std::string(request.method_string()), target, std::move(request.body())};
    HttpReply reply;
    try {
      reply = server_->handler(r);
    } catch (const RequestError& e) {
      reply = HttpReply{e.status(), "application/json", error_json(e.what())};
    } catch (const std::exception& e) {
      reply = HttpReply{500, "application/json", error_json(e.what())};
    }
    send(std::move(reply), request.keep_alive());
  }

  void send(HttpReply reply, bool keep_alive) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), 11);
    response->set(http::field::server, "kestrin-panel");
    response->set(http::field::content_type, reply.content_type);
    response->set(http::field::cache_control, "no-store");
    response->body() = std::move(reply.body);
    response->keep_alive(keep_alive);
    response->prepare_payload();
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *response, [self = shared_from_this(), response, keep_alive](beast::error_code ec, std::size_t) {
      if (ec || !keep_alive) return self->close();
      self->read();
    });
  }

  void join_stream(unsigned version) {
    auto header = std::make_shared<std::string>(
        "HTTP/1." + std::to_string(version == 10 ? 0 : 1) +
        " 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n: stream\n\n");
    stream_.expires_never();
    auto client = std::make_shared<StreamClient>(stream_.release_socket());
    client->queue.push_back(header);
    server_->clients.push_back(client);
    server_->write_next(client);
    // Reading tells when the client goes away; whatever it sends is ignored.
    auto sink = std::make_shared<std::array<char, 256>>();
    watch_hangup(client, sink, server_);
  }

  static void watch_hangup(std::shared_ptr<StreamClient> client, std::shared_ptr<std::array<char, 256>> sink,
                           std::shared_ptr<HttpServer::State> server) {
    client->socket.async_read_some(net::buffer(*sink), [client, sink, server](beast::error_code ec, std::size_t) {
      if (client->closed) return;
      if (ec) return server->drop(client);
      watch_hangup(client, sink, server);
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::State> server_;
};

} // namespace

void HttpServer::State::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (!self->open) return;
    if (!ec && self->sessions + self->clients.size() < kMaxConnections) std::make_shared<Session>(std::move(socket), self)->read();
    // Beyond the limit the socket closes unanswered as it goes out of scope.
    self->accept();
  });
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
    self->write_next(c);
  });
}

HttpServer::HttpServer(net::io_context& io, const tcp::endpoint& where, std::string stream_path, Handler handler)
    : state_(std::make_shared<State>(io, std::move(stream_path), std::move(handler))) {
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
  for (auto c : std::list<std::shared_ptr<StreamClient>>(state_->clients)) state_->drop(c);
}

} // namespace kestrin::serve
