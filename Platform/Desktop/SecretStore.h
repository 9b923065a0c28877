#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace Platform {

// Secrets of this user kept by the desktop's Secret Service: one blob of bytes per service
// name. Nothing is ever written anywhere else, so without a Secret Service nothing is kept.
// Every call returns at once, from any thread; the calls reach the service one at a time in
// the order they were made, and each future finishes when the service has answered, or with
// a failure once it has not answered within `timeout`. A service that left a call unanswered
// is not asked again until that call's late answer comes: meanwhile every call fails at once.
class SecretStore {
public:
    // Unavailable: no service answers, or its collection is locked, so an item may be there.
    enum class Status { found, notFound, unavailable };
    struct Read {
        Status status;
        QByteArray data;  // only for `found`
    };

    static constexpr std::chrono::seconds timeout{5};

    virtual ~SecretStore() = default;
    virtual QFuture<Read> read(const QString& service) = 0;
    // Replaces the service's item; true when the store took the new one.
    virtual QFuture<bool> save(const QByteArray& data, const QString& service) = 0;
    // Removes the service's item; a missing one is no failure, and none is reported.
    virtual void remove(const QString& service) = 0;

    // The session's Secret Service.
    static SecretStore& system();
};

// A store in this process's memory, for tests and sample data; its futures are finished.
class MemorySecretStore final : public SecretStore {
public:
    QFuture<Read> read(const QString& service) override;
    QFuture<bool> save(const QByteArray& data, const QString& service) override;
    void remove(const QString& service) override;

private:
    std::mutex mutex_;
    QHash<QString, QByteArray> items_;
};

}  // namespace Platform
