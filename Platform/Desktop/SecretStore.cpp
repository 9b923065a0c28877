#include "Platform/Desktop/SecretStore.h"

#include "Platform/Async/FutureWatch.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace Platform {

namespace {

// What the service said to one call; `done` false when it said nothing in time.
struct Answer {
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
    bool locked = false;  // an item not found in a locked collection
};

// Hands a call's answer on, once: the first of the answer and the timeout wins.
class Reply {
public:
    Reply(std::shared_ptr<bool> answered, std::function<void(const Answer&)> answer)
        : answered_(std::move(answered)), answer_(std::move(answer)) {}
    void operator()(const Answer& answer) const { answer_(answer); }
    // The timeout has come: what the call would still do is no longer wanted.
    bool isLate() const { return *answered_; }

private:
    std::shared_ptr<bool> answered_;
    std::function<void(const Answer&)> answer_;
};

// QtKeychain's jobs need an event loop; ours runs on a thread of its own, where the calls wait
// their turn, so no caller ever waits for the service.
class KeychainStore final : public SecretStore {
public:
    KeychainStore() {
        thread_.setObjectName(QStringLiteral("secret store"));
        context_.moveToThread(&thread_);
        thread_.start();
    }

    QFuture<Read> read(const QString& service) override {
        auto [future, fulfil] = promised<Read>();
        enqueue(
            [this, service](const Reply& reply) {
                auto* job = new QKeychain::ReadPasswordJob(service);
                job->setKey(itemKey);
                QObject::connect(job, &QKeychain::Job::finished, job, [this, reply](QKeychain::Job* done) {
                    if (done->error() == QKeychain::EntryNotFound && !reply.isLate()) {
                        askLocked(reply);
                        return;
                    }
                    reply({true, done->error(), static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData()});
                });
                job->start();
            },
            [fulfil](const Answer& answer) { fulfil(readOf(answer)); });
        return future;
    }

    QFuture<bool> save(const QByteArray& data, const QString& service) override {
        auto [future, fulfil] = promised<bool>();
        enqueue(
            [service, data](const Reply& reply) {
                auto* removal = makeRemoval(service);
                QObject::connect(removal, &QKeychain::Job::finished, removal, [service, data, reply] {
                    if (reply.isLate()) return;
                    auto* job = new QKeychain::WritePasswordJob(service);
                    job->setKey(itemKey);
                    job->setBinaryData(data);
                    QObject::connect(job, &QKeychain::Job::finished, job,
                                     [reply](QKeychain::Job* done) { reply({true, done->error(), {}}); });
                    job->start();
                });
                removal->start();
            },
            [fulfil](const Answer& answer) { fulfil(answer.done && answer.error == QKeychain::NoError); });
        return future;
    }

    void remove(const QString& service) override {
        enqueue(
            [service](const Reply& reply) {
                auto* removal = makeRemoval(service);
                QObject::connect(removal, &QKeychain::Job::finished, removal,
                                 [reply](QKeychain::Job* done) { reply({true, done->error(), {}}); });
                removal->start();
            },
            [](const Answer&) {});
    }

private:
    static inline const QString itemKey = QStringLiteral("secret");
    using Start = std::function<void(const Reply&)>;
    using Handle = std::function<void(const Answer&)>;
    struct Call {
        Start start;
        Handle handle;
    };

    static Read readOf(const Answer& answer) {
        if (!answer.done) return {Status::unavailable, {}};
        switch (answer.error) {
        case QKeychain::NoError: return {Status::found, answer.data};
        case QKeychain::EntryNotFound: return {answer.locked ? Status::unavailable : Status::notFound, {}};
        default: return {Status::unavailable, {}};
        }
    }

    static QKeychain::DeletePasswordJob* makeRemoval(const QString& service) {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(itemKey);
        return job;
    }

    // The items of a locked collection read as none: the collection itself tells them apart.
    void askLocked(const Reply& reply) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusPendingCall asking =
            QDBusConnection::sessionBus().asyncCall(get, int(std::chrono::milliseconds(timeout).count()));
        const auto answered = [reply](const QDBusMessage& answer) {
            const bool locked = answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
                                qdbus_cast<QDBusVariant>(answer.arguments().constFirst()).variant().toBool();
            reply({true, QKeychain::EntryNotFound, {}, locked});
        };
        // Without a bus the call has failed already, and a watcher would never say so.
        if (asking.isFinished()) {
            answered(asking.reply());
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(asking, &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [watcher, answered] {
            watcher->deleteLater();
            answered(watcher->reply());
        });
    }

    void enqueue(Start start, Handle handle) {
        QMetaObject::invokeMethod(
            &context_,
            [this, call = Call{std::move(start), std::move(handle)}]() mutable {
                waiting_.push_back(std::move(call));
                startNext();
            },
            Qt::QueuedConnection);
    }

    // On the store's thread: the next call, unless one runs. While the service is silent,
    // the calls fail without asking it.
    void startNext() {
        while (!running_ && !waiting_.empty()) {
            Call call = std::move(waiting_.front());
            waiting_.pop_front();
            if (silent_) {
                call.handle(Answer{});
                continue;
            }
            running_ = true;
            auto answered = std::make_shared<bool>(false);
            auto handle = std::make_shared<Handle>(std::move(call.handle));
            QTimer::singleShot(timeout, &context_, [this, answered, handle] {
                if (*answered) return;
                *answered = true;
                silent_ = true;
                finishCall(*handle, Answer{});
            });
            call.start(Reply(answered, [this, answered, handle](const Answer& answer) {
                if (*answered) {
                    // The late answer of a call given up on: the service speaks again.
                    silent_ = false;
                    return;
                }
                *answered = true;
                finishCall(*handle, answer);
            }));
        }
    }

    void finishCall(const Handle& handle, const Answer& answer) {
        running_ = false;
        handle(answer);
        startNext();
    }

    QThread thread_;
    QObject context_;
    // The store's thread only.
    std::deque<Call> waiting_;
    bool running_ = false;
    bool silent_ = false;
};

}  // namespace

SecretStore& SecretStore::system() {
    // Never destroyed: its thread may still be waiting for the service when the process ends.
    static auto* store = new KeychainStore();
    return *store;
}

QFuture<SecretStore::Read> MemorySecretStore::read(const QString& service) {
    std::lock_guard lock(mutex_);
    const auto item = items_.constFind(service);
    if (item == items_.cend()) return finished(Read{Status::notFound, {}});
    return finished(Read{Status::found, *item});
}

QFuture<bool> MemorySecretStore::save(const QByteArray& data, const QString& service) {
    std::lock_guard lock(mutex_);
    items_.insert(service, data);
    return finished(true);
}

void MemorySecretStore::remove(const QString& service) {
    std::lock_guard lock(mutex_);
    items_.remove(service);
}

}  // namespace Platform
