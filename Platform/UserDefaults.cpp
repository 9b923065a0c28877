#include "Platform/UserDefaults.h"

#include "Platform/Bundle.h"

namespace Platform {

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    Bundle::main().identifier().value_or(Bundle::developmentIdentifier())));
    return defaults;
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(key, defaults_.value(key));
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    // Settings files keep a boolean as its text.
    if (stored.typeId() == QMetaType::QString) {
        if (stored.toString() == QLatin1String("true")) return true;
        if (stored.toString() == QLatin1String("false")) return false;
    }
    return fallback;
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
    }
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
    }
    emit changed(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    defaults_.insert(defaults);
}

}  // namespace Platform
