/*
 * Runs real shell programs in terminal surfaces and checks what comes out: screen text, reported
 * actions, clipboard traffic, drawn pixels and the bytes keys turn into; the configuration parser
 * is checked alone, without a surface. Runtime builds the configuration, then the app, then the
 * surface, and its callbacks write down what the engine hands over. Some callbacks come on the
 * surface's reader thread, so the recorded actions and clipboard writes sit behind one mutex and
 * are read as copies. Waiting takes two forms: Testing::eventually lets the main loop turn, so
 * queued ticks and clipboard answers run, while Testing::until is used where the main thread has
 * to stand still. Programs are kept in step with the test by markers on the screen, by titles, and
 * by files or a pipe in the temporary home.
 */
#include "Platform/TermEngine.h"
#include "Platform/tests/ReportFlood.h"
#include "TestSupport/Patience.h"
#include "base/base64.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>

#include <sys/stat.h>

namespace te {
namespace {

// One action as it was when it came, with its text copied. What `number` means depends on the tag:
// an exit code, a packed progress report, a cell width or a mouse shape. Tags the callback has no
// case for keep an empty text and 0, so for them just the arrival is known.
struct Recorded {
    ActionTag tag;
    std::string text;
    long number = 0;
};

// The runtime's side of the engine, as small as the tests need: records actions and
// clipboard traffic, answers reads from `clipboard` on the main thread.
class Runtime {
public:
    // The callbacks capture nothing and find their way back through the userdata pointer, so they
    // hold the address of this object. The configuration is loaded and finalized before
    // App::create is given it.
    explicit Runtime(const std::string& configText = "") {
        config = Config::create();
        config->load_text(configText);
        config->finalize();
        RuntimeConfig runtime;
        runtime.userdata = this;
        // The tick is queued, not run here: the engine may ask from the reader thread, and the
        // tick belongs to the thread `ticks` lives on. It therefore happens when that thread next
        // processes events, and a test that holds the main loop still holds the ticks back too.
        runtime.wakeup_cb = [](void* self) {
            auto* r = static_cast<Runtime*>(self);
            ++r->wakeups;
            QMetaObject::invokeMethod(&r->ticks, [r] { r->app->tick(); }, Qt::QueuedConnection);
        };
        runtime.action_cb = [](App*, Target target, const Action& action) {
            // An action aimed at the app and not at a surface has no Runtime to be written to, and
            // is reported as not handled.
            auto* r = static_cast<Runtime*>(target.surface ? target.surface->userdata() : nullptr);
            if (!r) return false;
            Recorded entry{action.tag, {}, 0};
            switch (action.tag) {
            case ActionTag::SET_TITLE: entry.text = action.title; break;
            case ActionTag::PWD: entry.text = action.pwd; break;
            case ActionTag::COMMAND_FINISHED: entry.number = action.command_finished.exit_code; break;
            case ActionTag::PROGRESS_REPORT:
                // State and progress share one number: a progress of 50 in state PROGRESS_SET
                // becomes PROGRESS_SET * 1000 + 50, and a progress of -1 gives one less than the
                // state's thousand. Tests compare against the same sum.
                entry.number = action.progress_report.state * 1000 + action.progress_report.progress;
                break;
            case ActionTag::SHOW_CHILD_EXITED: entry.number = action.child_exited.exit_code; break;
            case ActionTag::MOUSE_OVER_LINK:
                // The length is passed along with the pointer, so the text does not depend on a
                // terminating zero. A length of 0 gives an empty text, which is how the end of a
                // hover is recognised.
                entry.text.assign(action.mouse_over_link.url, action.mouse_over_link.len);
                break;
            case ActionTag::OPEN_URL: entry.text.assign(action.open_url.url, action.open_url.len); break;
            case ActionTag::CELL_SIZE: entry.number = action.cell_size.width; break;
            case ActionTag::MOUSE_SHAPE: entry.number = action.mouse_shape; break;
            default: break;
            }
            {
                // The lock covers the append alone and is let go before `onAction` runs. A hook
                // may block the reader thread for long, and the main thread must still be able to
                // call recorded() meanwhile.
                std::lock_guard lock(r->mutex);
                r->actions.push_back(entry);
            }
            if (r->onAction) r->onAction(entry);
            // Everything counts as handled except a child's exit, where `handlesExit` decides.
            // Answering false leaves it to the engine to show its own message on the screen.
            return action.tag != ActionTag::SHOW_CHILD_EXITED || r->handlesExit;
        };
        runtime.read_clipboard_cb = [](void* self, ClipboardKind kind, void* state, const char* const*, std::size_t,
                                       bool) {
            auto* r = static_cast<Runtime*>(self);
            ++r->clipboardReads;
            // For a clipboard other than the standard one nothing is queued, so `state` gets no
            // completion from here.
            if (kind != CLIPBOARD_STANDARD) return 2;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [r, state] {
                    // The content is put together when the queued call runs, so it holds what
                    // `clipboard` is at that moment and not what it was when the read was asked
                    // for. The pointers refer to the member's own text and are good for the length
                    // of the call below.
                    const ClipboardContent content{"text/plain", r->clipboard.c_str(), r->clipboard.size()};
                    r->surface->complete_clipboard_request(ClipboardRequest{&content, 1, nullptr, 0}, state, false);
                },
                Qt::QueuedConnection);
            return 0;
        };
        runtime.confirm_read_clipboard_cb = [](void* self, const ClipboardRequest* request, void* state,
                                               ClipboardRequestKind kind) {
            auto* r = static_cast<Runtime*>(self);
            // Noted before the decision, so a refused request counts as well. After it `state` is
            // settled once, either completed with the confirmed flag set or abandoned.
            r->confirmations.push_back(kind);
            // A program's read comes unread, and is read once allowed; a paste comes read.
            const ClipboardContent content{"text/plain", r->clipboard.c_str(), r->clipboard.size()};
            const ClipboardRequest read{&content, 1, nullptr, 0};
            if (r->allow)
                r->surface->complete_clipboard_request(kind == CLIPBOARD_REQUEST_PASTE ? *request : read, state, true);
            else
                r->surface->abandon_clipboard_request(state);
        };
        runtime.write_clipboard_cb = [](void* self, ClipboardKind kind, const ClipboardContent* contents,
                                        std::size_t count, bool) {
            auto* r = static_cast<Runtime*>(self);
            std::lock_guard lock(r->mutex);
            // Text and target are appended together under the lock, which keeps `written` and
            // `writtenTo` equally long; writes() pairs them by index. One call may carry several
            // contents, and each becomes an entry of its own.
            for (std::size_t i = 0; i < count; ++i) {
                r->written.emplace_back(contents[i].data, contents[i].len);
                r->writtenTo.push_back(kind);
            }
        };
        runtime.close_surface_cb = [](void* self) { ++static_cast<Runtime*>(self)->closes; };
        app = App::create(runtime, *config);
    }

    // Runs the command (null: the login shell) in a surface of 80 × 24 cells or so.
    void start(const char* command, std::vector<std::pair<std::string, std::string>> env = {}) {
        // The size is given after creation because the program does not run until the surface has
        // one. Tests that look at that moment call create() and set the size themselves.
        create(command, std::move(env));
        surface->set_size(800, 480);
        surface->set_focus(true);
    }
    // The surface for the command, not sized yet.
    void create(const char* command, std::vector<std::pair<std::string, std::string>> env = {}) {
        // HOME points into the temporary folder, which keeps the login shell away from the startup
        // files of whoever runs the tests. It is appended before `vars` is built: `vars` holds
        // bare pointers into the strings of `env`, and a later append could move those strings.
        env.emplace_back("HOME", home.path().toStdString());
        std::vector<EnvVar> vars;
        for (const auto& [key, value] : env) vars.push_back({key.c_str(), value.c_str()});
        // This local hides the member of the same name: here `config` is the surface's setup, not
        // the parsed configuration text.
        SurfaceConfig config = surface_config_new();
        config.platform_tag = PLATFORM_QT;
        config.platform_view = view;
        config.userdata = this;
        config.command = command;
        config.env_vars = vars.data();
        config.env_var_count = vars.size();
        // Kept in a named variable so that the characters behind working_directory live until
        // Surface::create has returned; a temporary would be gone by the end of its own statement.
        const std::string cwd = home.path().toStdString();
        config.working_directory = cwd.c_str();
        surface = Surface::create(*app, config);
        ASSERT_TRUE(surface);
    }

    // Looks at the screen's rows joined by '\n', so a text with a line break on both sides, such
    // as "\n42\n", matches a whole row and not part of one. Text that wraps is split by a '\n' as
    // well.
    bool screenHas(const QString& text) {
        return Testing::eventually([&] { return surface->screenText().contains(text); });
    }

    // Gives a copy in order of arrival, so the caller can walk it without the lock while the
    // reader thread goes on adding.
    std::vector<Recorded> recorded(ActionTag tag) {
        std::lock_guard lock(mutex);
        std::vector<Recorded> out;
        for (const auto& entry : actions)
            if (entry.tag == tag) out.push_back(entry);
        return out;
    }
    // The program's clipboard writes so far, each with the clipboard it went to.
    std::vector<std::pair<std::string, ClipboardKind>> writes() {
        std::lock_guard lock(mutex);
        std::vector<std::pair<std::string, ClipboardKind>> out;
        for (std::size_t i = 0; i < written.size(); ++i) out.emplace_back(written[i], writtenTo[i]);
        return out;
    }
    // An action that came earlier satisfies this too, so it serves for the first of a kind. To
    // wait for a later one, compare the last entry or the count.
    bool waitForAction(ActionTag tag) {
        return Testing::eventually([&] { return !recorded(tag).empty(); });
    }

    // Sends the press with KeyInput's default action, then the release of the same key with the
    // text taken out. `text` has to stay valid for the length of this call, which lets type() pass
    // a local array.
    void press(vt::Key key, Mods mods = 0, const char* text = nullptr, char32_t unshifted = 0) {
        KeyInput input;
        input.keycode = key;
        input.mods = mods;
        input.text = text;
        input.unshifted_codepoint = unshifted;
        surface->key(input);
        input.action = KEY_RELEASE;
        input.text = nullptr;
        surface->key(input);
    }
    // Each byte becomes one key, so the text should be ASCII. A '\r' is sent as the Enter key, the
    // rest as unidentified keys carrying their character both as text and as the unshifted code
    // point.
    void type(const std::string& text) {
        for (char c : text) {
            const char chars[2] = {c, 0};
            if (c == '\r')
                press(vt::Key::ENTER);
            else
                press(vt::Key::UNIDENTIFIED, 0, chars, static_cast<char32_t>(c));
        }
    }

    // Serves as HOME and as the working directory, so a program's relative file names and
    // home.filePath() meet in the same place. As the first member it is destroyed last, after the
    // surface whose program runs in it.
    QTemporaryDir home;
    // Outlives the surface's reader thread, and takes its queued ticks with it when the runtime goes.
    QObject ticks;
    QObject* view = nullptr;  // asked to repaint, when set before start()
    // Counted by the callback, possibly off the main thread, and read by tests on the main thread,
    // hence atomic.
    std::atomic<int> wakeups{0};
    std::unique_ptr<Config> config;
    std::unique_ptr<App> app;
    // Declared after `config` and `app`, so it is destroyed before them; a test may also reset it
    // early.
    std::unique_ptr<Surface> surface;
    // Guards `actions`, `written` and `writtenTo`. Tests read these directly only where the engine
    // filled them within a call made on the main thread; otherwise they go through recorded() and
    // writes().
    std::mutex mutex;
    std::vector<Recorded> actions;
    bool handlesExit = false;
    // Runs on the surface's reader thread, which reads nothing more until it returns.
    std::function<void(const Recorded&)> onAction;
    // What the standard clipboard holds for reads. Programs' writes go to `written` and leave this
    // as it is, so a test sees what it set itself.
    std::string clipboard;
    int clipboardReads = 0;
    // The answer to the next confirmation: true completes the request, false abandons it.
    bool allow = true;
    std::vector<ClipboardRequestKind> confirmations;
    // Written on the reader thread for a program's writes, under `mutex`.
    std::vector<std::string> written;
    std::vector<ClipboardKind> writtenTo;  // beside each written text
    int closes = 0;
};

// A command that prints the hex of the next `count` bytes typed, as one line.
// It prints RAW once the terminal is raw: keys sent before would be cooked.
std::string hexReader(std::size_t count, const std::string& before = "") {
    // head ends after exactly `count` bytes, so DONE appears once all of them came, and not at all
    // if too few do. od needs -v, as it would otherwise shorten repeated lines to a star, and tr
    // joins its rows. `before` lands inside a single-quoted printf format, so escapes are passed
    // as backslash sequences. The final sleep keeps the program alive so that no exit message
    // joins the screen. With a count of 3, the bytes a, CR, b print as 610d62.
    return "printf '" + before + "'; stty raw -echo; printf RAW; head -c " + std::to_string(count) +
           " | od -An -v -tx1 | tr -d ' \\n'; printf '\\r\\nDONE'; sleep 30";
}

// Matches the digits od prints, two in lower case for each byte. The loop variable is unsigned so
// that bytes from 0x80 up index the digits correctly; 0x1b gives "1b".
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A configuration text with what must be readable after it: the number of diagnostics and the
// three values that the cases change or must leave alone.
struct ConfigCase {
    const char* text;
    std::uint32_t diagnostics;
    ColorRGB background;
    double opacity;
    ColorRGB palette1;
};

TEST(TermEngineConfig, LinesGiveValuesAndDiagnostics) {
    const ColorRGB initialBackground{0x28, 0x2c, 0x34}, xtermRed{0xcd, 0x00, 0x00};
    // The cases settle how lines combine. A later line wins over an earlier one, an empty value
    // returns to the initial one, and a line that can't be used adds one diagnostic and leaves the
    // value as it was. An opacity of 7 is cut to 1 without a diagnostic. In the font-size case
    // three of the four lines are refused, the 14.5 being fine, hence 3.
    const std::vector<ConfigCase> cases = {
        {"", 0, initialBackground, 1, xtermRed},
        {"background = #102030\n", 0, {0x10, 0x20, 0x30}, 1, xtermRed},
        {"background = 102030\nbackground = #abc", 0, {0xaa, 0xbb, 0xcc}, 1, xtermRed},
        {"background = #102030\nbackground =\n", 0, initialBackground, 1, xtermRed},
        {"background = nonsense\n", 1, initialBackground, 1, xtermRed},
        {"palette = 1=#ff0001\n", 0, initialBackground, 1, {0xff, 0x00, 0x01}},
        {"palette = 300=#ff0001\npalette = 1\n", 2, initialBackground, 1, xtermRed},
        {"background-opacity = 0.5\n", 0, initialBackground, 0.5, xtermRed},
        {"background-opacity = 7\n", 0, initialBackground, 1, xtermRed},
        {"no-such-key = 1\nno equals sign\n", 2, initialBackground, 1, xtermRed},
        {"font-size = 0\nfont-size = 14.5\nwindow-padding-x = -1\ncopy-on-select = maybe\n", 3, initialBackground, 1,
         xtermRed},
        {"keybind = performable:ctrl+c=copy_to_clipboard\nkeybind = ctrl+c=launch_rockets\n", 1, initialBackground, 1,
         xtermRed},
        {"# a comment\n\n  cursor-color = \"#ffffff\"  \r\nselection-background =\n", 0, initialBackground, 1,
         xtermRed},
        {"\xff\xfe = \x01\n", 1, initialBackground, 1, xtermRed},
    };
    for (const auto& c : cases) {
        // A fresh configuration for each case, so neither values nor diagnostics carry over.
        auto config = Config::create();
        config->load_text(c.text);
        config->finalize();
        ColorRGB background;
        double opacity = 0;
        PaletteTable palette;
        ASSERT_TRUE(config->get("background", background));
        ASSERT_TRUE(config->get("background-opacity", opacity));
        ASSERT_TRUE(config->get("palette", palette));
        EXPECT_EQ(config->diagnostics_count(), c.diagnostics) << c.text;
        EXPECT_EQ(background, c.background) << c.text;
        EXPECT_EQ(opacity, c.opacity) << c.text;
        EXPECT_EQ(palette[1], c.palette1) << c.text;
        // Asked last because it is handed `opacity`, which has been compared by now. The key is
        // known to the parser, yet get() refuses it when asked for as a double.
        EXPECT_FALSE(config->get("window-padding-x", opacity));
    }
}

TEST(TermEngineConfig, ListsAddEntriesAndAMissingFileIsADiagnostic) {
    auto config = Config::create();
    config->load_text("font-family = Nope Sans\nfont-family = JetBrains Mono\nfont-feature = -liga\n"
                      "font-feature = -calt\nfont-size = 14.5\nkeybind = performable:ctrl+c=copy_to_clipboard\n");
    config->load_file("/no/such/file");
    config->finalize();
    // A reference into the configuration and not a copy, so it is read before more text is loaded
    // below.
    const ConfigValues& values = config->values();
    EXPECT_EQ(values.font_families, (std::vector<std::string>{"Nope Sans", "JetBrains Mono"}));
    EXPECT_EQ(values.font_features, (std::vector<std::string>{"-liga", "-calt"}));
    // Both families stay in the list, but the font made from them is the second: the first name is
    // one no font is expected to have.
    EXPECT_EQ(values.font.family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(values.font.pointSizeF(), 14.5);
    ASSERT_EQ(values.keybinds.size(), 1u);
    EXPECT_TRUE(values.keybinds[0].performable);
    EXPECT_EQ(values.keybinds[0].mods, MODS_CTRL);
    EXPECT_EQ(values.keybinds[0].key, vt::Key::C);
    // The six lines of text are in order, so the one diagnostic is the file that could not be
    // read.
    EXPECT_EQ(config->diagnostics_count(), 1u);
    // For a list key the empty value drops the entries gathered so far. Text may still be loaded
    // after finalize().
    config->load_text("font-family =\n");
    EXPECT_TRUE(config->values().font_families.empty());
}

TEST(TermEngineSurface, LoginShellWithEmptyHomeEchoesKeysAndReportsItsDirectory) {
    Runtime runtime;
    runtime.start(nullptr, {{"GHOSTTY_RESOURCES_DIR", TOLVA_BUILD_DIR "/share/tolva/ghostty"}});
    // The first directory report shows that the shell is up, so nothing is typed before it can
    // listen.
    ASSERT_TRUE(runtime.waitForAction(ActionTag::PWD)) << runtime.surface->screenText().toStdString();
    EXPECT_EQ(runtime.recorded(ActionTag::PWD).front().text, runtime.home.path().toStdString());
    EXPECT_FALSE(runtime.surface->needs_confirm_quit());

    // The typed line holds the sum and not its result, so a row reading 42 can come only from the
    // shell having run it, not from the echo of the keys.
    runtime.type("echo $((6*7)) ; cd /tmp\r");
    EXPECT_TRUE(runtime.screenHas("\n42\n")) << runtime.surface->screenText().toStdString();
    EXPECT_TRUE(Testing::eventually([&] { return runtime.recorded(ActionTag::PWD).back().text == "/tmp"; }));
    EXPECT_TRUE(Testing::eventually([&] { return !runtime.recorded(ActionTag::COMMAND_FINISHED).empty(); }));
    EXPECT_EQ(runtime.recorded(ActionTag::COMMAND_FINISHED).back().number, 0);

    // At the prompt quitting needs no confirmation, while a command runs it does, and Ctrl+C
    // brings the prompt back. The foreground process is asked for in between, while sleep is known
    // to run.
    runtime.type("sleep 5\r");
    EXPECT_TRUE(Testing::eventually([&] { return runtime.surface->needs_confirm_quit(); }));
    EXPECT_NE(runtime.surface->foreground_pid(), 0);
    runtime.press(vt::Key::C, MODS_CTRL);
    EXPECT_TRUE(Testing::eventually([&] { return !runtime.surface->needs_confirm_quit(); }));

    // The login shell's exit is the engine's to show: a message, then a close on the next key.
    runtime.type("exit 3\r");
    ASSERT_TRUE(runtime.waitForAction(ActionTag::SHOW_CHILD_EXITED));
    EXPECT_EQ(runtime.recorded(ActionTag::SHOW_CHILD_EXITED).front().number, 3);
    EXPECT_TRUE(runtime.screenHas("Process exited. Press any key to close the terminal."));
    // The exit alone must not close the surface; the close comes with the key pressed after the
    // message is shown.
    EXPECT_EQ(runtime.closes, 0);
    runtime.press(vt::Key::A, 0, "a");
    EXPECT_TRUE(Testing::eventually([&] { return runtime.closes == 1; }));
}

TEST(TermEngineSurface, AnExitTheRuntimeHandlesShowsNoMessage) {
    Runtime runtime;
    runtime.handlesExit = true;
    runtime.start("printf ready; exit 2");
    ASSERT_TRUE(runtime.waitForAction(ActionTag::SHOW_CHILD_EXITED));
    EXPECT_EQ(runtime.recorded(ActionTag::SHOW_CHILD_EXITED).front().number, 2);
    // The program's own output is waited for first, so that the missing message is looked for on a
    // screen that has been filled.
    EXPECT_TRUE(runtime.screenHas("ready"));
    EXPECT_FALSE(runtime.surface->screenText().contains("Process exited"));
}

TEST(TermEngineSurface, ZeroSizesChangeNothingAndHugeOnesAreCut) {
    Runtime runtime;
    // The pause lets both set_size calls below arrive before stty looks. The zero size is ignored,
    // the huge one is cut to 500 rows and 1000 columns, and stty prints the rows first.
    runtime.start("sleep 0.5; stty size; sleep 30");
    runtime.surface->set_size(0, 0);
    runtime.surface->set_size(100000, 100000);
    EXPECT_TRUE(runtime.screenHas("500 1000")) << runtime.surface->screenText().toStdString();
}

TEST(TermEngineSurface, TheProgramStartsAtTheFirstSize) {
    // Without padding the grid is simply the view divided by the cell and rounded down. With a
    // cell of 10 by 20 pixels, for example, 600 by 300 gives "15 60".
    Runtime runtime("window-padding-x = 0\nwindow-padding-y = 0");
    runtime.create("stty size > started; sleep 30");
    const QString started = runtime.home.filePath(QStringLiteral("started"));
    // Long enough for a program that runs already to write down its size.
    ASSERT_TRUE(Testing::until([&] { return runtime.surface->foreground_pid() == 0 || QFile::exists(started); }));
    runtime.surface->set_size(600, 300);
    double width = 0, height = 0;
    // Used for the cell's width and height; the position is not wanted, so its pointers are null.
    runtime.surface->ime_point(nullptr, nullptr, &width, &height);
    const auto written = [&] {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    // The shell creates the file before stty writes to it, so existence is not enough and the text
    // itself is waited for.
    ASSERT_TRUE(Testing::eventually([&] { return !written().isEmpty(); }));
    EXPECT_EQ(written().toStdString(),
              QStringLiteral("%1 %2").arg(int(300 / height)).arg(int(600 / width)).toStdString());
}

TEST(TermEngineSurface, OutputWrittenBeforeANewSizeIsLaidOutAtTheSizeItWasWrittenFor) {
    // The reader is held in an action while the program writes for its size; the view then grows.
    struct Gate {
        // Holds the reader thread until the test lets go. The hook shares ownership of it, so it
        // outlives whichever side finishes first. release() runs twice, once in the test and once
        // from the scope guard, and setting a promise a second time would throw, hence the
        // once_flag.
        std::promise<void> opened;
        std::shared_future<void> open = opened.get_future().share();
        std::atomic<bool> held{false};
        std::once_flag once;
        void release() {
            std::call_once(once, [this] { opened.set_value(); });
        }
    };
    const auto gate = std::make_shared<Gate>();
    Runtime runtime;
    // Declared after `runtime`, so it runs first when the test is left early. The reader is then
    // let go before the surface is destroyed; otherwise the destruction could wait on a thread
    // that is itself waiting for the gate.
    const auto released = qScopeGuard([&] { gate->release(); });
    // Set before start(), as the reader thread calls it from the first action on. Titles other
    // than "hold" pass straight through.
    runtime.onAction = [gate, held = runtime.home.filePath(QStringLiteral("held"))](const Recorded& action) {
        if (action.tag != ActionTag::SET_TITLE || action.text != "hold") return;
        // The file tells the program to go on writing, the flag tells the test; both come from the
        // reader thread, which by then reads nothing more. The wait below is bounded, so a failed
        // test does not hang here.
        QFile(held).open(QIODevice::WriteOnly);
        gate->held = true;
        (void)gate->open.wait_for(Testing::patience);
    };
    runtime.start("printf '\\033]2;hold\\007'; until [ -e held ]; do sleep 0.05; done; "
                  "printf '%s\\033[999;1Hlast' \"$(stty size)\"; touch written; sleep 30");
    // From here on the program prints its size in the first row and "last" in the bottom row, the
    // 999 being cut to the rows there are. None of it is read yet, and the file "written" says
    // that it is waiting.
    ASSERT_TRUE(Testing::eventually([&] { return gate->held.load(); }));
    ASSERT_TRUE(Testing::until([&] { return QFile::exists(runtime.home.filePath(QStringLiteral("written"))); }));
    // The height doubles while the output still waits unread, which is the order of events being
    // tested.
    runtime.surface->set_size(800, 960);
    gate->release();

    ASSERT_TRUE(runtime.screenHas("last"));
    const QStringList lines = runtime.surface->screenText().split(QLatin1Char('\n'));
    const int rows = lines.front().section(QLatin1Char(' '), 0, 0).toInt();
    ASSERT_GT(rows, 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.size(), rows) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("last"));
}

TEST(TermEngineSurface, AFloodCoalescesRepaintsAndTheSurfaceGoesAtOnce) {
    Runtime runtime;
    runtime.start("yes 'a flood of output' | cat -n");
    ASSERT_TRUE(runtime.screenHas("a flood of output"));
    // Until the main loop has ticked, however much more comes, no further wake-up is asked for.
    QCoreApplication::processEvents();
    // Taken after the pending ticks have run. From here to the comparison no events are processed,
    // so the ticks stand still while the program keeps writing, and at most one more wake-up may
    // be asked for.
    const int before = runtime.wakeups;
    const QString seen = runtime.surface->screenText();
    // The loop below yields and looks again instead of using eventually(), which would turn the
    // main loop and let further wake-ups through.
    QDeadlineTimer bound(Testing::patience);
    while (runtime.surface->screenText() == seen && !bound.hasExpired()) QThread::yieldCurrentThread();
    ASSERT_NE(runtime.surface->screenText(), seen) << "more came";
    EXPECT_LE(runtime.wakeups - before, 1);
    QElapsedTimer timer;
    timer.start();
    // The program is still writing at this point. Destroying the surface has to end it and the
    // reader thread without first working through the output.
    runtime.surface.reset();
    EXPECT_LT(timer.elapsed(), Testing::patience.count()) << "the flood does not hold the surface";
    // Runs ticks that were queued before the surface went. They reach the app, which is still
    // there, and must not report an exit for a surface that was simply closed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(runtime.recorded(ActionTag::SHOW_CHILD_EXITED).empty());
}

// The screen drawn as it changes, only what changed each time, is pixel for pixel the screen
// drawn whole, through scrolls, styles, wide characters, the selection and the cursor.
TEST(TermEngineSurface, DrawingOnlyWhatChangedShowsWhatAWholeDrawingShows) {
    Runtime runtime("palette = 1=#ff2040\nselection-background = #3050a0\nselection-foreground = #ffffff\n");
    // One more escape of the backslashes is left for the program's printf to undo, which is why
    // colours and the UTF-8 bytes of wide and accented characters are spelled in octal. 26 rows do
    // not fit the 24 or so of the screen, so filling it also scrolls. The row numbers keep the
    // colour values in range: 100 + 25 is 125 and 25 * 9 is 225.
    std::string fill;
    for (int row = 0; row < 26; ++row) {
        fill += "\\033[3" + std::to_string(row % 8) + "m" + std::to_string(row) +
                " \\033[1mbold\\033[0m \\033[3mitalic\\033[0m ";
        fill += "\\033[4munder\\033[0m \\033[21mdouble\\033[0m \\033[9mstrike\\033[0m \\033[7mreverse\\033[0m ";
        fill +=
            "\\033[38;5;" + std::to_string(100 + row) + ";48;2;20;40;" + std::to_string(row * 9) + "mcolours\\033[0m ";
        fill += "\\344\\270\\255\\346\\226\\207 e\\314\\201\\r\\n";
    }
    // `bytes` is printed by the program, `also` is done to the surface once they are on the screen
    // and before anything is drawn. The numbers given to binding_action are the lengths of the
    // action names.
    struct Stage {
        const char* name;
        std::string bytes;
        std::function<void(Surface&)> also;
    } stages[] = {
        {"a full screen and a scroll", fill, {}},
        {"one row written over", "\\033[5;3Hchanged\\033[41m here \\033[0m", {}},
        {"lines scrolling in", "\\033[24;1H\\r\\nnew one\\r\\nnew two\\r\\n\\033[32mnew three", {}},
        {"a scroll region",
         "\\033[4;12r\\033[12;1H\\n\\n\\033[1;35min region\\033[0m\\033[4;1H\\033M\\033Mabove\\033[r",
         {}},
        {"insert and delete", "\\033[7;1H\\033[2L\\033[15;1H\\033[3M\\033[9;5H\\033[6@\\033[10;2H\\033[4P", {}},
        {"the selection", "\\033[2;1H", [](Surface& s) { s.binding_action("select_all", 10); }},
        {"a bar cursor over a cleared line", "\\033[6 q\\033[18;4H\\033[K",
         [](Surface& s) { s.binding_action("scroll_to_bottom", 16); }},
        {"the alternate screen", "\\033[?1049h\\033[2 q\\033[44mfull\\033[0m\\033[3;3Hscreen", {}},
        {"a palette change and back", "\\033]4;4;rgb:20/c0/40\\007\\033[?1049l", {}},
    };
    std::string script = "stty -echo; printf READY";
    // Each stage waits for a line on the input and ends by writing its own marker in the top left
    // corner. The markers differ by number, so one left from the stage before can't pass for the
    // next. Echo is off, or the newline sent to release a stage would itself change the screen.
    for (std::size_t i = 0; i < std::size(stages); ++i)
        script += "; read x; printf '" + stages[i].bytes + "\\033[1;1HSTAGE" + std::to_string(i) + "'";
    runtime.start((script + "; sleep 30").c_str());
    ASSERT_TRUE(runtime.screenHas("READY"));

    // `changes` is carried from stage to stage and receives just the updates, so an update left
    // out at any stage stays visible in it. `whole` is painted completely each time.
    QImage changes(800, 480, QImage::Format_ARGB32_Premultiplied), whole(changes.size(), changes.format());
    auto draw = [&](QImage& image) {
        QPainter painter(&image);
        runtime.surface->draw(painter, QRegion(image.rect()));
    };
    draw(changes);
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        SCOPED_TRACE(stages[i].name);
        runtime.surface->text("\n", 1);
        ASSERT_TRUE(runtime.screenHas(QStringLiteral("STAGE%1").arg(i))) << runtime.surface->screenText().toStdString();
        if (stages[i].also) stages[i].also(*runtime.surface);
        // Has to come before update_config(), after which this drawing would be a whole one too
        // and the comparison would prove nothing.
        draw(changes);
        // A configuration, even the same one, has everything drawn anew.
        runtime.surface->update_config(*runtime.config);
        draw(whole);
        if (changes != whole) {
            changes.save(QDir::temp().filePath(QStringLiteral("tolva-term-changes.png")));
            whole.save(QDir::temp().filePath(QStringLiteral("tolva-term-whole.png")));
        }
        ASSERT_TRUE(changes == whole) << "see tolva-term-changes.png and tolva-term-whole.png in the temporary folder";
    }
}

// The regions a surface asks its view to repaint.
class RecordingView : public QObject {
    Q_OBJECT

public:
    // Invokable so that it can be called by name on a plain QObject pointer. Requests add up until
    // a test clears `asked`; the flag that comes with them is not looked at. Having Q_OBJECT in a
    // source file is what calls for the moc include at the end.
    Q_INVOKABLE void updateRegion(const QRegion& region, bool) { asked += region; }
    QRegion asked;
};

// A small change asks for a repaint of the cells that show differently, not of their rows; painted
// there alone over the last picture, as a view clipped to the region paints, they give what a
// whole drawing gives: the cursor's old and new cells, the last column, wide and italic glyphs.
TEST(TermEngineSurface, ARepaintOfTheCellsAskedForShowsWhatAWholeDrawingShows) {
    // Declared before the runtime, so it is destroyed after the surface that sends it requests.
    RecordingView view;
    Runtime runtime;
    runtime.view = &view;
    struct Step {
        const char* name;
        std::string bytes;
    } steps[] = {
        {"a character typed", "\\033[10;5Ha"},
        {"another after it", "b"},
        {"one rubbed out", "\\b \\b"},
        {"a character in the last column", "\\033[12;999Hz"},
        {"a wide character", "\\033[14;10H\\344\\270\\255"},
        {"an italic capital", "\\033[16;10H\\033[3;1mW\\033[0m"},
        {"a coloured cell", "\\033[18;3H\\033[41m \\033[0m"},
        {"a line cut short", "\\033[14;1H\\033[K"},
        {"the cursor as a bar", "\\033[6 q"},
        {"the cursor hidden", "\\033[?25l"},
        {"the cursor shown again elsewhere", "\\033[?25h\\033[20;40H"},
    };
    std::string script = "stty -echo; printf READY";
    // The marker is written between ESC 7 and ESC 8, which save and restore the cursor, so each
    // step's own cursor position is what remains on the screen. In the printf format an octal
    // escape takes three digits after the backslash, which makes the 7 and the 8 that follow
    // characters of their own.
    for (std::size_t i = 0; i < std::size(steps); ++i)
        script += "; read x; printf '" + steps[i].bytes + "\\0337\\033[1;1HSTEP" + std::to_string(i) + "\\0338'";
    runtime.start((script + "; sleep 30").c_str());
    ASSERT_TRUE(runtime.screenHas("READY"));
    ASSERT_TRUE(Testing::eventually([&] { return !view.asked.isEmpty(); }));

    QImage changes(800, 480, QImage::Format_ARGB32_Premultiplied), whole(changes.size(), changes.format());
    auto draw = [&](QImage& image, const QRegion& region) {
        QPainter painter(&image);
        // Whatever the engine draws outside the region is dropped, as it would be in a real view.
        // A change that was not asked for therefore stays missing from `changes` and shows in the
        // comparison.
        painter.setClipRegion(region);
        runtime.surface->draw(painter, region);
    };
    draw(changes, QRegion(changes.rect()));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        // Emptied before the step is released, so that what is gathered belongs to this step
        // alone.
        view.asked = QRegion();
        runtime.surface->text("\n", 1);
        ASSERT_TRUE(runtime.screenHas(QStringLiteral("STEP%1").arg(i))) << runtime.surface->screenText().toStdString();
        ASSERT_TRUE(Testing::eventually([&] { return !view.asked.isEmpty(); }));
        // The wait above ends with the first request; this lets others already queued join it
        // before the region is used.
        QCoreApplication::processEvents();
        // Rectangles are measured one by one: the marker at the top left and a change at the far
        // right give two narrow ones. With a view 800 pixels wide, each must stay under 400, which
        // a request for a full row would not.
        for (const QRect& rect : view.asked)
            EXPECT_LT(rect.width(), changes.width() / 2) << "more than the cells that changed";
        draw(changes, view.asked);
        runtime.surface->update_config(*runtime.config);
        draw(whole, QRegion(whole.rect()));
        if (changes != whole) {
            changes.save(QDir::temp().filePath(QStringLiteral("tolva-term-cells.png")));
            whole.save(QDir::temp().filePath(QStringLiteral("tolva-term-whole.png")));
        }
        ASSERT_TRUE(changes == whole) << "see tolva-term-cells.png and tolva-term-whole.png in the temporary folder";
        // The new configuration has the whole view asked for again, apart from the next step.
        ASSERT_TRUE(Testing::eventually([&] { return (QRegion(whole.rect()) - view.asked).isEmpty(); }));
    }
}

// A drawing the view did not ask for (into an image of it, as a grab of the view draws) takes the
// changes from the terminal; the view is asked to repaint them all the same, or its window would
// go on showing what it showed before them.
TEST(TermEngineSurface, AfterADrawingIntoAnImageTheViewIsStillAskedForWhatChanged) {
    // Outlives the surface, as it is declared first. Three pictures follow: `window` is painted
    // only where the view was asked to repaint, `image` is drawn once out of turn, and `whole` is
    // the measure for both.
    RecordingView view;
    Runtime runtime;
    runtime.view = &view;
    runtime.start("stty -echo; printf READY; read x; printf ' and more'; sleep 30");
    QImage window(800, 480, QImage::Format_ARGB32_Premultiplied), image(window.size(), window.format()),
        whole(window.size(), window.format());
    auto draw = [&](QImage& target, const QRegion& region) {
        QPainter painter(&target);
        painter.setClipRegion(region);
        runtime.surface->draw(painter, region);
    };
    // The window, painted where the view is asked to repaint, as a view paints.
    auto paintAsked = [&] {
        // Requests are taken in and the region is cleared before drawing, so that one made by the
        // drawing itself is kept for the next round. False means nothing was asked for, and
        // looping until then brings the window up to date.
        QCoreApplication::processEvents();
        const QRegion asked = view.asked;
        view.asked = QRegion();
        draw(window, asked);
        return !asked.isEmpty();
    };
    ASSERT_TRUE(runtime.screenHas("READY"));
    ASSERT_TRUE(Testing::eventually([&] { return !view.asked.isEmpty(); }));
    while (paintAsked()) {}

    runtime.surface->text("\n", 1);
    // Drawn into the image before the view heard of the output.
    QElapsedTimer waited;
    waited.start();
    // Looks without processing events, unlike eventually(). If the main loop turned here, the view
    // could hear of the output first, and the drawing into the image would no longer come before
    // it.
    while (!runtime.surface->screenText().contains("READY and more") && waited.elapsed() < Testing::patience.count())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(runtime.surface->screenText().contains("READY and more"));
    // This drawing uses up the terminal's changes. The wait that follows checks that the view
    // hears of them regardless.
    draw(image, QRegion(image.rect()));
    ASSERT_TRUE(Testing::eventually([&] { return !view.asked.isEmpty(); }));
    while (paintAsked()) {}
    // The window is finished before this, because a new configuration has everything repainted and
    // would hide a request that was missing.
    runtime.surface->update_config(*runtime.config);
    draw(whole, QRegion(whole.rect()));
    EXPECT_TRUE(image == whole);
    EXPECT_TRUE(window == whole) << "the window was not asked to show the output";
}

// One key press with the bytes the program must read for it. `text` is null and `unshifted` is 0
// for keys that carry no character. The bytes are a std::string because one case expects a zero
// byte.
struct KeyCase {
    vt::Key key;
    Mods mods;
    const char* text;
    char32_t unshifted;
    std::string bytes;
};

// Ctrl with a letter gives the letter's place in the alphabet, so A is 1, C is 3 and Z is 26; this
// counts on the letter keys following one another in vt::Key. `cursorKeys` tells which of the two
// forms the arrows take, ESC O or ESC [.
std::vector<KeyCase> keyTable(bool cursorKeys) {
    std::vector<KeyCase> cases;
    for (int i = 0; i < 26; ++i)
        cases.push_back({static_cast<vt::Key>(static_cast<int>(vt::Key::A) + i), MODS_CTRL, nullptr,
                         static_cast<char32_t>(U'a' + i), std::string(1, static_cast<char>(i + 1))});
    cases.push_back({vt::Key::UNIDENTIFIED, MODS_CTRL, "[", U'[', "\x1b"});
    cases.push_back({vt::Key::UNIDENTIFIED, MODS_CTRL, "/", U'/', "\x1f"});
    // Built with a count, since a "\0" literal would convert to an empty string and the table
    // would then expect one byte too few.
    cases.push_back({vt::Key::SPACE, MODS_CTRL, " ", U' ', std::string(1, '\0')});
    cases.push_back({vt::Key::X, MODS_ALT, "x", U'x', "\x1bx"});
    cases.push_back({vt::Key::ARROW_UP, 0, nullptr, 0, cursorKeys ? "\x1bOA" : "\x1b[A"});
    cases.push_back({vt::Key::ARROW_LEFT, 0, nullptr, 0, cursorKeys ? "\x1bOD" : "\x1b[D"});
    cases.push_back({vt::Key::TAB, 0, nullptr, 0, "\t"});
    cases.push_back({vt::Key::BACKSPACE, 0, nullptr, 0, "\x7f"});
    cases.push_back({vt::Key::ENTER, 0, nullptr, 0, "\r"});
    return cases;
}

TEST(TermEngineSurface, KeysReachTheProgramAsTerminalsSendThem) {
    // Both modes get a runtime of their own, so the cursor key mode switched on in the second
    // round can't touch the first. Raw mode matters here: otherwise Ctrl+C in the table would end
    // the reader instead of reaching it.
    for (const bool cursorKeys : {false, true}) {
        const auto cases = keyTable(cursorKeys);
        std::string expected;
        for (const auto& c : cases) expected += c.bytes;
        Runtime runtime;
        runtime.start(hexReader(expected.size(), cursorKeys ? "\\033[?1h" : "").c_str());
        ASSERT_TRUE(runtime.screenHas("RAW"));
        for (const auto& c : cases) runtime.press(c.key, c.mods, c.text, c.unshifted);
        ASSERT_TRUE(runtime.screenHas("DONE")) << runtime.surface->screenText().toStdString();
        // The table adds up to 40 bytes, or 80 digits, and they follow RAW on the same row, so
        // they can run past a screen of 80 columns. Taking out the line breaks puts the digits
        // together again.
        EXPECT_TRUE(
            runtime.surface->screenText().remove(QLatin1Char('\n')).contains(QString::fromStdString(hex(expected))))
            << runtime.surface->screenText().toStdString() << "\n"
            << hex(expected);
    }
}

TEST(TermEngineSurface, OutputReportsBecomeActions) {
    Runtime runtime;
    // 295 characters, sent in pieces of 150 and 145 with a pause between them. The sequence thus
    // comes in more than one read, and the path must still be put together whole.
    const std::string longPath = "/tmp/" + std::string(290, 'p');
    // The doubled percent sign is for printf, which leaves "%20" in the path; the report must
    // arrive with a space in its place. The pauses also keep reports of the same kind apart, as of
    // those waiting together just the latest is handed over, and both paths and the title "Hello"
    // are looked for below.
    const std::string command = "printf '\\033]7;file://h/tmp/a%%20b\\007\\033]133;D;3\\007\\033]9;4;1;50\\007"
                                "\\033]2;Hello\\007'; sleep 0.3; printf '\\033]7;file://h" +
                                longPath.substr(0, 150) + "'; sleep 0.3; printf '" + longPath.substr(150) +
                                "\\007'; printf '\\033]2;END\\007'; sleep 30";
    runtime.start(command.c_str());
    // Actions come in order: once the last title is in, every report before it is too.
    ASSERT_TRUE(Testing::eventually([&] {
        const auto titles = runtime.recorded(ActionTag::SET_TITLE);
        return !titles.empty() && titles.back().text == "END";
    }));
    const auto pwds = runtime.recorded(ActionTag::PWD);
    ASSERT_EQ(pwds.size(), 2u);
    EXPECT_EQ(pwds[0].text, "/tmp/a b");
    EXPECT_EQ(pwds[1].text, longPath);
    EXPECT_EQ(runtime.recorded(ActionTag::COMMAND_FINISHED).at(0).number, 3);
    EXPECT_EQ(runtime.recorded(ActionTag::PROGRESS_REPORT).at(0).number, PROGRESS_SET * 1000 + 50);
    EXPECT_EQ(runtime.recorded(ActionTag::SET_TITLE).at(0).text, "Hello");
    EXPECT_FALSE(runtime.recorded(ActionTag::CELL_SIZE).empty());
}

TEST(TermEngineSurface, PastesAreBracketedOrConfirmed) {
    {
        Runtime runtime;
        // Six bytes of opening mark, three of text and six of closing mark, 15 in all. Inside the
        // brackets the line feed goes through unchanged and no confirmation is asked for.
        const std::string expected = "\x1b[200~ls\n\x1b[201~";
        runtime.start(hexReader(expected.size(), "\\033[?2004h").c_str());
        ASSERT_TRUE(runtime.screenHas("RAW"));
        runtime.surface->text("ls\n", 3);
        ASSERT_TRUE(runtime.screenHas("DONE"));
        EXPECT_TRUE(runtime.surface->screenText().contains(QString::fromStdString(hex(expected))));
        EXPECT_TRUE(runtime.confirmations.empty());
    }
    // Without bracketed paste the line break makes the engine ask first. The refused paste must
    // send nothing, and the reader goes on waiting for its three bytes; the allowed one arrives
    // with the line feed turned into a carriage return, so a, CR, b.
    Runtime runtime;
    runtime.clipboard = "a\nb";
    runtime.start(hexReader(3).c_str());
    ASSERT_TRUE(runtime.screenHas("RAW"));
    runtime.allow = false;
    EXPECT_TRUE(runtime.surface->binding_action("paste_from_clipboard", 20));
    ASSERT_TRUE(Testing::eventually([&] { return runtime.confirmations.size() == 1; }));
    EXPECT_EQ(runtime.confirmations[0], CLIPBOARD_REQUEST_PASTE);
    runtime.allow = true;
    runtime.surface->binding_action("paste_from_clipboard", 20);
    ASSERT_TRUE(runtime.screenHas("DONE"));
    EXPECT_TRUE(runtime.surface->screenText().contains(QString::fromStdString(hex("a\rb"))));
    // Two in all: the refusal and the consent each took one question, and the first answer was not
    // remembered for the second.
    EXPECT_EQ(runtime.confirmations.size(), 2u);
}

TEST(TermEngineSurface, CtrlCCopiesASelectionElseInterrupts) {
    // "performable" makes Ctrl+C a copy only while there is something to copy; otherwise the key
    // goes on to the program.
    Runtime runtime("keybind = performable:ctrl+c=copy_to_clipboard\ncopy-on-select = clipboard\n");
    runtime.start("printf 'hello world\\n'; exec cat");
    ASSERT_TRUE(runtime.screenHas("hello world"));
    // Drag over "hello": the cells of row 0 from column 0 to 4.
    double x = 0, y = 0, w = 0, h = 0;
    runtime.surface->ime_point(&x, &y, &w, &h);
    // The middle of the first cell, taking the cells to begin 2 pixels in. Four cell widths
    // further is the middle of column 4, the last letter of "hello".
    const double left = 2 + w / 2, top = 2 + h / 2;
    runtime.surface->mouse_pos(left, top, 0);
    runtime.surface->mouse_button(MOUSE_PRESS, MOUSE_LEFT, 0);
    runtime.surface->mouse_pos(left + 4 * w, top, 0);
    runtime.surface->mouse_button(MOUSE_RELEASE, MOUSE_LEFT, 0);
    // Read at once and without the lock, because the copy is made within the mouse_button() call
    // on this thread.
    ASSERT_EQ(runtime.written, std::vector<std::string>{"hello"});  // copy on select
    Text text;
    ASSERT_TRUE(runtime.surface->read_selection(&text));
    EXPECT_EQ(std::string(text.text, text.text_len), "hello");
    // The text belongs to the engine and is given back once copied or compared.
    runtime.surface->free_text(&text);

    runtime.press(vt::Key::C, MODS_CTRL);
    EXPECT_EQ(runtime.written, (std::vector<std::string>{"hello", "hello"}));
    // cat got no ^C: it still prints back a line after it.
    runtime.type("alive\r");
    // The first "alive" is the terminal's echo, the second is cat's copy, which comes only if cat
    // is still running.
    EXPECT_TRUE(runtime.screenHas("alive\nalive"));
    EXPECT_TRUE(runtime.recorded(ActionTag::SHOW_CHILD_EXITED).empty());

    // A click clears the selection; then Ctrl+C is ^C.
    runtime.surface->mouse_button(MOUSE_PRESS, MOUSE_LEFT, 0);
    runtime.surface->mouse_button(MOUSE_RELEASE, MOUSE_LEFT, 0);
    runtime.press(vt::Key::C, MODS_CTRL);
    ASSERT_TRUE(runtime.waitForAction(ActionTag::SHOW_CHILD_EXITED));
    // 130 is 128 + 2, the usual code for a program ended by SIGINT. exec put cat in the shell's
    // place, so it is cat that the interrupt ends.
    EXPECT_EQ(runtime.recorded(ActionTag::SHOW_CHILD_EXITED).front().number, 130);
    // Neither the click nor the Ctrl+C after it may have copied anything: still just the copy on
    // select and the first Ctrl+C.
    EXPECT_EQ(runtime.written.size(), 2u);
}

// A view made narrower for a moment, as a window resized or a pane split: the history keeps its lines.
TEST(TermEngineSurface, AViewMadeNarrowerAndBackKeepsTheHistorysLines) {
    Runtime runtime;
    // A fifth of what the history holds, whose rows at one column it still holds all of.
    runtime.start(
        ("seq -f 'line %06g " + std::string(100, 'x') + "' 1 2000; printf '\\033]2;filled\\007'; exec cat").c_str());
    ASSERT_TRUE(Testing::eventually([&] {
        const auto titles = runtime.recorded(ActionTag::SET_TITLE);
        return !titles.empty() && titles.back().text == "filled";
    }));
    // Selects the history and the screen together and returns their text as a string of its own,
    // freeing the engine's. An empty string means that nothing was selected.
    const auto everything = [&] {
        runtime.surface->binding_action("select_all", 10);
        Text text;
        if (!runtime.surface->read_selection(&text)) return std::string();
        std::string all(text.text, text.text_len);
        runtime.surface->free_text(&text);
        return all;
    };
    const std::string before = everything();
    // The first line has to be there before the narrowing, or losing it later would go unnoticed.
    ASSERT_TRUE(before.starts_with("line 000001 ")) << before.substr(0, 100);
    double x = 0, y = 0, w = 0, h = 0;
    runtime.surface->ime_point(&x, &y, &w, &h);
    for (const int cols : {40, 11, 1}) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        // The cursor stands in the first column, so `x` is the padding on one side. Rounding up
        // keeps the last column from being lost to a fraction: with 2 pixels of padding and a cell
        // of 9.6, 11 columns need 109.6, so 110 is set. At one column each line of 112 characters
        // takes 112 rows, 224,000 for the 2000 lines.
        runtime.surface->set_size(static_cast<std::uint32_t>(std::ceil(2 * x + cols * w)), 480);
        // Back to the first width before comparing, with no output in between, so a difference can
        // come only from the two changes of size.
        runtime.surface->set_size(800, 480);
        EXPECT_EQ(everything(), before);
    }
}

// Once the history is full, each row that comes pushes the oldest out and its size stays.
TEST(TermEngineSurface, AViewScrolledBackAndItsSelectionStayOnTheirRowsWhileTheHistoryIsFull) {
    Runtime runtime("copy-on-select = clipboard\n");
    const QString go = runtime.home.filePath("go");
    // Opening a pipe waits for the other end, so the program stops at each `read` until the test
    // writes, and the test can't get ahead of the program.
    ASSERT_EQ(::mkfifo(go.toLocal8Bit().constData(), 0600), 0);
    // Each phase waits for a line on the pipe; the cursor goes to the third row, where the view's rows
    // are known.
    const std::string pad(56, '.');
    const std::string command = "seq -f 'first %06g " + pad + "' 1 40000; printf '\\033[3;1H\\033]2;filled\\007'; " +
                                "read x < go; seq -f 'then %06g " + pad + "' 1 3000; printf '\\033]2;more\\007'; " +
                                "read x < go; seq -f 'last %06g' 1 80000; printf '\\033]2;gone\\007'; exec cat";
    runtime.start(command.c_str());
    const auto titled = [&](const std::string& title) {
        return Testing::eventually([&] {
            const auto titles = runtime.recorded(ActionTag::SET_TITLE);
            return !titles.empty() && titles.back().text == title;
        });
    };
    const auto next = [&] {
        QFile pipe(go);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write("\n");
    };
    ASSERT_TRUE(titled("filled"));
    double x = 0, y = 0, w = 0, h = 0;
    runtime.surface->ime_point(&x, &y, &w, &h);
    // The program left the cursor in the first column of the third row, so the top of the view is
    // two cell heights above it and its left edge is the first column.
    const double left = x, top = y - 2 * h;

    runtime.surface->mouse_scroll(0, 50, 0);
    // Kept as the measure: the view must still show exactly these rows after 3000 more lines.
    const QString shown = runtime.surface->screenText();
    ASSERT_TRUE(shown.startsWith("first ")) << shown.toStdString();
    // The second and third rows of the view, whole.
    runtime.surface->mouse_pos(left + w / 2, top + 1.5 * h, 0);
    runtime.surface->mouse_button(MOUSE_PRESS, MOUSE_LEFT, 0);
    // 200 columns is well past the right edge, so the drag takes in the end of the row whatever
    // the width is.
    runtime.surface->mouse_pos(left + 200 * w, top + 2.5 * h, 0);
    runtime.surface->mouse_button(MOUSE_RELEASE, MOUSE_LEFT, 0);
    const QStringList rows = shown.split('\n');
    const std::string highlighted = (rows[1] + '\n' + rows[2]).toStdString();
    ASSERT_EQ(runtime.written, std::vector<std::string>{highlighted});

    next();
    ASSERT_TRUE(titled("more"));
    EXPECT_EQ(runtime.surface->screenText(), shown) << "the view shows the same lines";
    ASSERT_TRUE(runtime.surface->binding_action("copy_to_clipboard", 17));
    // The lines now lie 3000 rows further back than when they were selected, and a selection that
    // kept its old row numbers would copy others.
    EXPECT_EQ(runtime.written.back(), highlighted) << "Copy gives the highlighted lines";

    // The rows selected go out of the history: so does the selection, and the view shows the oldest rows.
    next();
    // 80,000 short lines push out the older ones, the selected rows among them. read_selection()
    // then gives nothing, so there is no text to free.
    ASSERT_TRUE(titled("gone"));
    Text text;
    EXPECT_FALSE(runtime.surface->read_selection(&text));
    EXPECT_TRUE(runtime.surface->screenText().startsWith("last ")) << runtime.surface->screenText().toStdString();
}

TEST(TermEngineSurface, ProgramsSetAndAskForTheClipboard) {
    Runtime runtime;
    runtime.clipboard = "hi";
    // The answer the program must read: the sequence it asked with, carrying `clipboard` in
    // base64. Its 12 bytes set how much the reader waits for.
    const std::string reply = "\x1b]52;c;aGk=\x07";
    runtime.start(hexReader(reply.size(), "\\033]52;c;Y29waWVk\\007\\033]52;c;?\\007").c_str());
    ASSERT_TRUE(runtime.screenHas("DONE")) << runtime.surface->screenText().toStdString();
    // The write goes out with the actions' next batch, which may wait for the main thread.
    ASSERT_TRUE(Testing::eventually([&] { return !runtime.writes().empty(); }));
    EXPECT_EQ(runtime.writes(), (std::vector<std::pair<std::string, ClipboardKind>>{{"copied", CLIPBOARD_STANDARD}}));
    // Only the read was asked about. The write needed no consent.
    EXPECT_EQ(runtime.confirmations, std::vector<ClipboardRequestKind>{CLIPBOARD_REQUEST_OSC_52_READ});
    EXPECT_TRUE(runtime.surface->screenText().contains(QString::fromStdString(hex(reply))));
}

TEST(TermEngineSurface, AProgramsWriteGoesToTheSelectionItNames) {
    struct WriteCase {
        const char* selection;
        std::vector<ClipboardKind> to;
    };
    // An empty selection and "s" both go to the standard clipboard. With "pc" both are written,
    // the standard one first, whatever order the program named them in.
    const std::vector<WriteCase> cases = {
        {"c", {CLIPBOARD_STANDARD}},
        {"p", {CLIPBOARD_SELECTION}},
        {"", {CLIPBOARD_STANDARD}},
        {"s", {CLIPBOARD_STANDARD}},
        {"pc", {CLIPBOARD_STANDARD, CLIPBOARD_SELECTION}},
    };
    for (const WriteCase& c : cases) {
        const std::string text = std::string("to ") + c.selection;
        Runtime runtime;
        runtime.start(
            ("printf '\\033]52;" + std::string(c.selection) + ";" + base::base64_encode(text) + "\\007DONE'; sleep 30")
                .c_str());
        ASSERT_TRUE(runtime.screenHas("DONE"));
        // Waits for at least as many writes as expected and then compares the whole list, so one
        // that is surplus by then fails the test as well.
        ASSERT_TRUE(Testing::eventually([&] { return runtime.writes().size() >= c.to.size(); })) << c.selection;
        std::vector<std::pair<std::string, ClipboardKind>> expected;
        for (const ClipboardKind kind : c.to) expected.emplace_back(text, kind);
        EXPECT_EQ(runtime.writes(), expected) << c.selection;
    }
}

// While the main thread stands still, a program writing and reading the clipboard without pause
// leaves one write of each clipboard waiting, the latest, and one read, asked about before
// anything is read; once the main thread moves, the last writes arrive and the one read is answered.
TEST(TermEngineSurface, ClipboardFloodsWaitAsOneReadAndTheLastWriteOfEachClipboard) {
    Runtime runtime;
    runtime.clipboard = "hi";
    const std::string reply = "\x1b]52;c;aGk=\x07";
    // Texts of eight digits, each a valid base64 text of its own, each differing from the one before.
    const std::string writes = "seq -f \"$(printf '%b' '\\033]52;pc;%08.0f\\007')\" 1 200000; ";
    // yes repeats the request as fast as it can, and tr takes out the line breaks so that 200,000
    // requests do not scroll the screen.
    const std::string reads = "yes \"$(printf '%b' '\\033]52;c;?\\007')\" | head -n 200000 | tr -d '\\n'; ";
    // The flood goes in front of the reader and waits for the file "go". The test can then finish
    // its own start, with the main loop turning, before it stands still.
    runtime.start(hexReader(reply.size(), "")
                      .insert(0, "until [ -e go ]; do sleep 0.05; done; " + writes + reads +
                                     "printf '\\033]52;pc;bGFzdA==\\007'; ")
                      .c_str());
    ASSERT_TRUE(runtime.waitForAction(ActionTag::CELL_SIZE));
    QFile(runtime.home.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    // until() leaves the main loop alone. RAW is printed after the flood, so once it shows the
    // reader thread has worked through all of it with no help from the main thread.
    ASSERT_TRUE(Testing::until([&] { return runtime.surface->screenText().contains(QStringLiteral("RAW")); }));
    // 200,000 writes naming two clipboards each would be 400,000 entries if they were handed over
    // one by one.
    EXPECT_LE(runtime.writes().size(), 4u) << "writes before the main thread took any";
    EXPECT_TRUE(runtime.confirmations.empty());

    ASSERT_TRUE(runtime.screenHas("DONE")) << runtime.surface->screenText().toStdString();
    EXPECT_TRUE(runtime.surface->screenText().contains(QString::fromStdString(hex(reply))));
    const std::vector<std::pair<std::string, ClipboardKind>> last = {{"last", CLIPBOARD_STANDARD},
                                                                     {"last", CLIPBOARD_SELECTION}};
    ASSERT_TRUE(Testing::eventually([&] {
        const auto all = runtime.writes();
        // The size is checked first, as stepping back two from the end needs two entries. The
        // standard clipboard comes before the selection, as in the test above.
        return all.size() >= 2 && std::vector(all.end() - 2, all.end()) == last;
    }));
    EXPECT_LE(runtime.writes().size(), 8u);
    EXPECT_EQ(runtime.confirmations, std::vector<ClipboardRequestKind>{CLIPBOARD_REQUEST_OSC_52_READ});
    EXPECT_EQ(runtime.clipboardReads, 0) << "the clipboard is read for a program only once it is allowed";
}

// A program that asks the terminal's colours without reading its input holds little of the
// answers, and a key typed once it reads reaches it behind at most that much.
TEST(TermEngineSurface, AnswersToAProgramThatNeverReadsAreBoundedAndKeysStillReachIt) {
    Runtime runtime;
    // seq wants a number in its format, so one is printed after each question; tr keeps them on
    // one line. Python then reads byte by byte and counts what comes before the Z, a letter the
    // colour answers do not contain. ASKED is printed before it starts, so the answers have had no
    // reader up to then.
    runtime.start("stty raw -echo; printf RAW; seq -f \"$(printf '%b' '\\033]4;1;?\\007%.0f')\" 1 200000 "
                  "| tr -d '\\n'; printf ASKED; python3 -c 'import os\n"
                  "n = 0\n"
                  "while os.read(0, 1) != b\"Z\": n += 1\n"
                  "print(\"\\r\\nREAD\", n, \"END\")'; sleep 30");
    ASSERT_TRUE(runtime.screenHas("ASKED"));
    runtime.type("Z");
    ASSERT_TRUE(runtime.screenHas("END")) << runtime.surface->screenText().toStdString();
    const QString screen = runtime.surface->screenText();
    const auto read = QRegularExpression(QStringLiteral("READ (\\d+) END")).match(screen);
    ASSERT_TRUE(read.hasMatch()) << screen.toStdString();
    // 200,000 answers of about 25 bytes each are 5 MB; what waited is what the terminal kept.
    EXPECT_LT(read.captured(1).toLongLong(), 256 * 1024) << screen.toStdString();
}

// The main thread stands still while a program reports without pause: what it is handed
// waits, one action of each kind, the latest, and the last reports still come through.
TEST(TermEngineSurface, ReportsAtFullSpeedWaitAsOneActionOfEachKind) {
    Runtime runtime;
    // The flood waits for the file "go", created below, so the main loop has finished with the
    // start of the surface before it is held still.
    runtime.start(Testing::reportFlood(250'000).c_str());
    ASSERT_TRUE(runtime.waitForAction(ActionTag::CELL_SIZE));
    const std::vector<ActionTag> kinds = {ActionTag::COMMAND_FINISHED, ActionTag::PROGRESS_REPORT,
                                          ActionTag::MOUSE_SHAPE, ActionTag::SET_TITLE};
    QFile(runtime.home.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(Testing::until([&] { return runtime.surface->screenText().contains(QStringLiteral("DONE")); }));
    for (const ActionTag kind : kinds)
        EXPECT_LE(runtime.recorded(kind).size(), 1u) << "kind " << int(kind) << " before the main thread took any";

    // With nothing recorded it gives a number none of the awaited values has, so the comparison
    // fails and is tried again instead of reading the end of an empty list.
    const auto last = [&](ActionTag kind) {
        const auto all = runtime.recorded(kind);
        return all.empty() ? Recorded{kind, {}, -100} : all.back();
    };
    ASSERT_TRUE(Testing::eventually([&] {
        return last(ActionTag::SET_TITLE).text == "END" && last(ActionTag::COMMAND_FINISHED).number == 7 &&
               last(ActionTag::PROGRESS_REPORT).number == PROGRESS_REMOVE * 1000 - 1 &&
               last(ActionTag::MOUSE_SHAPE).number == MOUSE_SHAPE_CROSSHAIR;
    }));
    // Thousands of reports leave at most two of each kind: one handed over on the way and the
    // latest.
    for (const ActionTag kind : kinds) EXPECT_LE(runtime.recorded(kind).size(), 2u) << "kind " << int(kind);
}

TEST(TermEngineSurface, LinksUnderThePointerWithCtrlAreReportedAndOpened) {
    Runtime runtime;
    // The match covers 19 characters, the scheme and host of the link in the first row. Its path
    // is left out, so the text reported later shows that the matcher's length decides where a link
    // ends.
    runtime.app->setLinkMatcher([](const QString& row) {
        std::vector<LinkMatch> found;
        const int at = static_cast<int>(row.indexOf(QStringLiteral("https://")));
        if (at >= 0) found.push_back({at, 19, row.mid(at, 19)});
        return found;
    });
    runtime.start("printf 'see https://example.org/a ok\\n\\033]8;;https://osc.example/\\007here\\033]8;;\\007'; "
                  "sleep 30");
    ASSERT_TRUE(runtime.screenHas("here"));
    double x = 0, y = 0, w = 0, h = 0;
    runtime.surface->ime_point(&x, &y, &w, &h);
    // The middle of a cell, counted from 0, with the cells beginning 2 pixels in. Column 6 of the
    // first row is inside the link, which starts after "see " at column 4.
    auto at = [&](int col, int row) { return std::pair(2 + (col + 0.5) * w, 2 + (row + 0.5) * h); };
    // Each hover is reported once the main loop turned: until then a later one replaces it.
    auto hovers = [&](std::size_t count) {
        return Testing::eventually([&] { return runtime.recorded(ActionTag::MOUSE_OVER_LINK).size() == count; });
    };
    auto [x1, y1] = at(6, 0);
    // The same place without and with Ctrl: the first must report nothing, so exactly one hover is
    // expected after the pair.
    runtime.surface->mouse_pos(x1, y1, 0);
    runtime.surface->mouse_pos(x1, y1, MODS_CTRL);
    ASSERT_TRUE(hovers(1));
    auto [x2, y2] = at(1, 1);
    runtime.surface->mouse_pos(x2, y2, MODS_CTRL);
    ASSERT_TRUE(hovers(2));
    runtime.surface->mouse_button(MOUSE_PRESS, MOUSE_LEFT, MODS_CTRL);
    runtime.surface->mouse_button(MOUSE_RELEASE, MOUSE_LEFT, MODS_CTRL);
    ASSERT_TRUE(runtime.waitForAction(ActionTag::OPEN_URL));
    // The pointer stays and Ctrl is let go, which ends the hover and is reported with an empty
    // text.
    runtime.surface->mouse_pos(x2, y2, 0);
    ASSERT_TRUE(hovers(3));
    const auto heard = runtime.recorded(ActionTag::MOUSE_OVER_LINK);
    EXPECT_EQ(heard[0].text, "https://example.org");
    EXPECT_EQ(heard[1].text, "https://osc.example/");
    EXPECT_EQ(heard[2].text, "");
    EXPECT_EQ(runtime.recorded(ActionTag::OPEN_URL).front().text, "https://osc.example/");
}

TEST(TermEngineSurface, DrawsTheThemesBackgroundAndPaletteColours) {
    Runtime runtime("background = #101820\nforeground = #f0f0f0\npalette = 1=#ff2040\nwindow-padding-x = 14\n"
                    "window-padding-y = 8\n");
    // The cursor is hidden, so that it is not drawn in the cell after the text and no colour but
    // the cells' own is counted.
    runtime.start("printf '\\033[31mXXXX\\033[0m\\033[?25l'; sleep 30");
    ASSERT_TRUE(runtime.screenHas("XXXX"));
    QImage image(800, 480, QImage::Format_ARGB32_Premultiplied);
    // White is none of the theme's colours, so a pixel the engine leaves unpainted shows in the
    // corners checked below.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved and read.
        QPainter painter(&image);
        runtime.surface->draw(painter, QRegion(image.rect()));
    }
    const QString shot = QDir::temp().filePath(QStringLiteral("tolva-term-engine.png"));
    image.save(shot);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x10, 0x18, 0x20));
    EXPECT_EQ(image.pixelColor(799, 479), QColor(0x10, 0x18, 0x20));
    double x = 0, y = 0, w = 0, h = 0;
    runtime.surface->ime_point(&x, &y, &w, &h);
    // Palette colour 1 in the four cells, and nowhere after them.
    auto redPixels = [&](int fromX, int toX) {
        int red = 0;
        for (int py = 8; py < 8 + int(h); ++py)
            for (int px = fromX; px < toX; ++px)
                if (image.pixelColor(px, py) == QColor(0xff, 0x20, 0x40)) ++red;
        return red;
    };
    EXPECT_GE(redPixels(14, 14 + int(4 * w)), 8) << shot.toStdString();
    // Starts one pixel further on to make up for the fraction cut off the width: four cells of 9.6
    // are 38.4, cut to 38, and the last red could still reach into the next pixel.
    EXPECT_EQ(redPixels(14 + int(4 * w) + 1, 800), 0) << shot.toStdString();
}

}  // namespace
}  // namespace te

#include "TermEngineTests.moc"
