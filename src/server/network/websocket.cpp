#include "server/network/websocket.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <optional>
#include <variant>

namespace server::network {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

#include "web_roots.inc"  // kWebRoots: the built-in roots as one PEM text

struct Address {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;  // path and query
};

base::Result<Address> parse_url(std::string_view url) {
    Address address;
    if (url.starts_with("wss://")) {
        address.secure = true;
        url.remove_prefix(6);
    } else if (url.starts_with("ws://")) {
        url.remove_prefix(5);
    } else {
        return base::fail("not a WebSocket address");
    }
    const auto slash = url.find_first_of("/?");
    std::string_view authority = url.substr(0, slash);
    address.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (address.target.front() == '?') address.target.insert(0, "/");
    if (authority.find('@') != std::string_view::npos) return base::fail("the address carries user information");
    std::string_view port;
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return base::fail("the address has a bad host");
        address.host = std::string(authority.substr(1, close - 1));
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return base::fail("the address has a bad host");
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = authority.rfind(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (address.host.empty()) return base::fail("the address has no host");
    if (port.empty()) port = address.secure ? "443" : "80";
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return base::fail("the address has a bad port");
    address.port = std::string(port);
    return address;
}

std::string host_header(const Address& address) {
    const bool default_port = address.port == (address.secure ? "443" : "80");
    const bool ipv6 = address.host.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + address.host + "]" : address.host;
    return default_port ? host : host + ":" + address.port;
}

base::Error client_error(const boost::system::error_code& error) { return base::Error(error.message()); }

template <typename Stream>
class BeastWebSocket final : public WebSocket {
public:
    BeastWebSocket(std::unique_ptr<websocket::stream<Stream>> socket, runtime::Executor strand,
                   std::shared_ptr<ssl::context> context)
        : context_(std::move(context)), socket_(std::move(socket)), strand_(std::move(strand)) {}

    runtime::Task<base::Result<>> send_text(std::string_view text) override {
        socket_->text(true);
        co_return co_await write(asio::buffer(text.data(), text.size()));
    }

    runtime::Task<base::Result<>> send_binary(std::span<const std::uint8_t> bytes) override {
        socket_->binary(true);
        co_return co_await write(asio::buffer(bytes.data(), bytes.size()));
    }

    runtime::Task<WebSocketMessage> receive() override {
        beast::flat_buffer buffer;
        boost::system::error_code error;
        co_await socket_->async_read(buffer, asio::redirect_error(runtime::use_awaitable, error));
        if (error == websocket::error::closed) co_return WebSocketMessage{WebSocketMessage::Kind::closed, {}};
        if (error == asio::error::eof || error == ssl::error::stream_truncated) {
            co_return WebSocketMessage{WebSocketMessage::Kind::end, {}};
        }
        if (error) co_return WebSocketMessage{WebSocketMessage::Kind::error, error.message()};
        co_return WebSocketMessage{socket_->got_text() ? WebSocketMessage::Kind::text : WebSocketMessage::Kind::binary,
                                   beast::buffers_to_string(buffer.data())};
    }

    runtime::Task<void> close() override {
        boost::system::error_code error;
        co_await socket_->async_close(websocket::close_code::normal,
                                      asio::redirect_error(runtime::use_awaitable, error));
    }

    runtime::Executor strand() const override { return strand_; }

private:
    runtime::Task<base::Result<>> write(asio::const_buffer bytes) {
        boost::system::error_code error;
        co_await socket_->async_write(bytes, asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return base::fail(client_error(error));
        co_return base::Result<>{};
    }

    std::shared_ptr<ssl::context> context_;  // outlives the stream that uses it
    std::unique_ptr<websocket::stream<Stream>> socket_;
    runtime::Executor strand_;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <typename Stream>
runtime::Task<base::Result<std::unique_ptr<WebSocket>>>
handshake(std::unique_ptr<websocket::stream<Stream>> socket, const Address& address, const WebSocketRequest& request,
          runtime::Executor strand, std::shared_ptr<ssl::context> context = nullptr) {
    boost::system::error_code error;
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        co_await socket->next_layer().async_handshake(ssl::stream_base::client,
                                                      asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return base::fail(client_error(error));
    }
    socket->set_option(websocket::stream_base::decorator([&request](websocket::request_type& http) {
        for (const auto& [name, value] : request.headers) http.set(name, value);
    }));
    const std::string host = host_header(address);
    co_await socket->async_handshake(host, address.target, asio::redirect_error(runtime::use_awaitable, error));
    if (error) co_return base::fail(client_error(error));
    beast::get_lowest_layer(*socket).expires_never();
    co_return std::make_unique<BeastWebSocket<Stream>>(std::move(socket), std::move(strand), std::move(context));
}

runtime::Task<base::Result<std::unique_ptr<WebSocket>>> open(Address address, const WebSocketRequest& request,
                                                             runtime::Executor strand) {
    boost::system::error_code error;
    tcp::resolver resolver(strand);
    auto endpoints = co_await resolver.async_resolve(address.host, address.port,
                                                     asio::redirect_error(runtime::use_awaitable, error));
    if (error) co_return base::fail(client_error(error));

    if (!address.secure) {
        auto socket = std::make_unique<websocket::stream<PlainStream>>(strand);
        co_await beast::get_lowest_layer(*socket).async_connect(endpoints,
                                                                asio::redirect_error(runtime::use_awaitable, error));
        if (error) co_return base::fail(client_error(error));
        co_return co_await handshake(std::move(socket), address, request, strand);
    }

    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_verify_mode(ssl::verify_peer);
    if (!request.roots->pem.empty()) {
        context->add_certificate_authority(asio::buffer(request.roots->pem), error);
        if (error) co_return base::fail(client_error(error).context("the trusted roots do not load"));
    }
    context->set_verify_callback(ssl::host_name_verification(address.host));
    auto socket = std::make_unique<websocket::stream<TlsStream>>(strand, *context);
    if (!SSL_set_tlsext_host_name(socket->next_layer().native_handle(), address.host.c_str())) {
        co_return base::fail("the host name does not fit TLS");
    }
    co_await beast::get_lowest_layer(*socket).async_connect(endpoints,
                                                            asio::redirect_error(runtime::use_awaitable, error));
    if (error) co_return base::fail(client_error(error));
    co_return co_await handshake(std::move(socket), address, request, strand, std::move(context));
}

}  // namespace

const TrustedRoots& TrustedRoots::built_in() {
    static const TrustedRoots roots{std::string(kWebRoots)};
    return roots;
}

bool valid_header_value(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

runtime::Task<base::Result<std::unique_ptr<WebSocket>>> connect_websocket(WebSocketRequest request) {
    for (const auto& [name, value] : request.headers) {
        if (!valid_header_value(value)) co_return base::fail("invalid HTTP header value");
    }
    auto address = parse_url(request.url);
    if (!address) co_return std::unexpected(std::move(address).error());
    const runtime::Executor strand = co_await asio::this_coro::executor;
    asio::steady_timer timer(strand, request.limit);
    auto outcome = co_await (open(std::move(*address), request, strand) || timer.async_wait(runtime::use_awaitable));
    if (outcome.index() == 1) co_return base::fail(request.timeout_error);
    co_return std::move(std::get<0>(outcome));
}

}  // namespace server::network
