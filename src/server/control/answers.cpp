#include "server/control/answers.h"

namespace server {

using Event = protocol::ControlEvent;
using runtime::Task;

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
    Place(std::shared_ptr<Shared> shared, bool prompt, runtime::PartyShare holding)
        : shared(std::move(shared)), prompt(prompt), holding(std::move(holding)) {}
    ~Place() {
        {
            std::lock_guard lock(shared->mutex);
            --(prompt ? shared->prompts : shared->in_flight);
            if (!alone.empty()) {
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
        }
        if (shared->waker) shared->waker->notify();
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    std::shared_ptr<Shared> shared;
    std::string alone;  // taken in its turn
    bool prompt;
    runtime::PartyShare holding;  // of the request, until the task answers
};

ConnectionAnswers::ConnectionAnswers(std::shared_ptr<runtime::OutputBudget> budget,
                                     std::shared_ptr<runtime::Budget> room, runtime::Sender<Answer> ready,
                                     runtime::Sender<Answer> pages)
    : shared_(std::make_shared<Shared>()), ready_(std::move(ready)), pages_(std::move(pages)) {
    shared_->budget = std::move(budget);
    shared_->room = std::move(room);
}

std::optional<AnswerSlot> ConnectionAnswers::take(std::string_view type, std::string id, std::size_t holding) {
    const bool prompt = type == "prompt";
    {
        std::lock_guard lock(shared_->mutex);
        std::size_t& count = prompt ? shared_->prompts : shared_->in_flight;
        if (count >= in_flight_limit) return std::nullopt;
        ++count;
    }
    // The request is read already: what it holds counts, whatever room is left.
    runtime::PartyShare held_request(shared_->room);
    held_request.add(holding);
    auto place = std::make_shared<Place>(shared_, prompt, std::move(held_request));
    return AnswerSlot(std::move(place), ready_, std::string(type), std::move(id));
}

bool ConnectionAnswers::has_room() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->in_flight < in_flight_limit;
}

void ConnectionAnswers::wake_when_room(std::shared_ptr<runtime::Notify> waker) { shared_->waker = std::move(waker); }

Answer ConnectionAnswers::counted(const std::shared_ptr<Shared>& shared, std::string line, runtime::PartyShare room,
                                  std::shared_ptr<const void> place) {
    if (room.bytes() > line.size())
        room.shrink_to(line.size());
    else
        room.add(line.size() - room.bytes());
    ReadyBytes ready(std::shared_ptr<std::atomic<std::size_t>>(shared, &shared->held), line.size());
    auto charge = shared->budget->charge(line.size());
    return Answer{std::move(line), std::move(charge), std::move(room), std::move(ready), std::move(place)};
}

namespace {

Task<runtime::PartyShare> room_in(std::shared_ptr<runtime::Budget> party, std::size_t bytes) {
    runtime::PartyShare room(std::move(party));
    co_await room.grow(bytes);
    co_return room;
}

}  // namespace

class ConnectionAnswers::Pages final : public transcript::PageOutlet {
public:
    Pages(std::shared_ptr<Shared> shared, runtime::Sender<Answer> pages)
        : shared_(std::move(shared)), pages_(std::move(pages)) {}
    Task<runtime::PartyShare> room_for(std::size_t bytes) override { return room_in(shared_->room, bytes); }
    Task<bool> send(const Event& event, runtime::PartyShare room, std::shared_ptr<const void> place) override {
        std::string line = event.serialize();
        line += '\n';
        auto sent = counted(shared_, std::move(line), std::move(room), std::move(place));
        co_return co_await pages_.send(std::move(sent));
    }

private:
    std::shared_ptr<Shared> shared_;
    runtime::Sender<Answer> pages_;
};

std::shared_ptr<transcript::PageOutlet> ConnectionAnswers::pages() const {
    return std::make_shared<Pages>(shared_, pages_);
}

Task<runtime::PartyShare> AnswerSlot::room_for(std::size_t bytes) const { return room_in(place_->shared->room, bytes); }

void AnswerSlot::answer(const Event& event, runtime::PartyShare room) && {
    const auto shared = place_->shared;
    place_->holding = runtime::PartyShare();
    std::string line = event.serialize();
    line += '\n';
    if (!room.bytes()) room = runtime::PartyShare(shared->room);
    auto ready = ConnectionAnswers::counted(shared, std::move(line), std::move(room), std::move(place_));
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
