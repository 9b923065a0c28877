#pragma once

// What the tasks of one control connection hold for it. At most `in_flight_limit` of them run
// at once: the connection reads no further request meanwhile, but prompts, which wait for
// their sessions and may wait for a program that reads nothing, have a bound of their own past
// which they are answered "busy". An answer counts, from when it is ready until the connection
// takes it to write, in the daemon's output budget and in the room of the connection's party.
// A task that makes something large (a picture, a transcript's page) first waits for room
// there, and its answer counts in what it took.

#include "server/protocol/control_event.h"
#include "server/runtime/channels.h"
#include "server/runtime/output_budget.h"
#include "server/runtime/party_rooms.h"
#include "server/transcript/subscription.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace server {

// The answer to a request of kind `type` refused with `word` ("busy", "too-large"), for the
// kinds answered by id; none for the others.
std::optional<protocol::ControlEvent> refusal(std::string_view type, std::string id, std::string word);

// Bytes counted among a connection's answers ready to be written, until they are let go.
class ReadyBytes {
public:
    ReadyBytes() = default;
    ReadyBytes(std::shared_ptr<std::atomic<std::size_t>> count, std::size_t bytes)
        : count_(std::move(count)), bytes_(bytes) {
        *count_ += bytes_;
    }
    ReadyBytes(ReadyBytes&& other) noexcept : count_(std::move(other.count_)), bytes_(std::exchange(other.bytes_, 0)) {}
    ReadyBytes& operator=(ReadyBytes&& other) noexcept {
        std::swap(count_, other.count_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~ReadyBytes() {
        if (count_) *count_ -= bytes_;
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
    std::size_t bytes_ = 0;
};

// A ready answer, or a line sent unasked, counted while it lives.
struct Answer {
    std::string line;  // with its line feed
    runtime::OutputBudget::Charge charge;
    runtime::PartyShare share;
    ReadyBytes ready;
    std::shared_ptr<const void> place;  // its task's place among those in flight
};

class AnswerSlot;

class ConnectionAnswers {
public:
    static constexpr std::size_t in_flight_limit = 16;

    // `pages`: where the lines the connection's tasks send unasked go.
    ConnectionAnswers(std::shared_ptr<runtime::OutputBudget> budget, std::shared_ptr<runtime::Budget> room,
                      runtime::Sender<Answer> ready, runtime::Sender<Answer> pages);

    // A place for a task answering a request of kind `type` with `id`, which holds `holding`
    // bytes of the request until it answers; none when the connection has its limit of prompts
    // (or, reading on past its limit, of tasks) in flight.
    std::optional<AnswerSlot> take(std::string_view type, std::string id, std::size_t holding = 0);
    // Whether a task more may start, else the connection reads no request until one ends;
    // `waker` is raised whenever one does.
    bool has_room() const;
    void wake_when_room(std::shared_ptr<runtime::Notify> waker);
    // Bytes of answers ready and not yet taken to be written.
    std::shared_ptr<const std::atomic<std::size_t>> held() const { return {shared_, &shared_->held}; }

    // Where the connection's transcripts send their pages.
    std::shared_ptr<transcript::PageOutlet> pages() const;

private:
    friend class AnswerSlot;
    struct Shared {
        std::shared_ptr<runtime::OutputBudget> budget;
        std::shared_ptr<runtime::Budget> room;
        std::mutex mutex;
        std::size_t in_flight = 0;
        std::size_t prompts = 0;
        std::set<std::string> alone;
        std::multimap<std::string, std::weak_ptr<runtime::Notify>> turns;  // waiting for an `alone`, in order
        std::atomic<std::size_t> held{0};
        std::shared_ptr<runtime::Notify> waker;  // set before any task starts
    };
    struct Place;
    class Pages;
    // `line` counted in `room`, more counted there without waiting when it holds too little.
    static Answer counted(const std::shared_ptr<Shared>& shared, std::string line, runtime::PartyShare room,
                          std::shared_ptr<const void> place);
    std::shared_ptr<Shared> shared_;
    runtime::Sender<Answer> ready_;
    runtime::Sender<Answer> pages_;
};

// One task's place: it gives the task's answer to the connection. Dropped unanswered, it
// leaves its place.
class AnswerSlot {
public:
    // `room`: what the task took of its party's room for the answer, when it made a large one.
    void answer(const protocol::ControlEvent& event, runtime::PartyShare room = {}) &&;
    // Waits for `bytes` of the party's room, for an answer to be made.
    runtime::Task<runtime::PartyShare> room_for(std::size_t bytes) const;
    // Waits until no other task of the connection holds `alone`, then holds it until its
    // answer is taken to be written.
    runtime::Task<void> take_turn(std::string alone);

private:
    friend class ConnectionAnswers;
    AnswerSlot(std::shared_ptr<ConnectionAnswers::Place> place, runtime::Sender<Answer> ready, std::string type,
               std::string id)
        : place_(std::move(place)), ready_(std::move(ready)), type_(std::move(type)), id_(std::move(id)) {}
    std::shared_ptr<ConnectionAnswers::Place> place_;
    runtime::Sender<Answer> ready_;
    std::string type_;
    std::string id_;
};

// The prompts of one connection that their sessions have not answered yet, each holding its
// place among the connection's tasks in flight until the session answers.
class PendingPrompts : public std::enable_shared_from_this<PendingPrompts> {
public:
    struct Held {
        std::string name;  // the session answers under it
        // Kept by the session while it has the prompt: let go unanswered, the prompt is
        // answered "ended", so that a session that ends gives its places back.
        std::shared_ptr<const void> unanswered;
    };
    Held hold(std::string id, AnswerSlot slot);
    // Answers "prompted" for the prompt named `name`, once.
    void answer(const std::string& name, std::optional<std::string> error);

private:
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::unordered_map<std::string, std::pair<std::string, AnswerSlot>> held_;  // by name: id and place
};

}  // namespace server
