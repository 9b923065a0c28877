#pragma once

#include "Platform/UserDefaults.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <mutex>
#include <optional>

// Loads and saves the appearance settings document: one JSON object, which the
// appearance settings read leniently member by member. Synchronous, safe from any
// thread, and never reports a failure.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // None when nothing usable is stored.
    virtual std::optional<nlohmann::json> load() = 0;
    virtual void save(const nlohmann::json& appearance) = 0;
};

// Keeps the document as data under the user-defaults key "appearance".
class UserDefaultsSettingsStore final : public SettingsStore {
public:
    static inline const QString key = QStringLiteral("appearance");

    explicit UserDefaultsSettingsStore(Platform::UserDefaults& defaults) : defaults_(defaults) {}

    std::optional<nlohmann::json> load() override;
    void save(const nlohmann::json& appearance) override;

private:
    Platform::UserDefaults& defaults_;
};

class InMemorySettingsStore final : public SettingsStore {
public:
    explicit InMemorySettingsStore(std::optional<nlohmann::json> appearance = std::nullopt)
        : appearance_(std::move(appearance)) {}

    std::optional<nlohmann::json> load() override;
    void save(const nlohmann::json& appearance) override;

private:
    std::mutex mutex_;
    std::optional<nlohmann::json> appearance_;
};
