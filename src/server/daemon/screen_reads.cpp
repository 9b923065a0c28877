#include "server/daemon/screen_reads.h"

namespace server {

runtime::Task<ScreenReads::Text> ScreenReads::read(const std::string& session, const Deliver& deliver) {
    auto own = runtime::oneshot_channel<Text>(co_await runtime::asio::this_coro::executor);
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        auto& readers = waiting_[session];
        first = readers.empty();
        readers.push_back(std::move(own.sender));
    }
    if (first) {
        auto text = runtime::oneshot_channel<std::string>(executor_);
        if (deliver(session::ReadScreen{std::move(text.sender)}))
            runtime::spawn(executor_, answer(shared_from_this(), session, std::move(text.receiver)));
        else
            give(session, nullptr);
    }
    auto given = co_await own.receiver.receive();
    co_return given ? std::move(*given) : nullptr;
}

runtime::Task<void> ScreenReads::answer(std::shared_ptr<ScreenReads> self, std::string session,
                                        runtime::OneshotReceiver<std::string> text) {
    auto read = co_await text.receive();
    self->give(session, read ? std::make_shared<const std::string>(std::move(*read)) : nullptr);
}

void ScreenReads::give(const std::string& session, const Text& text) {
    std::vector<runtime::OneshotSender<Text>> readers;
    {
        std::lock_guard lock(mutex_);
        const auto found = waiting_.find(session);
        if (found == waiting_.end()) return;
        readers = std::move(found->second);
        waiting_.erase(found);
    }
    for (auto& reader : readers) std::move(reader).send(text);
}

}  // namespace server
