#pragma once

#include "Platform/Async/SerialQueue.h"
#include "TolvaCore/Stores/JsonStoreFile.h"
#include "TolvaCore/Stores/StoreError.h"

#include <QFuture>

#include <expected>
#include <memory>
#include <mutex>

template <class T>
using StoreResult = std::expected<T, StoreError>;

// Asynchronous load and save of one value (the project library, the machine list,
// the review notes). A model loads once and, after a failed load, never saves, so
// a file it could not read is never replaced. Take results on the main thread with
// Platform::whenFinished: Qt 6.4 can lose a QFuture::then continuation that has a
// context when the future finishes on another thread at the same moment.
template <class Value>
class Store {
public:
    virtual ~Store() = default;
    virtual QFuture<StoreResult<Value>> load() = 0;
    virtual QFuture<StoreResult<void>> save(Value value) = 0;
};

// Keeps the value in memory only (sample data, previews, tests). Never fails.
template <class Value>
class InMemoryStore : public Store<Value> {
public:
    explicit InMemoryStore(Value value = {}) : value_(std::move(value)) {}

    QFuture<StoreResult<Value>> load() override {
        std::lock_guard lock(mutex_);
        return QtFuture::makeReadyFuture(StoreResult<Value>(value_));
    }
    QFuture<StoreResult<void>> save(Value value) override {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        return QtFuture::makeReadyFuture(StoreResult<void>());
    }

private:
    std::mutex mutex_;
    Value value_;
};

// Keeps the value in one versioned JSON file, one load or save at a time, away
// from the caller's thread. The format says how each version reads and how the
// current one is written; a missing file is the empty value.
//   struct Format {
//       static StoreResult<Value> decode(const JsonStoreFile::Document&);
//       static nlohmann::json encode(const Value&);
//   };
template <class Value, class Format>
class FileStore : public Store<Value> {
public:
    explicit FileStore(JsonStoreFile file) : file_(std::move(file)) {}
    explicit FileStore(QString path) : file_(std::move(path)) {}

    const QString& path() const { return file_.path(); }

    QFuture<StoreResult<Value>> load() override {
        return queue_.run([this]() -> StoreResult<Value> {
            auto document = file_.read();
            if (!document) return std::unexpected(document.error());
            if (!*document) return Value{};
            return Format::decode(**document);
        });
    }
    QFuture<StoreResult<void>> save(Value value) override {
        return queue_.run([this, value = std::move(value)]() -> StoreResult<void> {
            auto json = JsonStoreFile::decoding([&] { return Format::encode(value); });
            if (!json) return std::unexpected(json.error());
            return file_.write(*json);
        });
    }

private:
    JsonStoreFile file_;
    Platform::SerialQueue queue_;
};
