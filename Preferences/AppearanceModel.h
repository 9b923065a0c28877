#pragma once

#include "Platform/Async/MainTask.h"
#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/Stores/SettingsStore.h"
#include "TolvaCore/Theme/CodeTheme.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class DesktopSettings;
}

// The one model of the application's look: the appearance settings kept consistent with
// the light or dark mode in force and saved on every change, the terminal theme in force
// handed to the terminal engine (at most once per 30 ms) and the font (at once), the lists
// of themes and font families the settings offer, and the user's own theme files.
// Main thread only.
class AppearanceModel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds applyDelay{30};

    // `systemIsDark` none: ask the desktop now and follow its changes.
    AppearanceModel(std::shared_ptr<SettingsStore> store, const std::function<AppearanceSettings()>& defaults,
                    QString customThemesDirectory, const QStringList& themeDirectories,
                    std::optional<bool> systemIsDark, Platform::DesktopSettings& desktop,
                    Platform::MainExecutor& executor = Platform::MainExecutor::main());

    const AppearanceSettings& settings() const { return settings_; }
    void setSettings(const AppearanceSettings& settings);
    const std::optional<TerminalTheme>& draft() const { return draft_; }
    void setDraft(const std::optional<TerminalTheme>& draft);
    // The colours the terminal engine reports as applied.
    const std::optional<TerminalTheme>& appliedColors() const { return appliedColors_; }
    void setAppliedColors(const std::optional<TerminalTheme>& colors);
    bool systemIsDark() const { return systemIsDark_; }
    void setSystemIsDark(bool dark);

    // None until the first reload: the built-in themes, then the themes of the folders.
    const std::optional<QList<TerminalTheme>>& themes() const { return themes_; }
    const QList<TerminalTheme>& customThemes() const { return customThemes_; }
    const QStringList& fontFamilies() const { return fontFamilies_; }
    const QStringList& allFontFamilies() const { return allFontFamilies_; }
    const QString& customThemesDirectory() const { return customThemesDirectory_; }

    bool isDark() const { return settings_.isDark(systemIsDark_); }
    std::optional<TerminalTheme> theme(const QString& name) const;
    std::optional<TerminalTheme> currentTheme() const;
    std::optional<TerminalTheme> terminalTheme() const;
    std::optional<double> backgroundOpacity() const;
    std::optional<WindowTheme> windowTheme() const;
    // How code views draw: the engine's colours, or the theme in force until it reports them.
    CodeTheme codeTheme() const;
    void selectTheme(const QString& name);
    QStringList darkThemeNames() const { return builtInNames(true); }
    QStringList lightThemeNames() const { return builtInNames(false); }
    static const QStringList& builtInThemeNames();
    // No theme, or one without a readable background, counts as dark.
    static bool isDarkTheme(const std::optional<TerminalTheme>& theme);

    // The user's theme files.
    QFuture<void> reloadThemes();
    // The error's description when the file cannot be written.
    std::expected<void, QString> saveTheme(const TerminalTheme& theme, const std::optional<QString>& originalName);
    std::expected<void, QString> deleteTheme(const QString& name);
    QString copyName(const QString& name) const;
    bool isAvailableName(const QString& name, const std::optional<QString>& originalName) const;
    bool isCustomTheme(const QString& name) const;

signals:
    void settingsChanged();
    void draftChanged();
    void appliedColorsChanged();
    void systemIsDarkChanged();
    void themesChanged();
    void fontFamiliesChanged();
    // The terminals' theme, a moment after what chooses it changed.
    void onThemeChange(const std::optional<TerminalTheme>& theme);
    void onFontChange(const FontSettings& font);

private:
    Platform::Task<> reloadingThemes();
    QStringList builtInNames(bool dark) const;
    void scheduleApply();
    void setThemeLists(std::optional<QList<TerminalTheme>> themes, QList<TerminalTheme> custom);

    std::shared_ptr<SettingsStore> store_;
    Platform::MainExecutor& executor_;
    QString customThemesDirectory_;
    QStringList themeDirectories_;
    AppearanceSettings settings_;
    AppearanceSettings applied_;
    std::optional<TerminalTheme> draft_;
    std::optional<TerminalTheme> appliedColors_;
    bool systemIsDark_ = false;
    std::optional<QList<TerminalTheme>> themes_;
    QHash<QString, qsizetype> themeIndex_;  // the place in `themes_` of each name
    QList<TerminalTheme> customThemes_;
    QStringList fontFamilies_;
    QStringList allFontFamilies_;
    Platform::ScheduledAction pendingApply_;
};
