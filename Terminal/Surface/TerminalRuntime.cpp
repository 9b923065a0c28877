/*
 * Connects the application to the one terminal engine instance. Settings flow in through static
 * setters, which store them, rebuild the configuration if the runtime is running, and hand it to
 * the engine. Events flow out through static callbacks, which copy what they need and post it to
 * the main thread; there the view is looked up again by address, since it may have gone meanwhile.
 * The table of views and the stored settings have no lock and belong to the main thread; only the
 * set of views that handle their own exit is guarded by a mutex. A clipboard request stays open
 * until it is completed or abandoned.
 */
#include "Terminal/Surface/TerminalRuntime.h"

#include "Platform/Bundle.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/UserDefaults.h"
#include "Terminal/Surface/TerminalConfigText.h"
#include "Terminal/Surface/TerminalPasteboard.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/TextLink.h"
#include "TolvaCore/TolvaLog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstring>

// Guards the set below, which the engine's callback reads directly instead of posting to the main
// thread.
std::mutex TerminalRuntime::exitMutex_;
std::set<const void*> TerminalRuntime::exitHandledViews_;

namespace {

// Made on the first call to shared() and kept from then on; the setters test it so that storing a
// setting does not start the engine.
TerminalRuntime* instance = nullptr;

// Addresses and file paths printed as plain text, found as in every other text of the application.
std::vector<te::LinkMatch> plainTextLinks(const QString& row) {
    std::vector<te::LinkMatch> links;
    for (const TextLinkMatch& match : TextLinkDetector::matches(row))
        links.push_back({match.location, match.length, match.text});
    return links;
}

// Settings that can arrive before the runtime exists. They are kept outside it, and makeConfig()
// reads them when it starts.
struct Inputs {
    std::optional<TerminalTheme> theme;
    FontSettings font;
    std::optional<bool> copiesOnSelect;  // read on first use
    std::function<void(const TerminalTheme&)> colorsObserver;
};

Inputs& inputs() {
    static Inputs values;
    return values;
}

bool isMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Work a callback hands to the main thread.
void onMain(std::function<void(TerminalRuntime&)> work) {
    // Queued even when called on the main thread, so the work runs from the event loop and not
    // inside the engine's callback. Work posted from one thread runs in the order it was posted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work)] {
            Q_ASSERT(isMainThread());
            work(TerminalRuntime::shared());
        },
        Qt::QueuedConnection);
}

QString tr(const char* text) { return QCoreApplication::translate("TerminalRuntime", text); }

// The terminals' confirmations offer their action and this.
AlertButton cancelButton() { return {tr("Cancel"), AlertButton::Role::cancel}; }

// As the appearance settings read it: the desktop portal's scheme, else the palette.
bool systemIsDark() { return Platform::systemPrefersDark(Platform::DesktopSettings::system()); }

// The text of the last plain-text entry with bytes, repaired where it is not UTF-8.
std::optional<QString> plainText(const te::ClipboardContent* contents, std::size_t count) {
    std::optional<QString> text;
    // The comparison is exact: an entry typed "text/plain;charset=utf-8" is passed over. When
    // several match, the later one replaces the earlier.
    for (std::size_t i = 0; contents && i < count; ++i)
        if (contents[i].mime && contents[i].data && std::strcmp(contents[i].mime, "text/plain") == 0)
            text = QString::fromUtf8(contents[i].data, static_cast<qsizetype>(contents[i].len));
    return text;
}

QClipboard::Mode clipboardMode(te::ClipboardKind kind) {
    return kind == te::CLIPBOARD_SELECTION ? QClipboard::Selection : QClipboard::Clipboard;
}

// The text a clipboard read gives: the clipboard's files as shell paths, else its text.
std::optional<QString> clipboardText(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) return std::nullopt;
    if (auto paths = TerminalPasteboard::escapedFilePaths(*data)) return paths;
    if (data->hasText()) return data->text();
    return std::nullopt;
}

// A missing text means that only the types are reported; it differs from text that is present but
// empty.
struct ReadAnswer {
    std::optional<QString> text;
    QStringList types;
};

// What a read request gets, none when there is nothing to give.
std::optional<ReadAnswer> decideRead(QClipboard::Mode mode, bool wantsText, bool reportTypes) {
    // Text is given only if it was asked for. A request for other types that also wants the list
    // gets just "text/plain", or an empty list when the clipboard has no text. Without text to
    // give and without a wish for types there is no answer.
    const std::optional<QString> text = clipboardText(mode);
    const QStringList plain = {QStringLiteral("text/plain")};
    if (text && wantsText) return ReadAnswer{text, reportTypes ? plain : QStringList()};
    if (reportTypes) return ReadAnswer{std::nullopt, text ? plain : QStringList()};
    return std::nullopt;
}

Qt::CursorShape cursorFor(te::MouseShape shape) {
    switch (shape) {
    case te::MOUSE_SHAPE_POINTER: return Qt::PointingHandCursor;
    case te::MOUSE_SHAPE_CROSSHAIR: return Qt::CrossCursor;
    case te::MOUSE_SHAPE_TEXT:
    case te::MOUSE_SHAPE_VERTICAL_TEXT: return Qt::IBeamCursor;
    case te::MOUSE_SHAPE_NOT_ALLOWED: return Qt::ForbiddenCursor;
    case te::MOUSE_SHAPE_GRAB: return Qt::OpenHandCursor;
    case te::MOUSE_SHAPE_GRABBING: return Qt::ClosedHandCursor;
    case te::MOUSE_SHAPE_COL_RESIZE:
    case te::MOUSE_SHAPE_EW_RESIZE: return Qt::SizeHorCursor;
    case te::MOUSE_SHAPE_ROW_RESIZE:
    case te::MOUSE_SHAPE_NS_RESIZE: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;  // Qt has no context-menu pointer either
    }
}

// The application's state, palette, keyboard layout and settings, for the runtime.
class Observer final : public QObject {
public:
    // Needs a QGuiApplication to exist already. The connections have the observer as context, so
    // they end with it.
    explicit Observer(TerminalRuntime& runtime) : runtime_(runtime) {
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        gui->installEventFilter(this);
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (runtime_.app()) runtime_.app()->set_focus(state == Qt::ApplicationActive);
        });
        connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] {
            if (runtime_.app()) runtime_.app()->keyboard_changed();
        });
        // Queued, so the settings are read again from the event loop and not in the middle of the
        // change that raised the signal.
        connect(
            &Platform::UserDefaults::standard(), &Platform::UserDefaults::changed, this,
            [] { TerminalRuntime::userDefaultsDidChange(); }, Qt::QueuedConnection);
        connect(&Platform::DesktopSettings::system(), &Platform::DesktopSettings::colorSchemeChanged, this,
                [this] { runtime_.setSystemIsDark(systemIsDark()); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The palette is the fallback source of the scheme, so a change of it asks again. The
        // event itself is not consumed.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            runtime_.setSystemIsDark(systemIsDark());
        return false;
    }

private:
    TerminalRuntime& runtime_;
};

}  // namespace

TerminalRuntime::TerminalRuntime() = default;

TerminalRuntime& TerminalRuntime::shared() {
    if (!instance) {
        // The pointer is set before start() runs, so a call to shared() made during the start
        // finds this object instead of building a second one.
        instance = new TerminalRuntime();
        instance->start();
    }
    return *instance;
}

bool TerminalRuntime::exists() { return instance != nullptr; }

void TerminalRuntime::start() {
    systemIsDark_ = systemIsDark();
    // A failed start leaves app_ null while the runtime object remains. The methods that use the
    // engine therefore test app_ first.
    if (te::init(QCoreApplication::arguments().size(), nullptr) != 0) {
        qCCritical(TolvaLog::terminal()) << "ghostty_init 失败";
        return;
    }
    std::unique_ptr<te::Config> config = makeConfig();
    if (!config) return;
    // Stored directly and not through setColors(), so the observer is not told of the starting
    // colours; observeColors() returns them instead.
    colors_ = readColors(*config);
    te::RuntimeConfig runtime;
    runtime.supports_selection_clipboard = QGuiApplication::clipboard()->supportsSelection();
    runtime.wakeup_cb = wakeupCallback;
    runtime.action_cb = actionCallback;
    runtime.read_clipboard_cb = readClipboardCallback;
    runtime.confirm_read_clipboard_cb = confirmReadClipboardCallback;
    runtime.write_clipboard_cb = writeClipboardCallback;
    runtime.close_surface_cb = closeSurfaceCallback;
    app_ = te::App::create(runtime, *config);
    // Kept for soft reloads, which send this same configuration again.
    config_ = std::move(config);
    if (!app_) {
        qCCritical(TolvaLog::terminal()) << "ghostty_app_new 失败";
        return;
    }
    app_->setLinkMatcher(plainTextLinks);
    // The observer reports only later changes, so the current state has to be handed over once
    // here.
    app_->set_focus(QGuiApplication::applicationState() == Qt::ApplicationActive);
    applyColorScheme();
    observer_ = std::make_unique<Observer>(*this);
}

// Registry.

void TerminalRuntime::registerView(TerminalSurfaceView& view, bool handlesExit) {
    // The engine carries the view's address as its userdata, and that address is the key here. It
    // is compared, not followed; the QPointer turns null when the view is destroyed.
    surfaces_.insert(reinterpret_cast<quintptr>(&view), QPointer<TerminalSurfaceView>(&view));
    std::lock_guard lock(exitMutex_);
    // Registering a view again updates its choice: without handlesExit an earlier entry is taken
    // out.
    if (handlesExit)
        exitHandledViews_.insert(&view);
    else
        exitHandledViews_.erase(&view);
}

void TerminalRuntime::unregister(TerminalSurfaceView& view) {
    surfaces_.remove(reinterpret_cast<quintptr>(&view));
    std::lock_guard lock(exitMutex_);
    exitHandledViews_.erase(&view);
}

// An unknown address and a destroyed view both give null, so callers need one test for either.
TerminalSurfaceView* TerminalRuntime::surfaceView(const void* userdata) const {
    return surfaces_.value(reinterpret_cast<quintptr>(userdata)).data();
}

bool TerminalRuntime::exitHandled(const void* userdata) {
    std::lock_guard lock(exitMutex_);
    return exitHandledViews_.contains(userdata);
}

// Appearance and configuration.

void TerminalRuntime::setSystemIsDark(bool dark) {
    systemIsDark_ = dark;
    applyColorScheme();
}

void TerminalRuntime::applyColorScheme() {
    if (!app_) return;
    const std::optional<TerminalTheme>& current = theme();
    // A theme's own brightness goes before the system's: a dark theme on a light desktop gives the
    // dark scheme. The system's value is still stored, for when the theme is taken away.
    const bool dark = current ? current->isDark() : systemIsDark_;
    const te::ColorScheme scheme = dark ? te::COLOR_SCHEME_DARK : te::COLOR_SCHEME_LIGHT;
    // Several signals can report the same change, and the engine hears of it once.
    if (appliedColorScheme_ == scheme) return;
    appliedColorScheme_ = scheme;
    // The engine hands the scheme on to each of its surfaces.
    app_->set_color_scheme(scheme);
}

void TerminalRuntime::replaceConfig(std::unique_ptr<te::Config> config) {
    // makeConfig() returns null on failure; the configuration in use then stays.
    if (!config || !app_) return;
    // The engine gets the new configuration before the assignment below destroys the old one.
    app_->update_config(*config);
    config_ = std::move(config);
}

// A hard reload rebuilds the configuration for the whole application, even when a single surface
// asked for it. A soft one sends the stored configuration again, to the application or just to the
// surface that asked.
void TerminalRuntime::reloadConfig(bool soft, void* userdata, bool isApp) {
    if (!app_) return;
    if (!soft) {
        replaceConfig(makeConfig());
        return;
    }
    if (!config_) return;
    if (isApp) {
        app_->update_config(*config_);
    } else if (TerminalSurfaceView* view = surfaceView(userdata); view && view->surface()) {
        view->surface()->update_config(*config_);
    }
}

void TerminalRuntime::setColors(const TerminalTheme& colors) {
    // Equal colours stop here, so the observer hears only real changes.
    if (colors_ == colors) return;
    colors_ = colors;
    if (inputs().colorsObserver) inputs().colorsObserver(colors);
}

std::unique_ptr<te::Config> TerminalRuntime::makeConfig() {
    std::unique_ptr<te::Config> config = te::Config::create();
    if (!config) {
        qCCritical(TolvaLog::terminal()) << "ghostty_config_new 失败";
        return nullptr;
    }
    // The base text goes in first, the theme's text second, and finalize() follows both. Without a
    // theme the base text stands alone.
    load(terminalConfigText(font(), copiesOnSelect()), *config);
    if (const auto& current = theme()) load(current->configText(), *config);
    config->finalize();
    // Problems are logged and the configuration is still used.
    if (const std::uint32_t problems = config->diagnostics_count())
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("Ghostty 配置有 %1 条问题，已忽略").arg(problems);
    return config;
}

// The engine reads configuration from a file, so the text passes through a temporary one with a
// unique name, which is removed on success and on failure. If writing fails, the configuration
// goes on without this text.
void TerminalRuntime::load(const QString& text, te::Config& config) {
    const std::optional<QString> folder = Platform::userTemporaryDirectory();
    QFile file(
        QDir(folder.value_or(QString()))
            .filePath(QStringLiteral("tolva-ghostty-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    const QByteArray bytes = text.toUtf8();
    // The missing folder is tested first, so the file is not opened under a relative name in the
    // working directory.
    if (!folder || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        const QString reason = folder ? file.errorString() : QStringLiteral("no temporary folder");
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("写临时配置失败：%1").arg(reason);
        file.remove();
        return;
    }
    // Closing flushes the buffered bytes; the engine opens the file by name and must find all of
    // them.
    file.close();
    config.load_file(QFile::encodeName(file.fileName()).constData());
    file.remove();
}

// A key the configuration does not supply leaves the theme's field at its default. Static and
// without shared state, so a callback can use it before anything reaches the main thread.
TerminalTheme TerminalRuntime::readColors(const te::Config& config) {
    TerminalTheme colors;
    // Two hex digits for each channel: 255, 128, 0 gives #ff8000.
    auto text = [](const te::ColorRGB& c) { return QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b); };
    te::ColorRGB color;
    if (config.get("background", color)) colors.values.insert(TerminalTheme::backgroundKey, text(color));
    if (config.get("foreground", color)) colors.values.insert(TerminalTheme::foregroundKey, text(color));
    double opacity = 1;
    // Limited to 0 to 1, so 1.5 is stored as 1.
    if (config.get("background-opacity", opacity)) colors.backgroundOpacity = std::clamp(opacity, 0.0, 1.0);
    te::PaletteTable palette{};
    // Only the first 16 entries of the table are taken over.
    if (config.get("palette", palette))
        for (int i = 0; i < 16; ++i) colors.palette.insert(i, text(palette[static_cast<std::size_t>(i)]));
    return colors;
}

const std::optional<TerminalTheme>& TerminalRuntime::theme() { return inputs().theme; }

// The theme is stored even when no runtime exists yet. With one running, the configuration is
// replaced and the scheme checked afterwards, because the new theme may change between light and
// dark.
void TerminalRuntime::setTheme(const std::optional<TerminalTheme>& theme) {
    if (inputs().theme == theme) return;
    inputs().theme = theme;
    if (!instance) return;
    instance->replaceConfig(makeConfig());
    instance->applyColorScheme();
}

const FontSettings& TerminalRuntime::font() { return inputs().font; }

void TerminalRuntime::setFont(const FontSettings& font) {
    if (inputs().font == font) return;
    inputs().font = font;
    if (instance) instance->replaceConfig(makeConfig());
}

bool TerminalRuntime::copiesOnSelect() {
    // Read once and then kept; userDefaultsDidChange() brings the stored value up to date.
    if (!inputs().copiesOnSelect)
        inputs().copiesOnSelect = TerminalSelection::copiesOnSelect(Platform::UserDefaults::standard());
    return *inputs().copiesOnSelect;
}

void TerminalRuntime::userDefaultsDidChange() {
    const bool copies = TerminalSelection::copiesOnSelect(Platform::UserDefaults::standard());
    // Any change to the settings leads here, so the comparison spares a rebuild when another
    // setting changed. A value not read yet counts as different.
    if (inputs().copiesOnSelect == copies) return;
    inputs().copiesOnSelect = copies;
    if (instance) instance->replaceConfig(makeConfig());
}

void TerminalRuntime::setColorsObserver(std::function<void(const TerminalTheme&)> observer) {
    inputs().colorsObserver = std::move(observer);
}

// Callbacks.

void TerminalRuntime::wakeupCallback(void*) {
    // The tick is posted because the engine may wake the application from one of its own threads.
    onMain([](TerminalRuntime& runtime) {
        if (runtime.app_) runtime.app_->tick();
    });
}

// Returns true when the action was taken on, false when it is left to the engine. Strings, sizes
// and codes are copied into the posted work, since the action's pointers need not outlast the
// call.
bool TerminalRuntime::actionCallback(te::App*, te::Target target, const te::Action& action) {
    using te::ActionTag;
    if (action.tag == ActionTag::RELOAD_CONFIG) {
        const bool isApp = target.tag == te::TargetTag::APP;
        void* userdata = isApp || !target.surface ? nullptr : target.surface->userdata();
        // A surface without userdata cannot be found again later, so its reload is refused here.
        if (!isApp && !userdata) return false;
        onMain([soft = action.reload_soft, userdata, isApp](TerminalRuntime& runtime) {
            runtime.reloadConfig(soft, userdata, isApp);
        });
        return true;
    }
    if (action.tag == ActionTag::CONFIG_CHANGE) {
        if (target.tag != te::TargetTag::APP || !action.config) return false;
        // The colours are read out now, while the configuration is at hand, and only the copy is
        // posted. Changes that concern a single surface were turned away above.
        onMain([colors = readColors(*action.config)](TerminalRuntime& runtime) { runtime.setColors(colors); });
        return true;
    }
    // The actions below all concern one view, so from here on a surface with its userdata is
    // required.
    if (target.tag != te::TargetTag::SURFACE || !target.surface || !target.surface->userdata()) return false;
    const void* userdata = target.surface->userdata();
    // Posted work for the view, when it still exists.
    auto forView = [userdata](std::function<void(TerminalSurfaceView&)> work) {
        onMain([userdata, work = std::move(work)](TerminalRuntime& runtime) {
            if (TerminalSurfaceView* view = runtime.surfaceView(userdata)) work(*view);
        });
    };
    switch (action.tag) {
    case ActionTag::CELL_SIZE:
        forView([w = action.cell_size.width, h = action.cell_size.height](TerminalSurfaceView& view) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            // The engine gives device pixels and the view wants logical ones: 20 by 40 at a ratio
            // of 2 becomes 10 by 20. Until the view's window has a native handle the primary
            // screen's ratio is used, or 2 without a screen.
            const double scale = view.window()->windowHandle() ? view.devicePixelRatioF()
                                 : screen                      ? screen->devicePixelRatio()
                                                               : 2;
            view.setCellSize(QSizeF(w / scale, h / scale));
        });
        return true;
    case ActionTag::SET_TITLE:
        if (!action.title) return false;
        forView(
            [title = QString::fromUtf8(action.title)](TerminalSurfaceView& view) { emit view.onTitleChange(title); });
        return true;
    case ActionTag::PWD:
        if (!action.pwd) return false;
        forView([path = QString::fromUtf8(action.pwd)](TerminalSurfaceView& view) {
            emit view.onDirectoryChange(QUrl::fromLocalFile(path));
        });
        return true;
    case ActionTag::MOUSE_SHAPE:
        forView([shape = cursorFor(action.mouse_shape)](TerminalSurfaceView& view) { view.setPointerShape(shape); });
        return true;
    case ActionTag::MOUSE_VISIBILITY:
        // Only hiding needs work; the pointer comes back by moving, so a request to show it is
        // accepted without effect.
        if (action.mouse_visibility == te::MOUSE_HIDDEN)
            forView([](TerminalSurfaceView& view) { view.hidePointerUntilMoved(); });
        return true;
    case ActionTag::MOUSE_OVER_LINK: {
        // The text is taken by its given length. A missing or empty address becomes no value,
        // which tells the view that the pointer has left the link.
        const QString link =
            action.mouse_over_link.url
                ? QString::fromUtf8(action.mouse_over_link.url, static_cast<qsizetype>(action.mouse_over_link.len))
                : QString();
        forView([link](TerminalSurfaceView& view) {
            emit view.onHoverLink(link.isEmpty() ? std::nullopt : std::optional(link));
        });
        return true;
    }
    case ActionTag::OPEN_URL:
        if (!action.open_url.url) return false;
        forView([url = QString::fromUtf8(action.open_url.url, static_cast<qsizetype>(action.open_url.len))](
                    TerminalSurfaceView& view) { emit view.onOpenLink(url); });
        return true;
    case ActionTag::SHOW_CHILD_EXITED:
        // The engine needs its answer at once, so this reads the guarded set instead of posting. A
        // view that did not register for its exit leaves the action to the engine.
        if (!exitHandled(userdata)) return false;
        forView([](TerminalSurfaceView& view) { emit view.onExit(); });
        return true;
    case ActionTag::PROGRESS_REPORT:
        forView([active = action.progress_report.state != te::PROGRESS_REMOVE](TerminalSurfaceView& view) {
            emit view.onProgressChange(active);
        });
        return true;
    case ActionTag::COMMAND_FINISHED: {
        // A negative code stands for none reported; 0 is a real code and is passed on.
        const std::int16_t reported = action.command_finished.exit_code;
        forView([code = reported < 0 ? std::nullopt : std::optional(reported)](TerminalSurfaceView& view) {
            emit view.onCommandFinish(code);
        });
        return true;
    }
    default: return false;
    }
}

// Returns 0 when the request has been taken on, 1 when there is nothing to give and 2 when no view
// came with it. After 0 the request must be finished later by completing or abandoning it.
int TerminalRuntime::readClipboardCallback(void* userdata, te::ClipboardKind kind, void* state,
                                           const char* const* mimeTypes, std::size_t count, bool reportTypes) {
    if (!userdata) return 2;
    const QClipboard::Mode mode = clipboardMode(kind);
    bool wantsText = false;
    for (std::size_t i = 0; mimeTypes && i < count; ++i)
        wantsText = wantsText || (mimeTypes[i] && std::strcmp(mimeTypes[i], "text/plain") == 0);
    // The clipboard lives on the main thread: a read from elsewhere is answered from there.
    if (!isMainThread()) {
        onMain([userdata, state, mode, wantsText, reportTypes](TerminalRuntime& runtime) {
            runtime.answerRead(userdata, state, mode, wantsText, reportTypes);
        });
        return 0;
    }
    std::optional<ReadAnswer> answer = decideRead(mode, wantsText, reportTypes);
    if (!answer) return 1;
    // The text is read now, but the request is completed from the event loop, after this callback
    // has returned 0.
    onMain([userdata, state, answer = std::move(*answer)](TerminalRuntime& runtime) {
        runtime.completeRead(userdata, answer.text, answer.types, state, false);
    });
    return 0;
}

// Finishes a read that was already accepted with 0 from another thread. It can no longer report
// that there is nothing to give, so it abandons the request instead.
void TerminalRuntime::answerRead(void* userdata, void* state, QClipboard::Mode mode, bool wantsText, bool reportTypes) {
    TerminalSurfaceView* view = surfaceView(userdata);
    if (!view || !view->surface()) return;
    if (const std::optional<ReadAnswer> answer = decideRead(mode, wantsText, reportTypes))
        completeRead(userdata, answer->text, answer->types, state, false);
    else
        view->surface()->abandon_clipboard_request(state);
}

void TerminalRuntime::completeRead(void* userdata, const std::optional<QString>& text, const QStringList& types,
                                   void* state, bool confirmed) {
    TerminalSurfaceView* view = surfaceView(userdata);
    if (!view || !view->surface()) return;
    // The response only borrows memory: these bytes and the names below own it and must live until
    // the completing call has returned.
    const QByteArray bytes = text ? text->toUtf8() : QByteArray();
    const te::ClipboardContent content{"text/plain", bytes.constData(), static_cast<std::size_t>(bytes.size())};
    std::vector<QByteArray> names;
    std::vector<const char*> namePointers;
    for (const QString& type : types) names.push_back(type.toUtf8());
    for (const QByteArray& name : names) namePointers.push_back(name.constData());
    te::ClipboardRequest response;
    // No text means no entry at all, whereas empty text still sends one entry of length 0.
    response.contents = text ? &content : nullptr;
    response.contents_len = text ? 1 : 0;
    response.types = namePointers.data();
    response.types_len = namePointers.size();
    view->surface()->complete_clipboard_request(response, state, confirmed);
}

void TerminalRuntime::confirmReadClipboardCallback(void* userdata, const te::ClipboardRequest* request, void* state,
                                                   te::ClipboardRequestKind kind) {
    // Contents and types are copied out of the request, because the question is put to the user
    // long after this call. Only state goes on as a bare pointer, to be handed back to the engine.
    if (!userdata || !request) return;
    std::optional<QString> text = plainText(request->contents, request->contents_len);
    QStringList types;
    for (std::size_t i = 0; request->types && i < request->types_len; ++i)
        if (request->types[i]) types << QString::fromUtf8(request->types[i]);
    onMain([userdata, isPaste = kind == te::CLIPBOARD_REQUEST_PASTE, text = std::move(text), types,
            state](TerminalRuntime& runtime) { runtime.askToRead(userdata, isPaste, text, types, state); });
}

void TerminalRuntime::askToRead(void* userdata, bool isPaste, const std::optional<QString>& text,
                                const QStringList& types, void* state) {
    TerminalSurfaceView* view = surfaceView(userdata);
    if (!view) return;
    const Alert alert =
        isPaste
            ? Alert{tr("Paste text that might run commands?"),
                    tr("The text contains line breaks or control characters, so it may run as soon as it's pasted."),
                    {{tr("Paste"), AlertButton::Role::defaultAction}, cancelButton()}}
            : Alert{tr("Allow a program in the terminal to read your clipboard?"),
                    QString(),
                    {{tr("Allow"), AlertButton::Role::defaultAction}, cancelButton()}};
    const bool shown = view->presentAlert(alert, [userdata, isPaste, text, types, state](bool allowed) {
        // The view may have closed while the question was open, so it is looked up afresh and not
        // captured.
        TerminalRuntime& runtime = TerminalRuntime::shared();
        TerminalSurfaceView* current = runtime.surfaceView(userdata);
        if (!current || !current->surface()) return;
        // Refusing must abandon the request, or it would stay open in the engine.
        if (!allowed) {
            current->surface()->abandon_clipboard_request(state);
            return;
        }
        // A program's read comes unread: the clipboard is read only now that it is allowed.
        const std::optional<ReadAnswer> answer =
            isPaste ? std::optional(ReadAnswer{text, types}) : decideRead(QClipboard::Clipboard, true, false);
        // The final true marks the answer as confirmed by the user. An allowed read can still find
        // an empty clipboard, and the request is then abandoned.
        if (answer)
            runtime.completeRead(userdata, answer->text, answer->types, state, true);
        else
            current->surface()->abandon_clipboard_request(state);
    });
    // If the alert could not be shown, nobody will answer, so the request is given up at once.
    if (!shown && view->surface()) view->surface()->abandon_clipboard_request(state);
}

void TerminalRuntime::writeClipboardCallback(void* userdata, te::ClipboardKind kind,
                                             const te::ClipboardContent* contents, std::size_t count, bool confirm) {
    if (!userdata || !contents || count == 0) return;
    std::optional<QString> text = plainText(contents, count);
    // Empty text is ignored, so a program cannot clear the clipboard this way.
    if (!text || text->isEmpty()) return;
    onMain([userdata, mode = clipboardMode(kind), text = std::move(*text), confirm](TerminalRuntime& runtime) {
        runtime.writeClipboard(userdata, mode, text, confirm);
    });
}

void TerminalRuntime::writeClipboard(void* userdata, QClipboard::Mode mode, const QString& text, bool confirm) {
    // Holds copies of everything it needs, so it can run now or after the alert is answered. The
    // text is written even if the view has gone; only the copy signal is then left out.
    auto write = [userdata, mode, text] {
        QGuiApplication::clipboard()->setText(text, mode);
        // Selecting is not copying: only the clipboard's copies say so.
        TerminalSurfaceView* view = TerminalRuntime::shared().surfaceView(userdata);
        if (mode == QClipboard::Clipboard && view) emit view->onCopy();
    };
    if (!confirm) {
        write();
        return;
    }
    TerminalSurfaceView* view = surfaceView(userdata);
    // A write that needs permission is dropped when there is no view to ask in.
    if (!view) return;
    view->presentAlert(Alert{tr("Allow a program in the terminal to change your clipboard?"),
                             QString(),
                             {{tr("Allow"), AlertButton::Role::defaultAction}, cancelButton()}},
                       [write](bool allowed) {
                           if (allowed) write();
                       });
}

void TerminalRuntime::closeSurfaceCallback(void* userdata) {
    if (!userdata) return;
    onMain([userdata](TerminalRuntime& runtime) {
        // The view gets the same signal as when its program ends, so its owner handles both in one
        // way.
        if (TerminalSurfaceView* view = runtime.surfaceView(userdata)) emit view->onExit();
    });
}

// Appearance.

namespace TerminalAppearance {

void applyTheme(const std::optional<TerminalTheme>& theme) { TerminalRuntime::setTheme(theme); }

void applyFont(const FontSettings& font) { TerminalRuntime::setFont(font); }

std::optional<TerminalTheme> observeColors(std::function<void(const TerminalTheme&)> observer) {
    // The observer is set before shared() may start the engine. It is told of later changes only,
    // so the current colours are returned.
    TerminalRuntime::setColorsObserver(std::move(observer));
    return TerminalRuntime::shared().colors();
}

std::optional<QString> resourcesDirectory() {
    const QString variable = qEnvironmentVariable("GHOSTTY_RESOURCES_DIR");
    // The environment variable wins and is taken as it is, without checking that the folder
    // exists.
    if (!variable.isEmpty()) return variable;
    const QString resources = Platform::Bundle::main().resourcesPath();
    if (resources.isEmpty() || !QFileInfo(resources).isDir()) return std::nullopt;
    return QDir(resources).filePath(QStringLiteral("ghostty"));
}

QStringList themeDirectories() {
    const std::optional<QString> resources = resourcesDirectory();
    // No resources folder gives an empty list rather than a path that leads nowhere.
    return resources ? QStringList{QDir(*resources).filePath(QStringLiteral("themes"))} : QStringList();
}

}  // namespace TerminalAppearance
