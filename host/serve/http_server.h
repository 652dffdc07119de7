// The HTTP side of the live page, over Boost.Beast on one Asio thread: each
// connection reads a request (header and body bounded), hands it to the
// page's handler and writes the answer, keeping the connection alive; a
// request for the event stream instead joins the stream, which gets every
// event as one server-sent event. A stream client that falls far behind is
// dropped rather than queued for without end.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrin::serve {

struct HttpRequest {
  std::string method; // GET, POST, ...
  std::string target; // as sent: path and query
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class EventStream;

class HttpServer {
public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // Listens at once; throws boost::system::system_error when the address cannot be had.
  HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& where, std::string stream_path, Handler handler);
  ~HttpServer();

  unsigned short port() const;
  // Sends one event to every stream client.
  void publish(const std::string& json);
  void close();

  struct State; // the listener, the stream clients, the handler: shared with the connections

private:
  std::shared_ptr<State> state_;
};

} // namespace kestrin::serve
