#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace Platform {

// The application's user defaults: values under keys, kept by QSettings, with
// registered defaults for keys never set. Safe to use from any thread; `changed`
// is emitted on the thread that made the change. A file that is not a regular one within
// `largestFile` (a FIFO, a link to a device) is unreadable: it is left as it is, and the
// values set meanwhile last as long as the process.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // The standard domain, named after the main bundle's identifier.
    static UserDefaults& standard();
    // A domain kept in the given settings file (INI form).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    // The standard domain's file: QSettings' own for the user's scope.
    static QString standardFilePath();
    static constexpr qint64 largestFile = 16 << 20;
    ~UserDefaults() override;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // The boolean under `key`, `fallback` when unset or not a boolean.
    bool boolValue(const QString& key, bool fallback) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Defaults apply to keys without a stored value; they are not written.
    void registerDefaults(const QVariantMap& defaults);

signals:
    void changed(const QString& key);

private:
    mutable std::mutex mutex_;
    // None when the file is unreadable; the values then live in `unsaved_`.
    std::unique_ptr<QSettings> settings_;
    QVariantMap unsaved_;
    QVariantMap defaults_;
};

}  // namespace Platform
