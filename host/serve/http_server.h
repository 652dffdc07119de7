// The HTTP side of the live page, over Boost.Beast on one Asio thread: each
// connection reads a request's head, lets the page judge it (who asks, which
// path, how large a body it may bring) before any body is read, then reads
// the body, hands the request to the page's handler and writes the answer,
// keeping the connection alive; a request for the event stream instead joins
// the stream, which gets every event as one server-sent event.
//
// No client can hold the server for long or make it hold much: a head has a
// short deadline of its own and bodies a longer one; requests and event
// streams are counted apart, so one kind cannot crowd out the other; a full
// server makes room by closing the connection that has waited longest for
// its request, and answers 503 when none is waiting; bodies being read at
// once share one budget; a stream client that falls far behind is dropped
// rather than queued for without end. Every refusal is an answer with its
// reason, and the connection is closed only after the client has had it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "request.h"

namespace kestrin::serve {

// A HEAD request reaches the handler as its GET; the server leaves the body out of the answer.
struct HttpRequest {
  std::string method; // GET, POST, ...
  std::string target; // as sent: path and query
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers; // more header fields (a cookie)
};

// What the page makes of a request's head.
struct Admission {
  std::optional<HttpReply> refusal;                         // answered at once, the body unread, and the connection closed
  std::size_t body_limit = 0;                               // the most body bytes the request may bring
  std::vector<std::pair<std::string, std::string>> headers; // added to the answer
};

class HttpServer {
public:
  // Judges a head; may throw RequestError, answered as a refusal.
  using Screen = std::function<Admission(const RequestHead&)>;
  // Called once with the answer, at once or later, on the server's thread.
  using Respond = std::function<void(HttpReply)>;
  // May throw RequestError (a 4xx) or another exception (a 500) instead of answering.
  using Handler = std::function<void(HttpRequest, Respond)>;

  // Listens at once; throws boost::system::system_error when the address cannot be had.
  HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& where, std::string stream_path,
             Screen screen, Handler handler);
  ~HttpServer();

  unsigned short port() const;
  // Sends one event to every stream client.
  void publish(const std::string& json);
  void close();

  struct State; // the listener, the connections, the stream clients, the handler: shared with the connections

private:
  std::shared_ptr<State> state_;
};

} // namespace kestrin::serve
