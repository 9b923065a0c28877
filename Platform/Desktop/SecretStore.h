#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace Platform {

// Secrets of this user kept by the desktop's Secret Service: one blob of bytes per service
// name. Nothing is ever written anywhere else, so without a Secret Service nothing is kept.
// Calls block until the service answers (at most `timeout`); any thread.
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
    virtual Read read(const QString& service) = 0;
    // Replaces the service's item; true when the store took the new one.
    virtual bool save(const QByteArray& data, const QString& service) = 0;
    // Removes the service's item; a missing one is no failure, and none is reported.
    virtual void remove(const QString& service) = 0;

    // The session's Secret Service.
    static SecretStore& system();
};

// A store in this process's memory, for tests and sample data.
class MemorySecretStore final : public SecretStore {
public:
    Read read(const QString& service) override;
    bool save(const QByteArray& data, const QString& service) override;
    void remove(const QString& service) override;

private:
    std::mutex mutex_;
    QHash<QString, QByteArray> items_;
};

}  // namespace Platform
