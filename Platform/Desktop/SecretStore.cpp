#include "Platform/Desktop/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <condition_variable>

namespace Platform {

namespace {

// QtKeychain's jobs need an event loop; ours runs on a thread of its own, so a caller on
// any thread (the main thread included) can wait for the answer.
class KeychainStore final : public SecretStore {
public:
    KeychainStore() {
        thread_.setObjectName(QStringLiteral("secret store"));
        context_.moveToThread(&thread_);
        thread_.start();
    }

    Read read(const QString& service) override {
        const Answer answer = run([service] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(itemKey);
            return job;
        });
        if (!answer.done) return {Status::unavailable, {}};
        switch (answer.error) {
        case QKeychain::NoError: return {Status::found, answer.data};
        case QKeychain::EntryNotFound: return {isLocked() ? Status::unavailable : Status::notFound, {}};
        default: return {Status::unavailable, {}};
        }
    }

    bool save(const QByteArray& data, const QString& service) override {
        remove(service);
        const Answer answer = run([service, data] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(itemKey);
            job->setBinaryData(data);
            return job;
        });
        return answer.done && answer.error == QKeychain::NoError;
    }

    void remove(const QString& service) override {
        run([service] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(itemKey);
            return job;
        });
    }

private:
    static inline const QString itemKey = QStringLiteral("secret");

    // The items of a locked collection read as none: the collection itself tells them apart.
    static bool isLocked() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(get, QDBus::Block, int(std::chrono::milliseconds(timeout).count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    }

    struct Answer {
        bool done = false;
        QKeychain::Error error = QKeychain::OtherError;
        QByteArray data;
    };
    struct Waiting {
        std::mutex mutex;
        std::condition_variable finished;
        Answer answer;
    };

    // Starts the job on the store's thread and waits for it, at most `timeout`. A job that
    // answers later finishes there unheard and deletes itself.
    template <class MakeJob>
    Answer run(MakeJob makeJob) {
        auto waiting = std::make_shared<Waiting>();
        QMetaObject::invokeMethod(
            &context_,
            [waiting, makeJob] {
                QKeychain::Job* job = makeJob();
                QObject::connect(job, &QKeychain::Job::finished, job, [waiting](QKeychain::Job* done) {
                    std::lock_guard lock(waiting->mutex);
                    waiting->answer.done = true;
                    waiting->answer.error = done->error();
                    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                        waiting->answer.data = read->binaryData();
                    waiting->finished.notify_all();
                });
                job->start();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(waiting->mutex);
        waiting->finished.wait_for(lock, timeout, [&] { return waiting->answer.done; });
        return waiting->answer;
    }

    QThread thread_;
    QObject context_;
};

}  // namespace

SecretStore& SecretStore::system() {
    // Never destroyed: its thread may still be waiting for the service when the process ends.
    static auto* store = new KeychainStore();
    return *store;
}

SecretStore::Read MemorySecretStore::read(const QString& service) {
    std::lock_guard lock(mutex_);
    const auto item = items_.constFind(service);
    if (item == items_.cend()) return {Status::notFound, {}};
    return {Status::found, *item};
}

bool MemorySecretStore::save(const QByteArray& data, const QString& service) {
    std::lock_guard lock(mutex_);
    items_.insert(service, data);
    return true;
}

void MemorySecretStore::remove(const QString& service) {
    std::lock_guard lock(mutex_);
    items_.remove(service);
}

}  // namespace Platform
