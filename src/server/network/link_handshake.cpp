/*
 * Runs the responder side of a link's handshake as one coroutine: it reads a first line and one
 * framed message, works out who is calling, and answers with one welcome. The reading steps share
 * one FrameReader, so bytes that arrive behind the first line or message 1 stay buffered and leave
 * with the outcome. Settings are not written here: a new pairing or a changed name is returned as
 * a pending change. A failed step ends the coroutine with an error text and no outcome.
 */
#include "server/network/link_handshake.h"

#include "link/payloads.h"
#include "server/network/pairing.h"
#include "vt/utf8.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <array>

namespace server::network {
namespace {

using machine_link::Bytes;
using machine_link::ByteView;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Asked only after is_white_space has said no, so tab, newline and U+0085 turn into spaces
// although the ranges here cover them too. U+200D is not in the list, so emoji joined with it stay
// whole.
bool is_dropped(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x200B || c == 0x200C ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

ByteView bytes_of(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// Reads until `reader` has a frame, feeding what arrives into `frames`.
runtime::Task<base::Result<std::span<std::uint8_t>>> next_frame(ByteReader& reader, machine_link::FrameReader& frames) {
    std::array<char, 4096> chunk;
    for (;;) {
        // Buffered bytes come first: a frame that arrived together with earlier data must be
        // returned without waiting for a read that may bring nothing more.
        if (auto frame = frames.next()) co_return *frame;
        auto read = co_await reader.read_some(chunk);
        if (read.error) co_return base::fail(read.error.message());
        if (read.count == 0) co_return base::fail("unexpected end of file");
        frames.feed(bytes_of({chunk.data(), read.count}));
    }
}

struct Opening {
    machine_link::Mode mode;
    std::span<std::uint8_t> first_message;  // in the frame reader, valid until it is fed again
};

// 1-3 and 6: the first line, then handshake message 1; what follows it stays in `frames`.
runtime::Task<base::Result<Opening>> read_opening(ByteReader& reader, machine_link::FrameReader& frames) {
    using Status = machine_link::FirstLineReader::Status;
    machine_link::FirstLineReader line;
    std::array<char, 4096> chunk;
    while (line.status() == Status::more) {
        auto read = co_await reader.read_some(chunk);
        if (read.error) co_return base::fail(read.error.message());
        if (read.count == 0) co_return base::fail("unexpected end of file");
        const ByteView piece = bytes_of({chunk.data(), read.count});
        // One read can hold the end of the line and the start of message 1. If the line uses 20 of
        // 100 bytes, the other 80 go to `frames`; dropping them would lose the start of the
        // message.
        const std::size_t used = line.feed(piece);
        if (line.status() == Status::done) frames.feed(piece.subspan(used));
    }
    switch (line.status()) {
    case Status::too_long: co_return base::fail("第一行太长");
    case Status::not_text: co_return base::fail("第一行不是文字");
    case Status::unknown: co_return base::fail("认不得的连接方式：" + line.line());
    default: break;
    }
    auto frame = co_await next_frame(reader, frames);
    if (!frame) co_return base::fail(frame.error());
    // The span points into the buffer of `frames`, so message 1 has to be processed before
    // anything feeds `frames` again.
    co_return Opening{line.mode(), *frame};
}

}  // namespace

std::optional<std::string> clean_device_name(std::string_view name) {
    std::vector<char32_t> kept;
    for (char32_t c : vt::decode_utf8_lossy(name)) {
        if (is_white_space(c)) {
            // Leading white space is skipped and runs fold into one space, even across dropped
            // characters, because only kept characters are compared. "  My \t Phone " becomes "My
            // Phone" once the end is trimmed.
            if (!kept.empty() && kept.back() != U' ') kept.push_back(U' ');
        } else if (!is_dropped(c)) {
            kept.push_back(c);
        }
    }
    // Counts code points, not bytes. The cut comes before the trailing trim because it can itself
    // leave a space at the end: if the 64th kept character is a space, 63 remain.
    if (kept.size() > 64) kept.resize(64);
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
    if (kept.empty()) return std::nullopt;
    std::string out;
    for (char32_t c : kept) vt::append_utf8(out, c);
    return out;
}

runtime::Task<base::Result<HandshakeOutcome>> run_handshake(ByteReader& reader, ByteWriter& writer,
                                                            NetworkState& network, HandshakePlace& place) {
    using namespace boost::asio::experimental::awaitable_operators;
    // The two ciphers are placeholders to fill the struct; split() replaces them just before the
    // outcome is returned.
    HandshakeOutcome outcome{std::nullopt, {}, {}, {machine_link::NoiseCipher({}), machine_link::NoiseCipher({})}, {}};

    // A caller that stalls before its first message holds its handshake place only briefly.
    auto opened = co_await (read_opening(reader, outcome.frames) || runtime::sleep_for(network.link_timings.opening));
    // The `||` ends with whichever side finishes first and cancels the other; index 1 is the
    // timer. An error from read_opening is returned, not thrown, so it also counts as finishing
    // and is handled below.
    if (opened.index() == 1) co_return base::fail("握手超时");
    auto& opening = std::get<0>(opened);
    if (!opening) co_return base::fail(opening.error());
    // Reached once the whole frame of message 1 is in, not just the first line; from here the
    // place no longer counts as a stalled opening.
    network.handshakes.opened(place);
    const auto mode = opening->mode;

    // 4-5: the responder with the daemon's key.
    auto key = static_private_key(network);
    if (!key) co_return base::fail(key.error());
    // Pattern and prologue both follow from the mode in the first line. Noise mixes the prologue
    // into the handshake hash, so the two sides must use the same one.
    auto handshake = machine_link::HandshakeState::responder(machine_link::pattern_for(mode),
                                                             machine_link::prologue_for(mode), *key);

    // 7-9: message 1 and who sent it.
    auto payload = handshake.read_first_message(opening->first_message);
    if (!payload)
        co_return base::fail(std::string("握手第一条不对：") + std::string(machine_link::error_text(payload.error())));
    auto hello = machine_link::decode_device_hello(*payload);
    if (!hello) co_return base::fail(std::move(hello).error().context("握手第一条里的说明读不懂"));
    if (!handshake.remote_static()) co_return base::fail("没有手机的公钥");
    const auto caller_key = *handshake.remote_static();
    // None when nothing printable is left: a pairing then falls back to a fixed name, and a known
    // device keeps the name it has.
    const auto cleaned = clean_device_name(hello->name);

    machine_link::Welcome welcome{{}, host_name(), machine_name(network), false};
    if (mode == machine_link::Mode::pair) {
        // 11: a live offer's secret is the psk; the device exists once the first frame proves it.
        if (!hello->offer) co_return base::fail("配对没说是哪个");
        auto secret = pairing_secret(network, *hello->offer);
        if (!secret) co_return base::fail("配对密钥不认得或者过期了");
        // The offer is named inside message 1, so the key can be set only after reading that
        // message, and it must be set before message 2 is written.
        handshake.set_preshared_key(Bytes(secret->begin(), secret->end()));
        // The id is made now because the welcome carries it, while `outcome.device` stays empty
        // until the pairing is stored.
        welcome.device = new_id();
        outcome.device_name = cleaned.value_or("iPhone");
        outcome.change = StorePairing{*hello->offer, welcome.device, outcome.device_name, caller_key};
    } else {
        // 12: a paired device, or a device of the account.
        auto peer = identify_peer(network, caller_key);
        if (!peer) co_return base::fail("没配对过的手机");
        outcome.device_name = peer->device.name;
        welcome.pending = !peer->approved;
        // Only a paired device is renamed, and only when its cleaned name differs; a device known
        // through the account alone keeps its name.
        if (peer->paired && cleaned && *cleaned != peer->device.name) {
            outcome.change = RenameDevice{peer->device.id, *cleaned};
        }
        welcome.device = peer->device.id;
        outcome.device = peer->device.id;
    }

    // 13-15: the welcome, then the transport keys.
    auto message = handshake.write_second_message(machine_link::encode_welcome(welcome));
    if (!message) co_return base::fail(std::string(machine_link::error_text(message.error())));
    Bytes framed;
    machine_link::append_length_frame(framed, *message);
    const bool written = co_await writer.write_all({reinterpret_cast<const char*>(framed.data()), framed.size()});
    if (!written) co_return base::fail("write failed");
    // Checked after the write, so that a device awaiting approval still receives a welcome with
    // `pending` set before its link ends.
    if (welcome.pending) co_return base::fail("账号里的这台设备还没批准");
    outcome.ciphers = handshake.split();
    co_return outcome;
}

}  // namespace server::network
