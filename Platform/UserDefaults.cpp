/*
 * Keeps keyed values in an INI file through QSettings, or in a map in memory when the file is
 * refused; the constructor makes that choice once. Reads look in the chosen store first and then
 * in the registered defaults. One mutex guards the store, the map and the defaults, and writers
 * release it before they emit `changed`, so a directly connected slot may read or write values
 * again without deadlock.
 */
#include "Platform/UserDefaults.h"

#include "Platform/Bundle.h"
#include "Platform/Files/FileNameBytes.h"

#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>

namespace Platform {

namespace {

// QSettings reads its file whole as it is made, and would wait on a FIFO or read a device
// without end: it is given only a regular file within the bound, or a file not yet there.
std::unique_ptr<QSettings> readableSettings(const QString& filePath) {
    struct stat info{};
    // Only ENOENT counts as not there yet. After another failure, such as a folder that may not be
    // searched, the zeroed mode fails S_ISREG and the path is refused.
    const bool present = ::stat(encodedFileName(filePath).constData(), &info) == 0 || errno != ENOENT;
    // The bound is inclusive: 16 << 20 = 16,777,216 bytes still load, one byte more does not.
    if (present && (!S_ISREG(info.st_mode) || info.st_size > UserDefaults::largestFile)) return nullptr;
    return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

}  // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(readableSettings(filePath)) {}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           Bundle::main().identifier().value_or(Bundle::developmentIdentifier()) + QStringLiteral(".ini");
}

UserDefaults& UserDefaults::standard() {
    // Built on the first call, so the object belongs to the thread that makes that call.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (!settings_) return unsaved_.value(key, defaults_.value(key));
    return settings_->value(key, defaults_.value(key));
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    // `value` takes the mutex itself, and the mutex is not recursive, so it must not be held here.
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    // Settings files keep a boolean as its text.
    if (stored.typeId() == QMetaType::QString) {
        // The match is exact: "True", "1" or a stored number 1 gives the fallback.
        if (stored.toString() == QLatin1String("true")) return true;
        if (stored.toString() == QLatin1String("false")) return false;
    }
    return fallback;
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    // Registered defaults do not count: a key can be absent here while `value` still returns its
    // default.
    return settings_ ? settings_->contains(key) : unsaved_.contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        if (settings_)
            settings_->setValue(key, value);
        else
            unsaved_.insert(key, value);
    }
    // Emitted even when the new value equals the old one.
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        if (settings_)
            settings_->remove(key);
        else
            unsaved_.remove(key);
    }
    emit changed(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    // A key registered again takes the newer default, the other defaults stay, and `changed` is
    // not emitted.
    defaults_.insert(defaults);
}

}  // namespace Platform
