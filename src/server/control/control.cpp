#include "server/control/control.h"

#include "base/utf8.h"
#include "server/core/log.h"
#include "server/network/network_state.h"
#include "server/daemon/registry.h"
#include "server/protocol/hello.h"
#include "server/runtime/select.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <unistd.h>

namespace server {

namespace asio = boost::asio;
using runtime::Task;
using Event = protocol::ControlEvent;

Task<void> ControlConnection::write(const Event& event) {
    std::string line = event.serialize();
    line += '\n';
    co_await write_bytes(line);
}

Task<void> ControlConnection::write_bytes(std::string_view bytes) {
    using namespace boost::asio::experimental::awaitable_operators;
    // A peer that takes nothing would hold the connection, its place in the events and what
    // it was being sent for good.
    constexpr std::size_t piece = 1 << 16;
    const auto charge = state->output_budget->charge(bytes.size());
    for (std::size_t at = 0; alive && at < bytes.size(); at += piece) {
        backlog->writing.store(bytes.size() - at);
        auto raced = co_await (writer.write_all(bytes.substr(at, piece)) || runtime::sleep_for(write_stall_limit) ||
                               backlog->shed_now.wait());
        // A shed that came as the write ended may have woken only the wait the write cancelled.
        if (raced.index() != 0 || !std::get<0>(raced) || backlog->ended.load()) alive = false;
    }
    backlog->writing.store(0);
}

void ControlConnection::start(Task<void> task) { runtime::spawn(state->executor, std::move(task)); }

Task<void> ControlConnection::refuse(std::string_view type, std::string id, std::string word) {
    if (auto answer = refusal(type, std::move(id), std::move(word))) co_await write(*answer);
}

Task<std::optional<AnswerSlot>> ControlConnection::slot_for(std::string_view type, const std::string& id,
                                                            std::size_t holding) {
    auto slot = answers.take(type, id, holding);
    if (!slot) co_await refuse(type, id, "busy");
    co_return slot;
}

Task<void> ControlConnection::write_replay(Snapshot& snapshot) {
    // The replay can hold hundreds of thousands of lines: they go out in large writes.
    constexpr std::size_t flush_at = 1 << 16;
    std::string batch;
    auto add = [&](const Event& event) {
        batch += event.serialize();
        batch += '\n';
    };
    // Each record is let go once it is written: the log may have dropped it meanwhile, and
    // until then it counts for this connection.
    auto logs = std::move(snapshot.records);
    auto pins = std::move(snapshot.pins);
    auto after = std::move(snapshot.after_records);
    std::size_t next_log = 0, next_after = 0;
    auto records_left = [&] { return next_log < logs.size(); };
    std::vector<std::pair<std::size_t, std::shared_ptr<const LogRecord>>> batched;  // log index and record
    while (alive && (records_left() || next_after < after.size() || !batch.empty())) {
        while (batch.size() < flush_at && records_left()) {
            auto& [session, records] = logs[next_log];
            if (auto event = replay_event(session, *records.front())) add(*event);
            batched.emplace_back(next_log, std::move(records.front()));
            records.pop_front();
            if (records.empty()) ++next_log;
        }
        while (batch.size() < flush_at && !records_left() && next_after < after.size()) add(after[next_after++]);
        if (!batched.empty()) {
            Lock lock(state->registry_mutex);
            for (const auto& [index, record] : batched) pins[index]->written(*record);
        }
        for (const auto& [index, record] : batched)
            if (index < next_log) pins[index].reset();
        batched.clear();
        co_await write_bytes(batch);
        batch.clear();
    }
    {
        Lock lock(state->registry_mutex);
        pins.clear();
        backlog->replay->released.store(0);
    }
}

std::string party_of(const std::optional<std::string>& origin) { return origin ? "device " + *origin : "local"; }

namespace {

constexpr std::size_t reply_capacity = 16;
// Pages count in the party's room already: this bounds only how many wait in line.
constexpr std::size_t page_capacity = 16;

// Events a remote connection is never sent.
bool hidden_from_remote(const Event& event) {
    return std::holds_alternative<Event::SessionEdit>(event.value) ||
           std::holds_alternative<Event::DevicePaired>(event.value) ||
           std::holds_alternative<Event::AccountDeviceAdded>(event.value);
}

// Reads request lines and hands them to the loop, one at a time.
Task<void> read_requests(std::unique_ptr<BufferedReader> reader, runtime::Sender<Line> lines) {
    for (;;) {
        Line line = co_await reader->read_line();
        if (line.status == Line::Status::line) {
            if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            if (!base::is_valid_utf8(line.text)) line = Line{Line::Status::error, {}};
        }
        const bool last = line.status != Line::Status::line;
        const bool taken = co_await lines.send(std::move(line));
        if (!taken || last) co_return;
    }
}

}  // namespace

Task<void> run_control_connection(std::optional<std::string> origin, std::optional<pid_t> local_peer,
                                  std::shared_ptr<ServerState> state, std::unique_ptr<BufferedReader> reader,
                                  std::unique_ptr<ByteWriter> writer) {
    auto executor = co_await asio::this_coro::executor;
    const bool remote = origin.has_value();
    runtime::Subscription<Event> events;
    Snapshot snapshot;
    const auto replay = std::make_shared<ReplayHold>(state->output_budget);
    {
        Lock lock(state->registry_mutex);
        ++state->registry.control_connections;
        events = state->events.subscribe(executor);
        snapshot = take_snapshot(state->registry, remote, replay);
    }
    struct CountDown {
        ServerState& state;
        ~CountDown() {
            Lock lock(state.registry_mutex);
            --state.registry.control_connections;
        }
    } count_down{*state};

    auto replies = runtime::bounded_channel<Event>(executor, reply_capacity);
    auto answers = runtime::bounded_channel<Answer>(executor, ConnectionAnswers::in_flight_limit);
    auto pages = runtime::bounded_channel<Answer>(executor, page_capacity);
    ControlConnection connection{origin, state, *writer, replies.sender,
                                 ConnectionAnswers(state->output_budget,
                                                   state->answer_rooms.room_of(connection_party(origin, local_peer)),
                                                   std::move(answers.sender), std::move(pages.sender))};
    connection.answers.wake_when_room(connection.waker);
    struct PromptRoute {
        ServerState& state;
        std::uint64_t route;
        ~PromptRoute() { state.prompt_routes.remove(route); }
    } prompt_route{*state, state->prompt_routes.add([prompts = connection.prompts](const std::string& prompt,
                                                                                   std::optional<std::string> error) {
                       prompts->answer(prompt, std::move(error));
                   })};
    connection.prompt_route = prompt_route.route;
    connection.backlog->replay = replay;
    connection.backlog->answers = connection.answers.held();
    state->output_budget->enrol(connection.backlog);

    // Every event is named before it is awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    const Event welcome{
        Event::Welcome{protocol::kProtocolVersion, "0.1.0", static_cast<std::uint32_t>(::getpid()),
                       std::vector<std::string>(protocol::kWelcomeFeatures.begin(), protocol::kWelcomeFeatures.end()),
                       state->build_id, std::nullopt}};
    co_await connection.write(welcome);
    const Event sessions{Event::Sessions{std::move(snapshot.sessions)}};
    co_await connection.write(sessions);
    const Event layout{Event::Layout{std::move(snapshot.layout)}};
    co_await connection.write(layout);
    if (auto addresses = network::addresses_event(state->network)) co_await connection.write(*addresses);
    co_await connection.write_replay(snapshot);
    const Event replayed{Event::Replayed{}};
    co_await connection.write(replayed);
    const Event pending{Event::DevicesPending{network::pending_devices(state->network)}};
    co_await connection.write(pending);
    // A reader started now would miss its abort, and hold the connection open for good.
    if (!connection.alive) co_return;

    auto lines = runtime::bounded_channel<Line>(executor, 1);
    auto reader_task = runtime::spawn(executor, read_requests(std::move(reader), std::move(lines.sender)));
    auto& waker = connection.waker;
    log::RepeatLimit unknown_requests;
    lines.receiver.use_waker(waker);
    events.use_waker(waker);
    replies.receiver.use_waker(waker);
    answers.receiver.use_waker(waker);
    pages.receiver.use_waker(waker);

    while (connection.alive) {
        std::optional<Line> line;
        runtime::Received<Event> broadcast;
        std::optional<Event> reply;
        std::optional<Answer> answer;
        // Past its tasks in flight the connection is read no further until one ends.
        auto poll_line = [&] {
            return connection.answers.has_room() && lines.receiver.try_receive(line) != runtime::Poll::empty;
        };
        auto poll_event = [&] {
            return (broadcast = events.try_receive()).kind != runtime::Received<Event>::Kind::empty;
        };
        auto poll_reply = [&] { return replies.receiver.try_receive(reply) == runtime::Poll::ready; };
        auto poll_answer = [&] {
            return answers.receiver.try_receive(answer) == runtime::Poll::ready ||
                   pages.receiver.try_receive(answer) == runtime::Poll::ready;
        };
        const auto shed = [&] { return connection.backlog->is_shed(); };
        while (!shed() && !runtime::poll_ready(poll_line, poll_event, poll_reply, poll_answer)) co_await waker->wait();
        if (shed()) break;

        if (reply) {
            co_await connection.write(*reply);
        } else if (answer) {
            // Its place goes to the next task now: the write counts the line on its own.
            const std::string bytes = std::move(answer->line);
            answer.reset();
            co_await connection.write_bytes(bytes);
        } else if (broadcast.kind != runtime::Received<Event>::Kind::empty) {
            if (broadcast.kind != runtime::Received<Event>::Kind::value) break;  // lagged or closed
            if (!(remote && hidden_from_remote(*broadcast.value))) co_await connection.write(*broadcast.value);
        } else {
            if (!line || line->status != Line::Status::line) break;
            auto request = protocol::ControlRequest::deserialize(line->text);
            if (!request) {
                if (auto held = unknown_requests.admit(log::RepeatLimit::Clock::now()))
                    log::warn(log::core, "认不得的请求", {{"err", request.error().message}, {"held_back", *held}});
                if (!request.error().past_bound) continue;
                if (auto named = protocol::ControlRequest::name_of(line->text))
                    co_await connection.refuse(named->type, std::move(named->id), "too-large");
                continue;
            }
            co_await dispatch_request(connection, std::move(*request));
        }
    }
    reader_task.abort();
}

}  // namespace server
