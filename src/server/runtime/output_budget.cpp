#include "server/runtime/output_budget.h"

#include "server/runtime/memory.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace server::runtime {

OutputBudget::Charge::Charge(Charge&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

OutputBudget::Charge& OutputBudget::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        if (budget_) budget_->give_back(bytes_);
        budget_ = std::move(other.budget_);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

OutputBudget::Charge::~Charge() {
    if (budget_) budget_->give_back(bytes_);
}

std::shared_ptr<OutputBudget> OutputBudget::make(std::size_t limit) {
    return std::shared_ptr<OutputBudget>(new OutputBudget(limit));
}

void OutputBudget::enrol(std::weak_ptr<Holder> holder) {
    std::lock_guard lock(mutex_);
    if (holders_.size() >= prune_at_) {
        std::erase_if(holders_, [](const std::weak_ptr<Holder>& held) { return held.expired(); });
        prune_at_ = std::max<std::size_t>(64, 2 * holders_.size());
    }
    holders_.push_back(std::move(holder));
}

OutputBudget::Charge OutputBudget::charge(std::size_t bytes) {
    std::vector<std::shared_ptr<Holder>> holders;
    {
        std::lock_guard lock(mutex_);
        used_ += bytes;
        if (used_ > limit_) holders = live_holders();
    }
    // The holders are asked and shed outside the count's lock, and let go of after: the
    // last reference to one may be among them, and a holder that dies gives back its bytes.
    if (!holders.empty()) shed_one(holders);
    return Charge(shared_from_this(), bytes);
}

std::size_t OutputBudget::used() {
    std::lock_guard lock(mutex_);
    return used_;
}

void OutputBudget::give_back(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= std::min(bytes, used_);
    }
    memory_freed(bytes);
}

// The caller holds `mutex_`.
std::vector<std::shared_ptr<OutputBudget::Holder>> OutputBudget::live_holders() {
    std::vector<std::shared_ptr<Holder>> live;
    live.reserve(holders_.size());
    for (const auto& weak : holders_)
        if (auto holder = weak.lock()) live.push_back(std::move(holder));
    return live;
}

// One at a time, and none while a shed client is still letting go: what a shed client held
// goes once its owner lets go, and a piece that other clients share stays however many are
// shed, so shedding more at once would drop clients for nothing. A holder that stands still
// goes before one that reads, one stopped now before one reading now, and one that stopped more
// often lately before one that reads all the time, however much that one holds in its hand (a
// reader in its replay holds a whole screen); among those alike the one furthest behind.
void OutputBudget::shed_one(const std::vector<std::shared_ptr<Holder>>& holders) {
    std::lock_guard shedding(shedding_);
    Holder* chosen = nullptr;
    std::tuple<bool, bool, std::size_t, std::size_t> chosen_rank{false, false, 0, 0};
    for (const auto& holder : holders) {
        if (holder->letting_go()) return;
        if (holder->is_shed()) continue;
        const std::size_t behind = holder->behind();
        if (behind == 0) continue;
        const std::tuple<bool, bool, std::size_t, std::size_t> rank{holder->standing_still(), holder->stopped_now(),
                                                                    holder->stops_lately(), behind};
        if (!chosen || rank > chosen_rank) chosen = holder.get(), chosen_rank = rank;
    }
    if (chosen) chosen->shed();
}

}  // namespace server::runtime
