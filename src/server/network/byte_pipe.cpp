#include "server/network/byte_pipe.h"

#include "server/runtime/channels.h"

#include <cstring>
#include <mutex>
#include <string>

namespace server::network {
namespace {

struct PipeState {
    PipeState(runtime::Executor executor, std::size_t capacity)
        : capacity(capacity), readable(executor), writable(executor) {}

    std::mutex mutex;
    std::string buffer;
    std::size_t start = 0;
    const std::size_t capacity;
    bool writer_done = false;
    bool reader_gone = false;
    runtime::Notify readable;
    runtime::Notify writable;

    std::size_t held() const { return buffer.size() - start; }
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
                if (state_->held() > 0) {
                    const std::size_t count = std::min(into.size(), state_->held());
                    std::memcpy(into.data(), state_->buffer.data() + state_->start, count);
                    state_->start += count;
                    if (state_->start == state_->buffer.size()) {
                        state_->buffer.clear();
                        state_->start = 0;
                    }
                    state_->writable.notify();
                    co_return ReadResult{count, {}};
                }
                if (state_->writer_done) co_return ReadResult{};
            }
            co_await state_->readable.wait();
        }
    }

private:
    std::shared_ptr<PipeState> state_;
};

class PipeWriter final : public ByteWriter {
public:
    explicit PipeWriter(std::shared_ptr<PipeState> state) : state_(std::move(state)) {}
    ~PipeWriter() override { shutdown(); }

    runtime::Task<bool> write_all(std::string_view bytes) override {
        while (!bytes.empty()) {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->reader_gone || state_->writer_done) co_return false;
                const std::size_t room = state_->capacity - std::min(state_->capacity, state_->held());
                if (room > 0) {
                    if (state_->start > 0 && state_->start >= state_->buffer.size() / 2) {
                        state_->buffer.erase(0, state_->start);
                        state_->start = 0;
                    }
                    const std::size_t count = std::min(room, bytes.size());
                    state_->buffer.append(bytes.data(), count);
                    bytes.remove_prefix(count);
                    state_->readable.notify();
                    continue;
                }
            }
            co_await state_->writable.wait();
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
};

}  // namespace

BytePipe make_byte_pipe(runtime::Executor executor, std::size_t capacity) {
    auto state = std::make_shared<PipeState>(std::move(executor), capacity);
    return {std::make_unique<PipeReader>(state), std::make_unique<PipeWriter>(state)};
}

}  // namespace server::network
