#pragma once

#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Preferences/AppearanceModel.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A settings store that counts its saves.
class CountingStore final : public SettingsStore {
public:
    explicit CountingStore(std::optional<nlohmann::json> stored = std::nullopt) : stored_(std::move(stored)) {}
    std::optional<nlohmann::json> load() override { return stored_; }
    void save(const nlohmann::json& appearance) override {
        stored_ = appearance;
        ++saves;
    }
    int saves = 0;

private:
    std::optional<nlohmann::json> stored_;
};

inline TerminalTheme makeTheme(const QString& name, const QString& background) {
    TerminalTheme theme;
    theme.name = name;
    // An empty background leaves the key out, which gives a theme that names no background at all.
    if (!background.isEmpty()) theme.values.insert(TerminalTheme::backgroundKey, background);
    theme.values.insert(TerminalTheme::foregroundKey, QStringLiteral("#808080"));
    return theme;
}

inline void awaitDone(const QFuture<void>& future) {
    // The event loop turns while waiting, and a future that never finishes fails after 60 seconds
    // instead of hanging. The fatal assertion returns from this helper alone; the calling test
    // goes on.
    QDeadlineTimer bound(60000);
    while (!future.isFinished() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(future.isFinished());
}

// A model over a temporary themes folder, an in-memory store, the fake clock and a fake portal.
struct AppearanceFixture {
    QTemporaryDir home;
    std::shared_ptr<CountingStore> store;
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    // Declared after `clock` and `desktop`, so it is destroyed before them.
    std::unique_ptr<AppearanceModel> model;
    QList<std::optional<TerminalTheme>> applied;
    QList<FontSettings> fonts;

    QString customFolder() const { return QDir(home.path()).filePath(QStringLiteral("themes")); }

    void writeTheme(const TerminalTheme& theme) {
        ASSERT_TRUE(TerminalThemeCatalog::save(theme, customFolder()).has_value());
    }

    // `systemIsDark` none follows the fake portal.
    AppearanceModel& make(std::optional<AppearanceSettings> stored = std::nullopt,
                          std::optional<bool> systemIsDark = false) {
        store =
            std::make_shared<CountingStore>(stored ? std::optional<nlohmann::json>(stored->encoded()) : std::nullopt);
        model = std::make_unique<AppearanceModel>(
            store, [] { return AppearanceSettings(); }, customFolder(), QStringList(), systemIsDark, desktop, clock);
        // The connections come after construction, so signals sent by the constructor itself are
        // not recorded.
        QObject::connect(model.get(), &AppearanceModel::onThemeChange,
                         [this](const std::optional<TerminalTheme>& theme) { applied << theme; });
        QObject::connect(model.get(), &AppearanceModel::onFontChange,
                         [this](const FontSettings& font) { fonts << font; });
        return *model;
    }
};
