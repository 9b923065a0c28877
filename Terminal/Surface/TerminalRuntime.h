#pragma once

// The application's one terminal engine app: its configuration, the engine's colours read
// back from it, and the registry of live surface views that the engine's callbacks reach.
// Everything here is main-thread state except the set of views whose exits we handle.

#include "Platform/TermEngine.h"
#include "TolvaCore/Settings/FontSettings.h"
#include "TolvaCore/Theme/TerminalTheme.h"

#include <QClipboard>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class TerminalSurfaceView;

class TerminalRuntime {
public:
    // Created by the first caller, never released.
    static TerminalRuntime& shared();
    // Whether shared() was called already.
    static bool exists();

    te::App* app() const { return app_.get(); }
    const te::Config* config() const { return config_.get(); }
    const std::optional<TerminalTheme>& colors() const { return colors_; }
    std::optional<te::ColorScheme> appliedColorScheme() const { return appliedColorScheme_; }

    // From a view's surface creation to the freeing of its surface. `handlesExit`: the view's
    // `onExit` takes the child's exit instead of the engine's message.
    void registerView(TerminalSurfaceView& view, bool handlesExit);
    void unregister(TerminalSurfaceView& view);
    // The live view registered under the surface's userdata; null when it is gone.
    TerminalSurfaceView* surfaceView(const void* userdata) const;

    void applyColorScheme();
    void reloadConfig(bool soft, void* userdata, bool isApp);
    void setColors(const TerminalTheme& colors);
    void setSystemIsDark(bool dark);

    // A new finalised configuration from the font, the copying preference and the theme.
    static std::unique_ptr<te::Config> makeConfig();
    // Loads the text into the configuration through a temporary file.
    static void load(const QString& text, te::Config& config);
    static TerminalTheme readColors(const te::Config& config);

    // The inputs of the configuration; each change rebuilds it.
    static const std::optional<TerminalTheme>& theme();
    static void setTheme(const std::optional<TerminalTheme>& theme);
    static const FontSettings& font();
    static void setFont(const FontSettings& font);
    static bool copiesOnSelect();
    static void userDefaultsDidChange();
    // The one closure told of the engine's colours.
    static void setColorsObserver(std::function<void(const TerminalTheme&)> observer);

    // The engine's callbacks.
    static void wakeupCallback(void* userdata);
    static bool actionCallback(te::App* app, te::Target target, const te::Action& action);
    static int readClipboardCallback(void* userdata, te::ClipboardKind kind, void* state, const char* const* mimeTypes,
                                     std::size_t count, bool reportTypes);
    static void confirmReadClipboardCallback(void* userdata, const te::ClipboardRequest* request, void* state,
                                             te::ClipboardRequestKind kind);
    static void writeClipboardCallback(void* userdata, te::ClipboardKind kind, const te::ClipboardContent* contents,
                                       std::size_t count, bool confirm);
    static void closeSurfaceCallback(void* userdata);

private:
    TerminalRuntime();
    void start();
    void replaceConfig(std::unique_ptr<te::Config> config);
    void completeRead(void* userdata, const std::optional<QString>& text, const QStringList& types, void* state,
                      bool confirmed);
    void answerRead(void* userdata, void* state, QClipboard::Mode mode, bool wantsText, bool reportTypes);
    void askToRead(void* userdata, bool isPaste, const std::optional<QString>& text, const QStringList& types,
                   void* state);
    void writeClipboard(void* userdata, QClipboard::Mode mode, const QString& text, bool confirm);
    static bool exitHandled(const void* userdata);

    std::unique_ptr<te::App> app_;
    std::unique_ptr<te::Config> config_;
    bool systemIsDark_ = false;
    std::optional<te::ColorScheme> appliedColorScheme_;
    std::optional<TerminalTheme> colors_;
    QHash<quintptr, QPointer<TerminalSurfaceView>> surfaces_;
    // Follows the application's state, palette, keyboard layout and settings.
    std::unique_ptr<QObject> observer_;

    static std::mutex exitMutex_;
    static std::set<const void*> exitHandledViews_;
};

// How the rest of the application hands themes and fonts to the terminal engine.
namespace TerminalAppearance {
void applyTheme(const std::optional<TerminalTheme>& theme);
void applyFont(const FontSettings& font);
// Replaces the one observer, starts the engine when it has not started, and answers its
// current colours.
std::optional<TerminalTheme> observeColors(std::function<void(const TerminalTheme&)> observer);
// The engine's resources: GHOSTTY_RESOURCES_DIR when set, else the bundle's "ghostty" folder.
std::optional<QString> resourcesDirectory();
QStringList themeDirectories();
}  // namespace TerminalAppearance
