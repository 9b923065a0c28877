/*
 * Keeps the appearance settings, the light and dark theme choices and the lists of theme files
 * consistent, and passes changes on to the terminal and windows. Changes to the settings go
 * through setSettings, which normalizes them, saves them and emits signals. Theme changes then
 * wait in scheduleApply, whose delayed task emits the theme resolved at that moment. Saving,
 * deleting and reloading theme files replace the lists through setThemeLists, which must happen
 * before settings name a new theme, because theme() looks names up there once they are loaded.
 */
#include "Preferences/AppearanceModel.h"

#include "Platform/Async/Background.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"
#include "TolvaUI/Fonts/MonospacedFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <sys/stat.h>

namespace {

// Free functions have no QObject::tr, so the translation context is given by name here.
QString tr(const char* text) { return QCoreApplication::translate("AppearanceModel", text); }

// File system errors leave the switch and show the catalog's own message; the other kinds get a
// translated sentence.
QString describe(const TerminalThemeCatalog::Error& error) {
    switch (error.kind) {
    case TerminalThemeCatalog::Error::Kind::invalidFileName: return tr("The theme name can't be used as a file name.");
    case TerminalThemeCatalog::Error::Kind::noSuchFile: return tr("There is no theme file of that name.");
    case TerminalThemeCatalog::Error::Kind::fileSystem: break;
    }
    return error.message;
}

// On a volume that ignores letter case two names may be one file; only another file may go.
bool isOtherFile(const QString& path, const QString& than) {
    struct stat one{};
    struct stat other{};
    // With no file at `path` there is nothing to delete, so the answer is false. If only `than` is
    // missing, `path` must be another file.
    if (::stat(QFile::encodeName(path).constData(), &one) != 0) return false;
    if (::stat(QFile::encodeName(than).constData(), &other) != 0) return true;
    // An inode number is unique only within its device, so both are compared.
    return one.st_dev != other.st_dev || one.st_ino != other.st_ino;
}

struct ThemeFiles {
    // Themes from all the folders searched, the custom one included; `custom` holds those of the
    // custom folder alone.
    QList<TerminalTheme> all;
    QList<TerminalTheme> custom;
};

// Away from the main thread. A plain function: the coroutine holds nothing the work captures.
QFuture<ThemeFiles> readThemeFiles(const QStringList& folders, const QString& custom) {
    return Platform::inBackground([folders, custom] {
        return ThemeFiles{TerminalThemeCatalog::themes(folders), TerminalThemeCatalog::themes({custom})};
    });
}

void dropNamed(QList<TerminalTheme>& themes, const QString& name) {
    themes.removeIf([&](const TerminalTheme& theme) { return theme.name == name; });
}

}  // namespace

AppearanceModel::AppearanceModel(std::shared_ptr<SettingsStore> store,
                                 const std::function<AppearanceSettings()>& defaults, QString customThemesDirectory,
                                 const QStringList& themeDirectories, std::optional<bool> systemIsDark,
                                 Platform::DesktopSettings& desktop, Platform::MainExecutor& executor)
    : store_(std::move(store)), executor_(executor), customThemesDirectory_(std::move(customThemesDirectory)) {
    themeDirectories_ = QStringList{customThemesDirectory_} + themeDirectories;
    // A value passed in fixes the mode: the desktop is then neither asked here nor watched below.
    systemIsDark_ = systemIsDark.value_or(Platform::systemPrefersDark(desktop));
    std::optional<AppearanceSettings> loaded;
    // A document that is missing or can't be decoded leaves `loaded` empty, and only then is
    // defaults() called.
    if (const auto document = store_->load())
        if (auto decoded = AppearanceSettings::decode(*document)) loaded = std::move(*decoded);
    AppearanceSettings settings = loaded ? *loaded : defaults();
    // A theme filed under the wrong mode (edited since, say) moves to the mode it belongs to.
    if (settings.appearance != ThemeAppearance::system) {
        // The theme lists aren't loaded yet, so a name that isn't built in is looked up in the
        // folders. A theme that isn't found leaves the settings as they are.
        std::optional<TerminalTheme> found = TerminalTheme::builtIn(settings.theme);
        if (!found) found = TerminalThemeCatalog::theme(settings.theme, themeDirectories_);
        // Say the appearance is light and lightTheme is "X", whose file is now dark: true !=
        // false, so lightTheme goes back to its default and setTheme receives X as a dark theme.
        if (found && found->isDark() != (settings.appearance == ThemeAppearance::dark)) {
            if (settings.darkTheme == settings.theme) settings.darkTheme = AppearanceSettings::defaultDarkTheme;
            if (settings.lightTheme == settings.theme) settings.lightTheme = AppearanceSettings::defaultLightTheme;
            settings.setTheme(settings.theme, found->isDark(), systemIsDark_);
        }
    }
    settings.syncTheme(systemIsDark_);
    settings_ = settings;
    // The loaded settings count as already announced, so the first change is compared with them.
    applied_ = settings;
    if (!systemIsDark) {
        QPointer<AppearanceModel> model = this;
        connect(&desktop, &Platform::DesktopSettings::colorSchemeChanged, this, [model, &desktop, &executor] {
            // The model may be gone by the time the posted work runs, hence the QPointer.
            // `desktop` is captured by reference and must outlive the model.
            executor.post([model, &desktop] {
                if (model) model->setSystemIsDark(Platform::systemPrefersDark(desktop));
            });
        });
    }
}

void AppearanceModel::setSettings(const AppearanceSettings& settings) {
    const AppearanceSettings old = settings_;
    settings_ = settings;
    if (settings == old) return;
    AppearanceSettings normalized = settings;
    // True when the theme name changed but the appearance and both per-mode choices did not. The
    // new name is then filed under its mode; in other cases syncTheme derives the theme from those
    // choices.
    const bool pickedTheme = settings.theme != old.theme && settings.appearance == old.appearance &&
                             settings.darkTheme == old.darkTheme && settings.lightTheme == old.lightTheme;
    if (pickedTheme)
        normalized.setTheme(settings.theme, isDarkTheme(theme(settings.theme)), systemIsDark_);
    else
        normalized.syncTheme(systemIsDark_);
    // Runs again with the normalized value until a pass changes nothing. Only that last pass saves
    // and emits, so listeners never see a half-adjusted state.
    if (normalized != settings_) {
        setSettings(normalized);
        return;
    }
    store_->save(settings_.encoded());
    // Compared with the last announced settings, not with `old`: after a normalizing pass `old`
    // may already hold the new theme, and the change would go unnoticed.
    const AppearanceSettings previous = applied_;
    applied_ = settings_;
    emit settingsChanged();
    if (settings_.theme != previous.theme || settings_.windowMaterial != previous.windowMaterial ||
        settings_.translucentPanes != previous.translucentPanes)
        scheduleApply();
    if (settings_.font() != previous.font()) emit onFontChange(settings_.font());
}

void AppearanceModel::setDraft(const std::optional<TerminalTheme>& draft) {
    if (draft == draft_) return;
    draft_ = draft;
    emit draftChanged();
    scheduleApply();
}

// windowTheme and codeTheme draw on these colors, so they follow what has been applied rather than
// what was just chosen.
void AppearanceModel::setAppliedColors(const std::optional<TerminalTheme>& colors) {
    if (colors == appliedColors_) return;
    appliedColors_ = colors;
    emit appliedColorsChanged();
}

void AppearanceModel::setSystemIsDark(bool dark) {
    if (dark == systemIsDark_) return;
    // Set before setSettings runs, since normalizing there reads it.
    systemIsDark_ = dark;
    emit systemIsDarkChanged();
    AppearanceSettings copy = settings_;
    copy.syncTheme(dark);
    setSettings(copy);
}

// An unknown theme counts as dark, in line with currentTheme, which falls back to the default dark
// one.
bool AppearanceModel::isDarkTheme(const std::optional<TerminalTheme>& theme) { return !theme || theme->isDark(); }

const QStringList& AppearanceModel::builtInThemeNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const TerminalTheme& theme : TerminalTheme::builtInThemes()) list << theme.name;
        return list;
    }();
    return names;
}

std::optional<TerminalTheme> AppearanceModel::theme(const QString& name) const {
    if (auto builtIn = TerminalTheme::builtIn(name)) return builtIn;
    // Until the first reload themes_ is empty and each lookup goes to the folders; afterwards a
    // name missing from the index is simply unknown.
    if (themes_) {
        const auto found = themeIndex_.constFind(name);
        if (found == themeIndex_.cend()) return std::nullopt;
        return (*themes_)[*found];
    }
    return TerminalThemeCatalog::theme(name, themeDirectories_);
}

std::optional<TerminalTheme> AppearanceModel::currentTheme() const {
    // A draft being edited takes precedence over the chosen theme, so its colors show before it is
    // saved.
    if (draft_) return draft_;
    if (auto chosen = theme(settings_.theme)) return chosen;
    return TerminalTheme::builtIn(AppearanceSettings::defaultDarkTheme);
}

std::optional<TerminalTheme> AppearanceModel::terminalTheme() const { return settings_.terminalTheme(currentTheme()); }

std::optional<double> AppearanceModel::backgroundOpacity() const { return settings_.backgroundOpacity(currentTheme()); }

std::optional<WindowTheme> AppearanceModel::windowTheme() const {
    if (!appliedColors_) return std::nullopt;
    return WindowTheme::make(*appliedColors_, settings_.windowMaterial, backgroundOpacity(),
                             settings_.glassTransparency);
}

CodeTheme AppearanceModel::codeTheme() const {
    return CodeTheme::make(appliedColors_.value_or(currentTheme().value_or(TerminalTheme())), settings_);
}

void AppearanceModel::selectTheme(const QString& name) {
    AppearanceSettings copy = settings_;
    copy.setTheme(name, isDarkTheme(theme(name)), systemIsDark_);
    setSettings(copy);
}

QStringList AppearanceModel::builtInNames(bool dark) const {
    QStringList names;
    for (const QString& name : builtInThemeNames())
        if (const auto found = theme(name); found && found->isDark() == dark) names << name;
    return names;
}

void AppearanceModel::scheduleApply() {
    // Several changes within the delay share one task. It reads terminalTheme() when it fires, so
    // the latest state is what gets sent.
    if (pendingApply_.isPending()) return;
    QPointer<AppearanceModel> model = this;
    pendingApply_ = executor_.schedule(applyDelay, [model] {
        if (!model) return;
        emit model->onThemeChange(model->terminalTheme());
    });
}

QFuture<void> AppearanceModel::reloadThemes() { return Platform::launch(this, reloadingThemes()); }

Platform::Task<> AppearanceModel::reloadingThemes() {
    const ThemeFiles read =
        co_await Platform::awaitedOrDropped(readThemeFiles(themeDirectories_, customThemesDirectory_));
    QList<TerminalTheme> all = TerminalTheme::builtInThemes();
    // A file that shares a built-in theme's name is left out, as theme() would return the built-in
    // one anyway.
    for (const TerminalTheme& theme : read.all)
        if (!TerminalTheme::builtIn(theme.name)) all << theme;
    setThemeLists(std::move(all), read.custom);
    const QStringList families = MonospacedFonts::families();
    const QStringList allFamilies = MonospacedFonts::allFamilies();
    if (families != fontFamilies_ || allFamilies != allFontFamilies_) {
        fontFamilies_ = families;
        allFontFamilies_ = allFamilies;
        emit fontFamiliesChanged();
    }
}

void AppearanceModel::setThemeLists(std::optional<QList<TerminalTheme>> themes, QList<TerminalTheme> custom) {
    if (themes == themes_ && custom == customThemes_) return;
    themes_ = std::move(themes);
    // The index is filled from the end, so earlier entries overwrite later ones: for A, B, A it
    // stores A as 2, B as 1, then A as 0.
    themeIndex_.clear();
    // The first of a name is the one found, as a walk through the list would find it.
    if (themes_)
        for (qsizetype i = themes_->size() - 1; i >= 0; --i) themeIndex_.insert((*themes_)[i].name, i);
    customThemes_ = std::move(custom);
    emit themesChanged();
}

std::expected<void, QString> AppearanceModel::saveTheme(const TerminalTheme& theme,
                                                        const std::optional<QString>& originalName) {
    // The new file is written before anything else changes, so a failure leaves the old file, the
    // lists and the settings untouched.
    if (auto saved = TerminalThemeCatalog::save(theme, customThemesDirectory_); !saved)
        return std::unexpected(describe(saved.error()));
    // Stays empty if the lists were never loaded. A list with just the saved theme would make
    // theme() miss the others on disk.
    std::optional<QList<TerminalTheme>> themes = themes_;
    QList<TerminalTheme> custom = customThemes_;
    if (originalName && *originalName != theme.name) {
        const QDir folder(customThemesDirectory_);
        // Renaming "Dusk" to "dusk" where case is ignored gives one file for both names, and
        // deleting the old name would remove the theme just saved.
        if (isOtherFile(folder.filePath(*originalName), folder.filePath(theme.name)))
            (void)TerminalThemeCatalog::deleteTheme(*originalName, customThemesDirectory_);
        dropNamed(custom, *originalName);
        if (themes) dropNamed(*themes, *originalName);
    }
    // Saving over an existing name replaces its entry instead of adding a second one.
    dropNamed(custom, theme.name);
    custom << theme;
    TerminalThemeCatalog::sortByName(custom);
    if (themes) {
        dropNamed(*themes, theme.name);
        *themes << theme;
        TerminalThemeCatalog::sortByName(*themes);
    }
    setThemeLists(std::move(themes), std::move(custom));
    setDraft(std::nullopt);
    // The selected name is unchanged, so setSettings would see no difference although the colors
    // may be new; the apply is scheduled directly.
    if (settings_.theme == theme.name) {
        scheduleApply();
        return {};
    }
    AppearanceSettings copy = settings_;
    // After a rename, a mode that used the old name follows to the new one instead of pointing at
    // a theme that is gone.
    if (originalName) {
        if (copy.darkTheme == *originalName) copy.darkTheme = theme.name;
        if (copy.lightTheme == *originalName) copy.lightTheme = theme.name;
    }
    copy.setTheme(theme.name, theme.isDark(), systemIsDark_);
    setSettings(copy);
    return {};
}

std::expected<void, QString> AppearanceModel::deleteTheme(const QString& name) {
    if (auto deleted = TerminalThemeCatalog::deleteTheme(name, customThemesDirectory_); !deleted)
        return std::unexpected(describe(deleted.error()));
    std::optional<QList<TerminalTheme>> themes = themes_;
    QList<TerminalTheme> custom = customThemes_;
    dropNamed(custom, name);
    if (themes) dropNamed(*themes, name);
    setThemeLists(std::move(themes), std::move(custom));
    AppearanceSettings copy = settings_;
    // A mode that used the deleted theme returns to its default, and syncTheme then updates the
    // current theme to match.
    if (copy.darkTheme == name) copy.darkTheme = AppearanceSettings::defaultDarkTheme;
    if (copy.lightTheme == name) copy.lightTheme = AppearanceSettings::defaultLightTheme;
    copy.syncTheme(systemIsDark_);
    setSettings(copy);
    return {};
}

QString AppearanceModel::copyName(const QString& name) const {
    const QString base = tr("%1 Copy").arg(name);
    if (!theme(base)) return base;
    // Numbering starts at 2: with "Dusk Copy" taken, the next tries are "Dusk Copy 2" and "Dusk
    // Copy 3".
    for (int number = 2;; ++number)
        if (const QString candidate = QStringLiteral("%1 %2").arg(base).arg(number); !theme(candidate))
            return candidate;
}

bool AppearanceModel::isAvailableName(const QString& name, const std::optional<QString>& originalName) const {
    if (!TerminalThemeCatalog::isValidName(name)) return false;
    // A theme being edited may keep its own name, which the lookup below would report as taken.
    if (originalName && *originalName == name) return true;
    return !theme(name);
}

bool AppearanceModel::isCustomTheme(const QString& name) const {
    return std::any_of(customThemes_.begin(), customThemes_.end(),
                       [&](const TerminalTheme& theme) { return theme.name == name; });
}
