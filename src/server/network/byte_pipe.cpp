#include "server/network/byte_pipe.h"

#include "server/runtime/channels.h"

#include <boost/asio/post.hpp>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace server::network {
namespace {

// One write's bytes, counted until the reader has taken the last of them.
struct Piece {
    std::string bytes;
    runtime::OutputBudget::Charge charge;
};

// What a piece costs beside its bytes, so that a flood of tiny writes is bounded too.
constexpr std::size_t piece_cost = sizeof(Piece) + 16;

struct PipeState final : runtime::OutputBudget::Holder, std::enable_shared_from_this<PipeState> {
    PipeState(runtime::Executor executor, std::size_t capacity, std::shared_ptr<PipeGroup> group)
        : executor(executor), capacity(capacity), group(std::move(group)), readable(executor), writable(executor) {}

    std::size_t behind() const override { return held.load(); }
    bool is_shed() const override { return ended.load(); }
    // Its pieces are its own, and go as soon as its executor runs `let_go`.
    bool letting_go() const override { return ended.load() && held.load() > 0; }
    // Marks and wakes at once, as the budget's lock may be held, and lets go of what the
    // pipe holds soon after: its ends may be held for a while yet.
    void shed() override {
        ended.store(true);
        readable.notify();
        writable.notify();
        boost::asio::post(executor, [weak = weak_from_this()] {
            if (auto state = weak.lock()) state->let_go();
        });
    }

    void more(std::size_t bytes) {
        held += bytes;
        if (group) group->held += bytes;
    }
    void less(std::size_t bytes) {
        held -= bytes;
        if (group) group->held -= bytes;
    }

    void let_go() {
        std::deque<Piece> dropped;
        {
            std::lock_guard lock(mutex);
            dropped.swap(pieces);
            start = 0;
            less(held.load());
        }
    }

    runtime::Executor executor;

    std::mutex mutex;
    std::deque<Piece> pieces;
    std::size_t start = 0;  // of the first piece, already read
    const std::size_t capacity;
    bool writer_done = false;
    bool reader_gone = false;
    std::atomic<std::size_t> held = 0;
    const std::shared_ptr<PipeGroup> group;
    std::atomic<bool> ended = false;  // shed: both ends stop at once
    runtime::Notify readable;
    runtime::Notify writable;
};

class PipeReader final : public ByteReader {
public:
    explicit PipeReader(std::shared_ptr<PipeState> state) : state_(std::move(state)) {}
    ~PipeReader() override {
        std::lock_guard lock(state_->mutex);
        state_->reader_gone = true;
        state_->writable.notify();
    }

    runtime::Task<ReadResult> read_some(std::span<char> into) override {
        for (;;) {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->ended.load()) co_return ReadResult{};
                if (!state_->pieces.empty()) co_return ReadResult{take(into), {}};
                if (state_->writer_done) co_return ReadResult{};
            }
            co_await state_->readable.wait();
        }
    }

private:
    // Copies what fits from the first pieces; the caller holds the lock.
    std::size_t take(std::span<char> into) {
        auto& pieces = state_->pieces;
        std::size_t count = 0;
        while (count < into.size() && !pieces.empty()) {
            const auto& first = pieces.front().bytes;
            const std::size_t part = std::min(into.size() - count, first.size() - state_->start);
            std::memcpy(into.data() + count, first.data() + state_->start, part);
            count += part;
            state_->start += part;
            if (state_->start == first.size()) {
                state_->less(first.size() + piece_cost);
                pieces.pop_front();
                state_->start = 0;
            }
        }
        state_->writable.notify();
        return count;
    }

    std::shared_ptr<PipeState> state_;
};

class PipeWriter final : public ByteWriter {
public:
    PipeWriter(std::shared_ptr<PipeState> state, std::shared_ptr<runtime::OutputBudget> budget)
        : state_(std::move(state)), budget_(std::move(budget)) {}
    ~PipeWriter() override { shutdown(); }

    runtime::Task<bool> write_all(std::string_view bytes) override {
        while (!bytes.empty()) {
            std::size_t count = 0;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->ended.load() || state_->reader_gone || state_->writer_done) co_return false;
                const std::size_t held = state_->held.load();
                const std::size_t room = state_->capacity - std::min(state_->capacity, held);
                // An empty pipe takes a byte whatever its room, so that any capacity moves.
                count = std::min(bytes.size(), room > piece_cost ? room - piece_cost : held == 0 ? 1 : 0);
            }
            if (count == 0) {
                co_await state_->writable.wait();
                continue;
            }
            // Charged outside the pipe's lock: the charge may shed other holders. The
            // room only grows meanwhile, as this is the only writer.
            Piece piece{std::string(bytes.substr(0, count)), budget_->charge(count + piece_cost)};
            bytes.remove_prefix(count);
            std::lock_guard lock(state_->mutex);
            if (state_->ended.load() || state_->reader_gone) co_return false;
            state_->pieces.push_back(std::move(piece));
            state_->more(count + piece_cost);
            state_->readable.notify();
        }
        co_return true;
    }

    void shutdown() override {
        std::lock_guard lock(state_->mutex);
        state_->writer_done = true;
        state_->readable.notify();
    }

private:
    std::shared_ptr<PipeState> state_;
    std::shared_ptr<runtime::OutputBudget> budget_;
};

}  // namespace

void PipeGroup::enlist(std::weak_ptr<runtime::OutputBudget::Holder> pipe) {
    std::lock_guard lock(mutex_);
    if (pipes_.size() >= 64 && pipes_.size() == pipes_.capacity())
        std::erase_if(pipes_, [](const auto& held) { return held.expired(); });
    pipes_.push_back(std::move(pipe));
}

void PipeGroup::shed() {
    // Shed and let go of outside the lock: a pipe that dies gives back what it holds.
    std::vector<std::shared_ptr<runtime::OutputBudget::Holder>> pipes;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : pipes_)
            if (auto pipe = weak.lock()) pipes.push_back(std::move(pipe));
    }
    for (const auto& pipe : pipes) pipe->shed();
}

BytePipe make_byte_pipe(runtime::Executor executor, std::size_t capacity, runtime::OutputBudget& budget,
                        std::shared_ptr<PipeGroup> group) {
    auto state = std::make_shared<PipeState>(std::move(executor), capacity, group);
    budget.enrol(state);
    if (group) group->enlist(state);
    return {std::make_unique<PipeReader>(state), std::make_unique<PipeWriter>(state, budget.shared_from_this())};
}

}  // namespace server::network
