/*
 * Plays the server end of a TLS WebSocket for tests, on a loopback port the system picks. The
 * listener is open from a StandIn's construction, so a test can point its client there before it
 * awaits accept(). Each accept() carries one connection through TCP, TLS and the HTTP upgrade,
 * then hands it over as a StandInConnection that owns its socket. The test scripts the rest by
 * awaiting receive(), send() and close(), or cuts it with drop().
 */
#pragma once

// A stand-in for the back end and its relay: a WebSocket server on loopback, with TLS from a
// test certificate authority, that tests drive message by message.

#include "server/network/websocket.h"
#include "server/runtime/channels.h"

#include <gtest/gtest.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// ASSERT_TRUE for coroutines, which cannot use a plain return.
#define CO_ASSERT_TRUE(condition)                                                                                      \
    if (!(condition)) {                                                                                                \
        ADD_FAILURE() << "failed: " #condition;                                                                        \
        co_return;                                                                                                     \
    }

namespace server::test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;

// A file that cannot be opened gives an empty string and no error here; the PEM calls in StandIn's
// constructor would then throw.
inline std::string read_test_file(const std::string& name) {
    std::ifstream file(std::string(TOLVA_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline const network::TrustedRoots& test_roots() {
    static const network::TrustedRoots roots{read_test_file("tls/ca.pem")};
    return roots;
}

// The server side of one accepted WebSocket.
class StandInConnection {
public:
    using Socket = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    StandInConnection(std::unique_ptr<Socket> socket, beast::websocket::request_type request)
        : socket_(std::move(socket)), request(std::move(request)) {}

    // Read errors come back as messages instead of exceptions, so a test can check how the
    // connection ended.
    runtime::Task<network::WebSocketMessage> receive() {
        beast::flat_buffer buffer;
        boost::system::error_code error;
        co_await socket_->async_read(buffer, asio::redirect_error(runtime::use_awaitable, error));
        // A finished closing handshake is also reported as an error, so it must be told apart
        // before the general check, which would make it Kind::end.
        if (error == beast::websocket::error::closed)
            co_return network::WebSocketMessage{network::WebSocketMessage::Kind::closed, {}};
        if (error) co_return network::WebSocketMessage{network::WebSocketMessage::Kind::end, error.message()};
        co_return network::WebSocketMessage{socket_->got_text() ? network::WebSocketMessage::Kind::text
                                                                : network::WebSocketMessage::Kind::binary,
                                            beast::buffers_to_string(buffer.data())};
    }

    // The bytes are not copied here, so they must outlive the awaited task. A write error is
    // dropped; a lost peer shows at the next receive().
    runtime::Task<void> send(std::string_view data, bool text = true) {
        // The stream keeps this setting between messages, so it is set before each write.
        socket_->text(text);
        boost::system::error_code error;
        co_await socket_->async_write(asio::buffer(data.data(), data.size()),
                                      asio::redirect_error(runtime::use_awaitable, error));
    }

    runtime::Task<void> close() {
        boost::system::error_code error;
        co_await socket_->async_close(beast::websocket::close_code::normal,
                                      asio::redirect_error(runtime::use_awaitable, error));
    }

    // Drops the connection without a closing handshake.
    void drop() { beast::get_lowest_layer(*socket_).socket().close(); }

private:
    std::unique_ptr<Socket> socket_;

public:
    // The client's upgrade request, kept so that tests can check its target and headers.
    const beast::websocket::request_type request;
};

class StandIn {
public:
    explicit StandIn(runtime::Executor executor)
        : executor_(executor), acceptor_(executor, {asio::ip::make_address("127.0.0.1"), 0}),
          tls_(asio::ssl::context::tls_server) {
        const auto certificate = read_test_file("tls/server.pem");
        const auto key = read_test_file("tls/server.key");
        tls_.use_certificate_chain(asio::buffer(certificate));
        // With the certificate already loaded, OpenSSL refuses a key that does not match it, and
        // the constructor throws.
        tls_.use_private_key(asio::buffer(key), asio::ssl::context::pem);
    }

    // The acceptor bound to port 0 and holds the number the system chose. Once stop() has closed
    // it this throws, so take the URLs before.
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::string https_url() const { return "https://127.0.0.1:" + std::to_string(port()); }
    std::string wss_url(const std::string& path) const { return "wss://127.0.0.1:" + std::to_string(port()) + path; }

    // The next WebSocket; none when the TCP, TLS or WebSocket step failed.
    runtime::Task<std::unique_ptr<StandInConnection>> accept() {
        auto socket =
            std::make_unique<StandInConnection::Socket>(co_await acceptor_.async_accept(runtime::use_awaitable), tls_);
        boost::system::error_code error;
        co_await socket->next_layer().async_handshake(asio::ssl::stream_base::server,
                                                      asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return nullptr;
        beast::flat_buffer buffer;
        beast::websocket::request_type request;
        // Read here rather than inside the WebSocket accept, so that the request can be kept. A
        // client sends no frames before the answer, so the buffer can be dropped afterwards.
        co_await beast::http::async_read(socket->next_layer(), buffer, request,
                                         asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return nullptr;
        co_await socket->async_accept(request, asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return nullptr;
        co_return std::make_unique<StandInConnection>(std::move(socket), std::move(request));
    }

    // An accept() still waiting for a client ends with an error; connections already handed over
    // stay open.
    void stop() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }

private:
    runtime::Executor executor_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ssl::context tls_;
};

}  // namespace server::test_support
