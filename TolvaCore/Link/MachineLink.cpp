/*
 * Carries several byte streams over one transport, with an initiator object that turns received
 * bytes into stream data and produces the bytes to send. Owner calls are queued to the link's own
 * thread and hold the link only weakly while they wait there. Incoming bytes pass through
 * received() into the initiator, whose callbacks fill the stream queues that receive() blocks on.
 * Outgoing bytes enter the initiator first, and flush() hands what it produced to the transport.
 * After such steps settle() turns the initiator's state into a connect result, a close or more
 * output.
 */
#include "TolvaCore/Link/MachineLink.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Link/TCPTransport.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <future>

namespace {

machine_link::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray copy(machine_link::ByteView bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The closed case leaves the switch for the shared return, which also covers a value that matches
// no case.
LinkError errorFor(machine_link::LinkFailure failure) {
    using machine_link::LinkFailure;
    switch (failure) {
    case LinkFailure::refused: return LinkError::handshake(QStringLiteral("refused"));
    case LinkFailure::rejected: return LinkError::handshake(QStringLiteral("rejected"));
    case LinkFailure::bad_welcome: return LinkError::handshake(QStringLiteral("bad welcome"));
    case LinkFailure::timeout: return LinkError::handshake(QStringLiteral("timeout"));
    case LinkFailure::pending_approval: return LinkError::pendingApproval();
    case LinkFailure::closed: break;
    }
    return LinkError::closed();
}

}  // namespace

// MARK: LinkStream

std::optional<QByteArray> LinkStream::receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || !chunks_.empty(); });
    // Tests the queue and not ended_, so chunks that arrived before the end are still handed out
    // and nullopt comes only once they are used up.
    if (chunks_.empty()) return std::nullopt;
    QByteArray chunk = std::move(chunks_.front());
    chunks_.pop_front();
    buffered_ -= chunk.size();
    return chunk;
}

// Returns before anything is written; with the link already gone the bytes are dropped silently.
void LinkStream::send(QByteArray bytes) {
    if (auto link = link_.lock()) {
        link->post([id = id_, bytes = std::move(bytes)](MachineLink& on) { on.sendOnStream(id, bytes, {}); });
    }
}

void LinkStream::sendAndWait(QByteArray bytes) {
    auto link = link_.lock();
    if (!link) return;
    // A link gone before it took the bytes breaks the promise, which ends the wait as well.
    auto sent = std::make_shared<std::promise<void>>();
    auto done = sent->get_future();
    link->post([id = id_, bytes = std::move(bytes), sent](MachineLink& on) {
        on.sendOnStream(id, bytes, [sent] { sent->set_value(); });
    });
    // Holding the link through the wait would keep it alive, so the owner letting go of it could
    // not end the wait.
    link.reset();
    // The posted action must hold the only promise left; a copy kept here would stop it from ever
    // breaking. wait() returns on a broken promise, where get() would throw.
    sent.reset();
    done.wait();
}

void LinkStream::close() {
    if (auto link = link_.lock()) link->post([id = id_](MachineLink& on) { on.closeStream(id); });
    // Chunks already received are still read; only what comes later is dropped.
    finish();
}

bool LinkStream::deliver(QByteArray chunk) {
    std::lock_guard lock(mutex_);
    // After the end a chunk is dropped but reported as taken, so the link does not mistake it for
    // a backlog.
    if (ended_ || chunk.isEmpty()) return true;
    // The limit itself is still allowed: with 67,108,000 bytes waiting, a chunk of 864 reaches
    // 67,108,864 and is taken, while one of 865 is refused.
    if (buffered_ + chunk.size() > backlogLimit) return false;
    buffered_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
}

// May run more than once and from either side; each run wakes the blocked readers so that they see
// the end.
void LinkStream::finish() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// MARK: MachineLink

namespace {

// The transport of a link that ended on its own thread, kept until that thread has finished.
class Remains final : public QObject {
public:
    explicit Remains(std::unique_ptr<LinkTransport> transport) : transport_(std::move(transport)) {}

private:
    std::unique_ptr<LinkTransport> transport_;
};

}  // namespace

std::shared_ptr<MachineLink> MachineLink::make(const QString& host, quint16 port) {
    return make(std::make_unique<TCPTransport>(host, port));
}

// Shared ownership is required: without it weak_from_this() would be empty and posted actions
// would do nothing.
std::shared_ptr<MachineLink> MachineLink::make(std::unique_ptr<LinkTransport> transport) {
    return std::make_shared<MachineLink>(Token{}, std::move(transport));
}

MachineLink::MachineLink(Token, std::unique_ptr<LinkTransport> transport)
    : thread_(new QThread), context_(new QObject), transport_(std::move(transport)) {
    thread_->setObjectName(QStringLiteral("link"));
    // From here on, calls queued on the context run on the link's thread; those posted before its
    // event loop runs wait in the queue.
    context_->moveToThread(thread_);
    thread_->start();
}

MachineLink::~MachineLink() {
    // The owner is gone: nothing of it runs any more.
    onClose_ = nullptr;
    // The timer belongs to the link's thread and has to be stopped and deleted there, so this is
    // run on it and not on the destroying thread.
    auto teardown = [this] {
        closeHere();
        transport_.reset();
        delete timer_;
        timer_ = nullptr;
    };
    if (QThread::currentThread() == thread_) {
        // The last reference went with work on the link's own thread: it cannot wait for itself,
        // and it may be inside a signal of the socket or the timer, which must not go under it.
        // They go once the thread has finished.
        closeHere();
        (new Remains(std::move(transport_)))->deleteLater();
        // The timer is a child of the context and goes with it.
        context_->deleteLater();
        thread_->quit();
        // Connecting after quit() is still in time, because this code occupies the very thread
        // that would have to finish.
        QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        return;
    }
    // Waits until the teardown has run. Actions queued earlier run first, but their weak
    // references have expired, so they do nothing.
    QMetaObject::invokeMethod(context_, teardown, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete context_;
    delete thread_;
}

void MachineLink::post(std::function<void(MachineLink&)> action) {
    QMetaObject::invokeMethod(
        context_,
        [weak = weak_from_this(), action = std::move(action)] {
            // The reference locked here can turn out to be the last one, in which case the
            // destructor runs on the link's own thread.
            if (auto link = weak.lock()) action(*link);
        },
        Qt::QueuedConnection);
}

QFuture<MachineLink::ConnectResult> MachineLink::connect(const Identity& identity, const QByteArray& peerKey,
                                                         const QString& name, const std::optional<Pairing>& pairing,
                                                         Duration timeout) {
    auto [future, fulfil] = Platform::promised<ConnectResult>();
    // The key and the name are converted before the post, so the caller's own values need not
    // outlive this call.
    machine_link::Initiator::Options options{identity, machine_link::Bytes(peerKey.cbegin(), peerKey.cend()),
                                             name.toStdString(), std::nullopt, timeout};
    if (pairing) {
        options.pairing = machine_link::Pairing{pairing->offer.toStdString(),
                                                machine_link::Bytes(pairing->secret.cbegin(), pairing->secret.cend())};
    }
    post([options = std::move(options), fulfil = std::move(fulfil)](MachineLink& link) mutable {
        link.start(std::move(options), std::move(fulfil));
    });
    return future;
}

void MachineLink::start(machine_link::Initiator::Options options, std::function<void(ConnectResult)> fulfil) {
    // A repeated connect fails through its own callback and leaves the first one's fulfil_
    // untouched.
    if (initiator_ || isClosed_) return fulfil(std::unexpected(LinkError::closed()));
    fulfil_ = std::move(fulfil);
    auto started = machine_link::Initiator::start(std::move(options), Clock::now());
    if (!started) {
        // The specific error goes first: closeHere() also completes a pending connect, but only
        // with the general closed error.
        finishConnect(std::unexpected(LinkError::handshake(QStringLiteral("bad key"))));
        return closeHere();
    }
    initiator_ = std::move(*started);
    // A bare this is enough, since the initiator is a member of the link. Data for an id no longer
    // in the map is dropped.
    initiator_->on_data = [this](std::uint32_t id, machine_link::ByteView data) {
        const auto found = streams_.find(id);
        if (found == streams_.end() || found->second->deliver(copy(data))) return;
        // Its reader fell too far behind: that stream goes, the link stays.
        const auto stream = found->second;
        // The copied pointer keeps the stream alive past the erase, so finish() can still wake its
        // reader.
        streams_.erase(found);
        initiator_->close_stream(id);
        stream->finish();
    };
    initiator_->on_stream_end = [this](std::uint32_t id) {
        const auto found = streams_.find(id);
        if (found == streams_.end()) return;
        const auto stream = found->second;
        streams_.erase(found);
        stream->finish();
    };
    timer_ = new QTimer(context_);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, context_, [this] {
        if (!initiator_ || isClosed_) return;
        initiator_->tick(Clock::now());
        settle();
    });
    // Armed before the transport starts, so the initiator's deadlines also run while the
    // connection is being set up.
    armTimer();
    const std::weak_ptr<MachineLink> weak = weak_from_this();
    transport_->start(
        [weak](std::optional<LinkError> error) {
            if (auto link = weak.lock()) link->transportReady(std::move(error));
        },
        [weak] {
            if (auto link = weak.lock()) link->received(std::nullopt);
        });
}

void MachineLink::transportReady(std::optional<LinkError> error) {
    if (isClosed_) return;
    if (error) {
        finishConnect(std::unexpected(*error));
        return closeHere();
    }
    // Until this is set flush() takes nothing from the initiator; what it produced since start()
    // goes out with the flush below.
    isReady_ = true;
    flush();
    receiveNext();
}

void MachineLink::receiveNext() {
    transport_->receive([weak = weak_from_this()](std::optional<QByteArray> chunk) {
        if (auto link = weak.lock()) link->received(std::move(chunk));
    });
}

void MachineLink::received(std::optional<QByteArray> chunk) {
    if (isClosed_ || !initiator_) return;
    if (!chunk) {
        initiator_->transport_ended();
        return settle();
    }
    if (!chunk->isEmpty()) initiator_->receive(view(*chunk), Clock::now());
    settle();
    // Settling may have closed the link. The next read is requested only after this chunk is dealt
    // with, so one read is outstanding at a time.
    if (!isClosed_) receiveNext();
}

void MachineLink::settle() {
    if (!initiator_ || isClosed_) return;
    switch (initiator_->state()) {
    case machine_link::Initiator::State::closed:
        finishConnect(std::unexpected(errorFor(initiator_->failure().value_or(machine_link::LinkFailure::closed))));
        return closeHere();
    case machine_link::Initiator::State::open:
        // fulfil_ is empty after the first pass in the open state, so later passes skip the
        // welcome.
        if (fulfil_) {
            const auto& welcome = *initiator_->welcome();
            finishConnect(Welcome{QString::fromStdString(welcome.device), QString::fromStdString(welcome.hostname),
                                  QString::fromStdString(welcome.name)});
        }
        break;
    case machine_link::Initiator::State::handshaking: break;
    }
    flush();
    armTimer();
}

// Takes output only while the transport is ready and the link open; otherwise it stays in the
// initiator. done runs whether the send succeeds, fails or has nothing to send.
void MachineLink::flush(std::function<void()> done) {
    const machine_link::Bytes output =
        isReady_ && !isClosed_ && initiator_ ? initiator_->take_output() : machine_link::Bytes();
    if (output.empty()) {
        if (done) done();
        return;
    }
    transport_->send(copy(output), [weak = weak_from_this(), done = std::move(done)](std::optional<LinkError> error) {
        if (auto link = weak.lock(); link && !link->isClosed_) {
            if (error) {
                link->closeHere();
            } else {
                // Reporting the write can free more output, which settle() flushes in turn; the
                // chain stops when there is none.
                link->initiator_->written(Clock::now());
                link->settle();
            }
        }
        if (done) done();
    });
}

void MachineLink::armTimer() {
    if (!timer_ || !initiator_ || isClosed_) return;
    const auto next = initiator_->next_tick();
    if (next == Clock::time_point::max()) return timer_->stop();
    // Rounds up so the timer does not fire before the tick is due: 2.3 ms left becomes 3 ms. A
    // time already past gives a negative wait, raised to 0 below.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    timer_->start(std::max(wait, std::chrono::milliseconds(0)));
}

void MachineLink::finishConnect(ConnectResult result) {
    // Emptying fulfil_ before the call means the first result wins and later ones are ignored.
    if (auto fulfil = std::exchange(fulfil_, nullptr)) fulfil(std::move(result));
}

void MachineLink::closeHere() {
    if (isClosed_) return;
    // Set before the steps below run callbacks, so one that leads back here, or into settle() or
    // flush(), finds the link closed.
    isClosed_ = true;
    if (timer_) timer_->stop();
    if (initiator_) initiator_->close();
    transport_->cancel();
    // The maps are emptied before their entries are used, so a callback that changes them cannot
    // disturb these loops.
    for (const auto& [id, stream] : std::exchange(streams_, {})) stream->finish();
    for (auto& [key, done] : std::exchange(waiting_, {})) done();
    finishConnect(std::unexpected(LinkError::closed()));
    if (auto onClose = std::exchange(onClose_, nullptr)) onClose();
}

void MachineLink::close() {
    post([](MachineLink& link) { link.closeHere(); });
}

std::shared_ptr<LinkStream> MachineLink::openStream() {
    std::shared_ptr<LinkStream> stream;
    auto open = [&] {
        const auto id = !isClosed_ && initiator_ ? initiator_->open_stream() : std::nullopt;
        // A stream that could not be opened gets id 0, stays out of the map and is finished at
        // once, so its reader sees the end immediately.
        stream = std::make_shared<LinkStream>(id.value_or(0), weak_from_this());
        if (!id) return stream->finish();
        streams_[*id] = stream;
        flush();
    };
    // A blocking queued call to the current thread would wait for itself, so there the work runs
    // directly.
    if (QThread::currentThread() == thread_) {
        open();
    } else {
        QMetaObject::invokeMethod(context_, open, Qt::BlockingQueuedConnection);
    }
    return stream;
}

void MachineLink::sendOnStream(std::uint32_t id, QByteArray bytes, std::function<void()> done) {
    if (!initiator_ || isClosed_) {
        if (done) done();
        return;
    }
    initiator_->send(id, view(bytes));
    if (!done) {
        flush();
    } else {
        const auto key = nextWaiting_++;
        // Parked here so that either the finished write or closeHere() can release the caller.
        // Whichever comes first removes the entry, so done runs once; setting its promise twice
        // would throw.
        waiting_.emplace(key, std::move(done));
        flush([weak = weak_from_this(), key] {
            auto link = weak.lock();
            if (!link) return;
            const auto found = link->waiting_.find(key);
            if (found == link->waiting_.end()) return;
            auto waiting = std::move(found->second);
            link->waiting_.erase(found);
            waiting();
        });
    }
    if (initiator_->state() == machine_link::Initiator::State::closed) settle();
}

void MachineLink::closeStream(std::uint32_t id) {
    // Nothing is sent for a stream the link has already dropped, since its id is no longer in the
    // map.
    if (streams_.erase(id) == 0 || isClosed_ || !initiator_) return;
    initiator_->close_stream(id);
    flush();
}
