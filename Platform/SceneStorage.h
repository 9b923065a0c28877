#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <optional>

namespace Platform {

// One window's restorable values, text by key, kept in "<window id>.json" in a folder under
// the application-support folder. Values live in memory; changes reach the disk coalesced,
// at most once per flushInterval and at close, so a divider drag costs no write per step.
class SceneStorage {
public:
    static constexpr std::chrono::seconds flushInterval{1};

    // Reads the window's file; a missing file, or one that is not a JSON object of texts,
    // reads as no values.
    SceneStorage(QString folder, const QUuid& window, MainExecutor& executor = MainExecutor::main());
    // Closes: pending changes are written.
    ~SceneStorage();

    SceneStorage(const SceneStorage&) = delete;
    SceneStorage& operator=(const SceneStorage&) = delete;

    std::optional<QString> value(const QString& key) const;
    // None removes the key. Setting the value a key already has changes nothing.
    void setValue(const QString& key, const std::optional<QString>& value);

    // Writes pending changes now. A failed write stays pending for the next flush.
    std::expected<void, QString> close();

    QString path() const;

private:
    QString folder_;
    QString path_;
    MainExecutor& executor_;
    QMap<QString, QString> values_;
    bool changed_ = false;
    ScheduledAction scheduledFlush_;

    std::expected<void, QString> write();
};

}  // namespace Platform
