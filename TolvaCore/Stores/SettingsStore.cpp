/*
 * Stores the appearance document either as encoded bytes in the user defaults or in a
 * mutex-guarded member.
 */
#include "TolvaCore/Stores/SettingsStore.h"

#include "TolvaCore/TolvaLog.h"

std::optional<nlohmann::json> UserDefaultsSettingsStore::load() {
    const QVariant stored = defaults_.value(key);
    // An unset key and a value of another type both end here, without a log entry.
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    auto document = JsonCoding::parse(stored.toByteArray());
    // Valid JSON such as an array is refused too, since readers expect an object.
    if (document && document->is_object()) return std::move(*document);
    const QString reason = document ? QStringLiteral("the settings are not a JSON object") : document.error().message;
    // The stored value stays; the next save replaces it.
    qCCritical(TolvaLog::app).noquote() << QStringLiteral("外观设置读不出来，用默认值：") + reason;
    return std::nullopt;
}

void UserDefaultsSettingsStore::save(const nlohmann::json& appearance) {
    defaults_.setValue(key, JsonCoding::encode(appearance));
}

std::optional<nlohmann::json> InMemorySettingsStore::load() {
    // The copy returned is made while the lock is held.
    std::lock_guard lock(mutex_);
    return appearance_;
}

void InMemorySettingsStore::save(const nlohmann::json& appearance) {
    std::lock_guard lock(mutex_);
    appearance_ = appearance;
}
