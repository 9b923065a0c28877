#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Why a machine link did not come up or ended.
struct LinkError {
    enum class Kind {
        handshake,        // `reason` is "refused", "rejected", "bad welcome", "timeout" or "bad key"
        closed,           // the transport or the link ended
        pendingApproval,  // the other machine knows this one's key, its user has not approved it yet
        transport,        // the transport could not start; `reason` describes why
    };

    Kind kind = Kind::closed;
    QString reason;
    std::optional<int> refusedStatus;  // a WebSocket upgrade answered with this HTTP status

    static LinkError handshake(QString reason) { return {Kind::handshake, std::move(reason), {}}; }
    static LinkError closed() { return {Kind::closed, {}, {}}; }
    static LinkError pendingApproval() { return {Kind::pendingApproval, {}, {}}; }
    static LinkError transport(QString description) { return {Kind::transport, std::move(description), {}}; }
    static LinkError refused(int status);

    // The other machine's daemon turned this one away: it does not know the key or the offer.
    bool isRefusal() const;
    QString description() const;
    friend bool operator==(const LinkError&, const LinkError&) = default;
};

// A plain byte pipe under a machine link. The link calls every operation on its own thread,
// where the transport makes its sockets, so every callback arrives on that thread too.
class LinkTransport {
public:
    using Completion = std::function<void(std::optional<LinkError>)>;

    virtual ~LinkTransport() = default;

    // `ready` is called once: without an error once bytes can flow, else with what kept them
    // from it. `closed` is called (maybe more than once) when the transport ends after that.
    virtual void start(Completion ready, std::function<void()> closed) = 0;
    // `completion` is called once, when the bytes were handed on or the send failed.
    virtual void send(QByteArray bytes, Completion completion) = 0;
    // The next chunk: bytes, an empty chunk (nothing this time, ask again) or none (ended).
    virtual void receive(std::function<void(std::optional<QByteArray>)> completion) = 0;
    // Pending sends complete with an error, a pending receive with none; no other callback follows.
    virtual void cancel() = 0;
};
