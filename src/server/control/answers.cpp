#include "server/control/answers.h"

namespace server {

using Event = protocol::ControlEvent;

std::optional<Event> refusal(std::string_view type, std::string id, std::string word) {
    if (type == "prompt") return Event{Event::Prompted{std::move(id), false, std::move(word)}};
    if (type == "keys") return Event{Event::Keyed{std::move(id), false, std::move(word)}};
    if (type == "read_screen") return Event{Event::Screen{std::move(id), std::nullopt, std::move(word)}};
    if (type == "transcript_open" || type == "transcript_older")
        return Event{Event::TranscriptError{std::move(id), std::move(word)}};
    if (type == "transcript_image")
        return Event{Event::TranscriptImage{std::move(id), std::nullopt, std::nullopt, std::move(word)}};
    if (type == "drop") return Event{Event::Dropped{std::move(id), std::nullopt, std::move(word)}};
    if (type == "complete") return Event{Event::Completions{std::move(id), {}, std::move(word)}};
    if (type == "create") return Event{Event::CreateResult{std::move(id), std::nullopt, std::move(word)}};
    // Named by its hash; an icon the daemon cannot give is one it does not have.
    if (type == "project_icon") return Event{Event::ProjectIcon{std::move(id), std::nullopt}};
    return std::nullopt;
}

struct ConnectionAnswers::Place {
    Place(std::shared_ptr<Shared> shared, runtime::PartyShare holding)
        : shared(std::move(shared)), holding(std::move(holding)) {}
    ~Place() {
        shared->held -= held;
        std::lock_guard lock(shared->mutex);
        --shared->in_flight;
        if (alone.empty()) return;
        shared->alone.erase(alone);
        for (auto [waiting, end] = shared->turns.equal_range(alone); waiting != end;) {
            const auto waiter = waiting->second.lock();
            waiting = shared->turns.erase(waiting);
            if (waiter) {
                waiter->notify();
                break;
            }
        }
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    std::shared_ptr<Shared> shared;
    std::string alone;            // taken in its turn
    runtime::PartyShare holding;  // of the request, until the task answers
    std::size_t held = 0;         // of its answer, ready and not yet taken
};

ConnectionAnswers::ConnectionAnswers(std::shared_ptr<runtime::OutputBudget> budget,
                                     std::shared_ptr<runtime::Budget> room, runtime::Sender<Answer> ready)
    : shared_(std::make_shared<Shared>()), ready_(std::move(ready)) {
    shared_->budget = std::move(budget);
    shared_->room = std::move(room);
}

std::optional<AnswerSlot> ConnectionAnswers::take(std::string_view type, std::string id, std::size_t holding) {
    runtime::PartyShare held_request(shared_->room);
    if (!held_request.try_grow(holding)) return std::nullopt;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->in_flight >= in_flight_limit) return std::nullopt;
        ++shared_->in_flight;
    }
    auto place = std::make_shared<Place>(shared_, std::move(held_request));
    return AnswerSlot(std::move(place), ready_, std::string(type), std::move(id));
}

void AnswerSlot::answer(const Event& event) && {
    auto& shared = *place_->shared;
    place_->holding = runtime::PartyShare();
    std::string line = event.serialize();
    line += '\n';
    runtime::PartyShare share(shared.room);
    if (!share.try_grow(line.size())) {
        auto busy = refusal(type_, std::move(id_), "busy");
        if (!busy) return;
        line = busy->serialize();
        line += '\n';
    }
    place_->held = line.size();
    shared.held += line.size();
    auto charge = shared.budget->charge(line.size());
    Answer ready{std::move(line), std::move(charge), std::move(share), std::move(place_)};
    // Refused only once the connection is gone: the answer is let go with it.
    auto sender = std::move(ready_);
    sender.try_send(std::move(ready));
}

runtime::Task<void> AnswerSlot::take_turn(std::string alone) {
    auto& shared = *place_->shared;
    const auto waker = std::make_shared<runtime::Notify>(co_await boost::asio::this_coro::executor);
    for (;;) {
        {
            std::lock_guard lock(shared.mutex);
            if (shared.alone.insert(alone).second) {
                place_->alone = std::move(alone);
                co_return;
            }
            shared.turns.emplace(alone, waker);
        }
        co_await waker->wait();
    }
}

PendingPrompts::Held PendingPrompts::hold(std::string id, AnswerSlot slot) {
    std::string name;
    {
        std::lock_guard lock(mutex_);
        name = std::to_string(++next_);
        held_.emplace(name, std::pair{std::move(id), std::move(slot)});
    }
    auto let_go = [prompts = weak_from_this(), name](const void*) {
        if (auto alive = prompts.lock()) alive->answer(name, "ended");
    };
    return {name, std::shared_ptr<const void>(nullptr, std::move(let_go))};
}

void PendingPrompts::answer(const std::string& name, std::optional<std::string> error) {
    std::unique_lock lock(mutex_);
    const auto found = held_.find(name);
    if (found == held_.end()) return;
    auto [id, slot] = std::move(found->second);
    held_.erase(found);
    lock.unlock();
    const bool ok = !error;
    std::move(slot).answer(Event{Event::Prompted{std::move(id), ok, std::move(error)}});
}

}  // namespace server
