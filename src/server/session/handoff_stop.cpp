// A session's stop for a hand-off to the next build: the reader paused and the writer
// drained before the record goes out, the screen captured when its turn to be written comes,
// and the session going on as before when the hand-off is cancelled.

#include "server/session/state.h"

namespace server::session {

void State::handoff_begin(HandoffBegin message) {
    handoff.emplace(std::move(message.reply));
    handoff_limit_passed = false;
    drain();
    handoff_deadline = Clock::now() + timings.handoff_limit;
    if (reader_ended) {
        reader_stopped = true;
    } else {
        reader_stopped = false;
        reader->request_pause();
        reader->interrupt();
        nudge_deadline = Clock::now() + timings.handoff_nudge;
    }
    check_handoff();
}

void State::nudge() {
    nudge_deadline.reset();
    if (handoff && !reader_ended) {
        reader->interrupt();
        nudge_deadline = Clock::now() + timings.handoff_nudge;
    }
}

void State::drain() {
    input.send_drain_marker();
    ++drains_pending;
    writer_drained = false;
}

void State::writer_drain_answered() {
    if (drains_pending > 0) --drains_pending;
    writer_drained = drains_pending == 0;
    check_handoff();
}

void State::handoff_cancel() {
    handoff.reset();
    handed_over = false;
    for (auto& held : std::exchange(held_prompts, {})) prompt(std::move(held));
    nudge_deadline.reset();
    handoff_deadline.reset();
    handoff_limit_passed = reader_stopped = false;
    reader->resume();
}

void State::check_handoff() {
    if (!handoff || !reader_stopped) return;
    if (!writer_drained || !enter_queue.empty() || !key_queue.empty()) {
        if (!handoff_limit_passed) return;
        log::warn(log::session, "交接时输入没写完，不等了", {{"session", id}});
    }
    auto reply = std::move(*handoff);
    handoff.reset();
    nudge_deadline.reset();
    handoff_deadline.reset();
    handed_over = true;
    std::move(reply).send(handoff_record());
}

void State::handoff_capture(HandoffCapture message) {
    if (!handed_over) return;
    auto taken = capture();
    if (!taken) log::warn(log::session, "交接时拍不了快照", {{"session", id}, {"err", vt::code(taken.error())}});
    std::string unread;
    for (const auto& waiting : from_reader)
        if (const auto* chunk = std::get_if<Output>(&waiting)) unread += chunk->bytes;
    std::move(message.reply).send(HandoffScreen{handoff_record(), taken ? *taken : nullptr, std::move(unread)});
}

protocol::SessionHandoff State::handoff_record() const {
    protocol::SessionHandoff record;
    record.id = id;
    record.master_fd = master.get();
    record.pid = pid;
    record.size = size;
    if (base_size != size) record.client_size = base_size;
    record.startup = startup;
    record.prompt_seen = prompt_seen;
    record.pwd = last_pwd;
    record.closing = kill_deadline.has_value();
    if (exited) record.exited = exit_status;  // none when it ended without a status
    record.foreground = foreground;
    return record;
}

}  // namespace server::session
