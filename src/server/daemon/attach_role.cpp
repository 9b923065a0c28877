// The daemon's side of an attach connection: find or create the session, register the
// client with it, send the screen, then relay frames both ways.

#include "server/daemon/connection.h"

#include "server/core/log.h"
#include "server/core/replies.h"
#include "server/protocol/attach_frame.h"
#include "server/runtime/output_budget.h"
#include "server/session/threads.h"
#include "server/daemon/session_create.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace server {

namespace {

using namespace boost::asio::experimental::awaitable_operators;
using runtime::Task;
using Frame = protocol::AttachFrame;

constexpr std::string_view session_ended = "会话已经结束";
// How often a frame waiting for room looks at what the client took meanwhile: well within a stop.
constexpr auto taking_looked_at = runtime::stopped_after / 4;
constexpr std::string_view refused_session_id = "会话 id 太长或有不许用的字符";

Task<bool> read_exact(BufferedReader& reader, std::span<char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const auto result = co_await reader.read_some(out.subspan(filled));
        if (result.error || result.count == 0) co_return false;
        filled += result.count;
    }
    co_return true;
}

// A long frame's payload, read piece by piece: each piece takes its share of the reader's
// rooms first, and a frame that stops coming for the stall limit ends the connection. None
// when the stream ends or stalls.
Task<std::optional<std::string>> read_long_payload(BufferedReader& reader, std::uint32_t length) {
    protocol::PayloadBuffer payload(length);
    RoomCount counted(reader.room());
    std::size_t taken = 0;
    while (!payload.complete()) {
        const std::span<char> piece = payload.next_piece();
        taken += piece.size();
        co_await counted.reach_in_party(taken);
        co_await counted.reach_in_all(taken);
        auto read = co_await (read_exact(reader, piece) || runtime::sleep_for(line_stall_limit));
        if (read.index() == 1 || !std::get<0>(read)) co_return std::nullopt;
    }
    co_return payload.take();
}

// Reads the client's frames into the session until the stream ends, a frame is bad or
// the session has gone. What waits for the session is bounded: Input in the session's input
// room, and of sizes only the newest.
Task<void> read_attach_frames(BufferedReader& reader, session::SessionSender session, session::InputQueue& input,
                              std::uint64_t client) {
    const auto sizes = std::make_shared<session::Newest<protocol::Size>>();
    for (;;) {
        std::array<char, protocol::kFrameHeaderSize> header_bytes{};
        const bool have_header = co_await read_exact(reader, header_bytes);
        if (!have_header) co_return;
        const auto header = protocol::parse_frame_header(std::span<const std::uint8_t, protocol::kFrameHeaderSize>(
            reinterpret_cast<const std::uint8_t*>(header_bytes.data()), header_bytes.size()));
        if (!header) {
            log::debug(log::core, "attach 读帧出错", {{"err", header.error().text()}});
            co_return;
        }
        std::optional<std::string> bytes;
        if (header->length > uncounted_buffer_bytes) {
            bytes = co_await read_long_payload(reader, header->length);
        } else {
            protocol::PayloadBuffer payload(header->length);
            bool whole = true;
            while (whole && !payload.complete()) whole = co_await read_exact(reader, payload.next_piece());
            if (whole) bytes = payload.take();
        }
        if (!bytes) co_return;
        auto frame = Frame::decode(header->type, std::move(*bytes));
        if (!frame) co_return;
        std::optional<session::SessionCommand> refused;
        if (auto* typed = std::get_if<Frame::Input>(&frame->value)) {
            // Nothing more is read from this client while the session's input is full.
            const std::size_t cost = typed->bytes.size() + session::input_command_cost;
            co_await input.reserve(cost);
            refused = session.try_send(session::Input{client, std::move(typed->bytes)});
            if (refused) input.release(cost);
        } else if (auto* resize = std::get_if<Frame::Resize>(&frame->value)) {
            if (sizes->put(protocol::Size{resize->cols, resize->rows, resize->width, resize->height}))
                refused = session.try_send(session::Resize{client, sizes});
        }
        if (refused) co_return;
    }
}

Task<bool> write_frame(ByteWriter& writer, Frame frame) {
    const std::string bytes = frame.encode();
    co_return co_await writer.write_all(bytes);
}

// Completes once the client has had `write_stall_limit` to take a frame. Meanwhile what it
// takes from the socket counts as its own progress: a frame waits for room until the client
// has read much of what is ahead of it, which for a slow reader takes longer than a stop.
Task<void> stall(ByteWriter& writer, session::ClientReceiver& output) {
    const auto until = std::chrono::steady_clock::now() + write_stall_limit;
    // Looked at first after a while: most frames are taken at once, and go without a look.
    std::optional<std::int64_t> progress;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        co_await runtime::sleep_for(std::min<std::chrono::steady_clock::duration>(taking_looked_at, until - now));
        const std::optional<std::int64_t> since = writer.peer_progress();
        if (since && progress && *since > *progress) output.took_some();
        progress = since;
    }
}

// The session's output to the client, its screen first, until the session lets go of it or
// a write fails. A client past its own bound loses output, not its connection; one that does
// not take a frame within the stall limit is ended, as it would hold that frame for good.
Task<void> relay_output(ByteWriter& writer, session::ClientReceiver& output) {
    for (;;) {
        auto message = co_await output.receive();
        if (!message) co_return;
        Frame frame;
        bool last = false;
        if (auto* bytes = std::get_if<session::ClientOutput>(&*message)) {
            frame.value = Frame::Output{*bytes->bytes};
        } else if (auto* size = std::get_if<session::ClientSize>(&*message)) {
            frame.value = Frame::SessionSize{size->cols, size->rows};
        } else {
            frame.value = Frame::Exit{std::get<session::ClientExit>(*message).status};
            last = true;
        }
        auto written = co_await (write_frame(writer, std::move(frame)) || stall(writer, output));
        if (written.index() != 0 || !std::get<0>(written) || last) co_return;
    }
}

// A local base client back after its connection was lost while its session ended is told the
// end as if it had stayed: attached, an empty screen, then the session's exit.
Task<void> send_session_end(ByteWriter& writer, std::int32_t status) {
    const protocol::AttachReply reply{protocol::AttachReply::Attached{false}};
    if (!co_await write_attach_reply_line(writer, reply)) co_return;
    Frame screen;
    screen.value = Frame::Output{};
    if (!co_await write_frame(writer, std::move(screen))) co_return;
    Frame exit;
    exit.value = Frame::Exit{status};
    co_await write_frame(writer, std::move(exit));
}

// Registers the client with its session, sends the screen, then relays frames both ways
// until either side ends. The opening counts until the reply is written, so that an upgrade
// does not take the process over between the session's making and the client's answer.
Task<void> serve_attached(bool watch, protocol::Size size, std::optional<std::string> driver,
                          session::SessionSender session, bool created, BufferedReader& reader, ByteWriter& writer,
                          AcceptGate::Ticket opening) {
    auto answer_channel = runtime::oneshot_channel<session::AttachAnswer>(co_await boost::asio::this_coro::executor);
    session::SessionCommand command;
    if (watch)
        command = session::AttachClaim{std::move(answer_channel.sender), size, std::move(driver)};
    else
        command = session::AttachBase{size, std::move(answer_channel.sender)};
    std::string ended(session_ended);
    if (session.try_send(std::move(command))) {
        co_await send_attach_error(writer, std::move(ended));
        co_return;
    }
    auto answer = co_await answer_channel.receiver.receive();
    if (!answer) {
        co_await send_attach_error(writer, std::move(ended));
        co_return;
    }
    const std::uint64_t client = answer->client;

    protocol::AttachReply reply{protocol::AttachReply::Attached{created}};
    if (watch) {
        auto& attached = std::get<protocol::AttachReply::Attached>(reply.value);
        attached.cols = answer->cols;
        attached.rows = answer->rows;
    }
    // The screen's replay comes first on the client's output, made as the client reads it.
    // Whichever side ends first ends the other, and so does the budget shedding the client.
    const bool answered = co_await write_attach_reply_line(writer, reply);
    opening.release();
    if (answered)
        co_await (relay_output(writer, answer->output) || read_attach_frames(reader, session, *answer->input, client) ||
                  answer->output.dropped());
    session.try_send(session::Detach{client});
}

}  // namespace

Task<void> run_attach_role(protocol::Hello::Attach hello, std::optional<std::string> origin,
                           std::shared_ptr<ServerState> state, std::unique_ptr<BufferedReader> reader,
                           std::unique_ptr<ByteWriter> writer, AcceptGate::Ticket opening) {
    const bool remote = origin.has_value();
    if (!remote && hello.create) save_template(*state, *hello.create);
    if (hello.protocol != protocol::kProtocolVersion) {
        std::string message =
            fmt::format("tolvad 的协议是 {}，attach 的是 {}", protocol::kProtocolVersion, hello.protocol);
        co_await send_attach_error(*writer, std::move(message));
        co_return;
    }
    if (!is_session_id(hello.session)) {
        if (auto held = state->failed_attaches.admit(log::RepeatLimit::Clock::now()))
            log::warn(log::core, "会话 id 不收", {{"bytes", hello.session.size()}, {"held_back", *held}});
        co_await send_attach_error(*writer, std::string(refused_session_id));
        co_return;
    }
    const bool watch = hello.watch || remote;
    const std::optional<protocol::CreateSession> create = remote ? std::nullopt : hello.create;
    auto target = co_await attach_or_create(state, hello.session, create, hello.cols, hello.rows, !watch);
    if (!target) {
        std::string error = target.error().text();
        if (auto held = state->failed_attaches.admit(log::RepeatLimit::Clock::now()))
            log::warn(log::core, "连不上会话", {{"session", hello.session}, {"err", error}, {"held_back", *held}});
        co_await send_attach_error(*writer, std::move(error));
        co_return;
    }
    if (target->ended) {
        co_await send_session_end(*writer, *target->ended);
        co_return;
    }
    const protocol::Size size{hello.cols, hello.rows, hello.width, hello.height};
    std::optional<std::string> driver;
    if (watch && hello.drive && hello.cols != 0 && hello.rows != 0) driver = origin.value_or("");
    auto served = serve_attached(watch, size, std::move(driver), std::move(target->session), target->created, *reader,
                                 *writer, std::move(opening));
    // On the session's worker, a key goes from the socket to the session and its echo from the
    // session to the socket without waking another thread.
    const runtime::Executor here = co_await boost::asio::this_coro::executor;
    const runtime::Executor& worker = target->worker;
    if (!worker || &worker.context() == &here.context()) {
        co_await std::move(served);
        co_return;
    }
    reader->move_to(worker);
    writer->move_to(worker);
    auto moved = boost::asio::co_spawn(worker, std::move(served), runtime::use_awaitable);
    co_await std::move(moved);
}

}  // namespace server
