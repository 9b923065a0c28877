/*
 * Exercises the terminal runtime by calling its static callbacks as the engine would and by
 * letting real programs write, paste and read in shown surfaces. Actions enter through the
 * callback and come out as signals of the view, which a recorder collects; the return value is
 * checked at once, while the effects are waited for with the event loop running. Clipboard, theme,
 * palette and desktop setting belong to the whole process, so the tests set the ones they depend
 * on first, and those that change the theme or palette put it back at the end.
 */
#include "Terminal/Surface/TerminalRuntime.h"
#include "Platform/tests/ReportFlood.h"
#include "TestSupport/Patience.h"
#include "Terminal/tests/AppearancePortal.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPalette>

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

using namespace terminal_test;

// What a view's callbacks received.
struct Heard {
    // The connections capture this and have no context object, so they last as long as the view. A
    // Heard therefore has to stay where it was built, and the view must send it nothing after it
    // is gone.
    explicit Heard(TerminalSurfaceView& view) {
        QObject::connect(&view, &TerminalSurfaceView::onTitleChange, [this](const QString& title) { titles << title; });
        QObject::connect(&view, &TerminalSurfaceView::onDirectoryChange,
                         [this](const QUrl& url) { directories << url.toLocalFile(); });
        // A link that ends is recorded too, as an empty optional, so leaving a link can be told
        // from hearing nothing.
        QObject::connect(&view, &TerminalSurfaceView::onHoverLink,
                         [this](const std::optional<QString>& link) { links.push_back(link); });
        QObject::connect(&view, &TerminalSurfaceView::onOpenLink, [this](const QString& link) { opened << link; });
        QObject::connect(&view, &TerminalSurfaceView::onCommandFinish,
                         [this](std::optional<std::int16_t> code) { codes.push_back(code); });
        QObject::connect(&view, &TerminalSurfaceView::onProgressChange,
                         [this](bool active) { progress.push_back(active); });
        QObject::connect(&view, &TerminalSurfaceView::onExit, [this] { ++exits; });
    }
    // Entries pile up in the order they arrive and are not cleared between cases, so an
    // expectation has to count what earlier cases left behind.
    QStringList titles, directories, opened;
    std::vector<std::optional<QString>> links;
    std::vector<std::optional<std::int16_t>> codes;
    std::vector<bool> progress;
    int exits = 0;
};

// One row of the table: toApp picks the target, answer is what the callback must return, and
// effect is what to wait for afterwards. An empty effect means that the answer alone is checked.
struct ActionCase {
    const char* name;
    te::Action action;
    bool toApp;
    bool answer;
    std::function<bool(const Heard&, const TerminalSurfaceView&)> effect;
};

// Without a fill only the tag is set and the payload stays as te::Action starts out. The cases for
// a null title and for opening nothing rely on that.
te::Action action(te::ActionTag tag, const std::function<void(te::Action&)>& fill = {}) {
    te::Action a;
    a.tag = tag;
    if (fill) fill(a);
    return a;
}

TEST(TerminalRuntime, ActionsAreAnsweredAndReachTheirView) {
    using te::ActionTag;
    // The command's exit is the view's own; the login shell's stays the engine's.
    ShownSurface command(QStringLiteral("sleep 30"));
    ShownSurface shell(std::nullopt);
    Heard heard(*command.view), shellHeard(*shell.view);
    // The rows share one Heard and run in order, so moving one changes what later ones must
    // expect. The bad bytes case wants two links because the empty link came before it, and the
    // progress case wants false, then true. The byte 0xff can't occur in UTF-8, so it has to
    // arrive as U+FFFD instead of spoiling the whole link.
    const std::vector<ActionCase> cases = {
        {"title for the app", action(ActionTag::SET_TITLE, [](auto& a) { a.title = "t"; }), true, false, {}},
        {"null title", action(ActionTag::SET_TITLE), false, false, {}},
        {"title", action(ActionTag::SET_TITLE, [](auto& a) { a.title = "Build"; }), false, true,
         [](const Heard& h, auto&) { return h.titles == QStringList{QStringLiteral("Build")}; }},
        {"directory", action(ActionTag::PWD, [](auto& a) { a.pwd = "/tmp/a b"; }), false, true,
         [](const Heard& h, auto&) { return h.directories == QStringList{QStringLiteral("/tmp/a b")}; }},
        {"empty link", action(ActionTag::MOUSE_OVER_LINK, [](auto& a) { a.mouse_over_link = {"", 0}; }), false, true,
         [](const Heard& h, auto&) { return h.links.size() == 1 && !h.links[0]; }},
        {"link with bad bytes", action(ActionTag::MOUSE_OVER_LINK, [](auto& a) { a.mouse_over_link = {"a\xff", 2}; }),
         false, true,
         [](const Heard& h, auto&) { return h.links.size() == 2 && h.links[1] == QStringLiteral("a\uFFFD"); }},
        {"open", action(ActionTag::OPEN_URL, [](auto& a) { a.open_url = {0, "https://x.org", 13}; }), false, true,
         [](const Heard& h, auto&) { return h.opened == QStringList{QStringLiteral("https://x.org")}; }},
        {"open nothing", action(ActionTag::OPEN_URL), false, false, {}},
        {"command failed to report", action(ActionTag::COMMAND_FINISHED, [](auto& a) { a.command_finished = {-1}; }),
         false, true, [](const Heard& h, auto&) { return h.codes.size() == 1 && !h.codes[0]; }},
        {"command succeeded", action(ActionTag::COMMAND_FINISHED, [](auto& a) { a.command_finished = {0}; }), false,
         true, [](const Heard& h, auto&) { return h.codes.size() == 2 && h.codes[1] == std::int16_t(0); }},
        {"progress ends",
         action(ActionTag::PROGRESS_REPORT, [](auto& a) { a.progress_report.state = te::PROGRESS_REMOVE; }), false,
         true, [](const Heard& h, auto&) { return h.progress == std::vector<bool>{false}; }},
        {"progress", action(ActionTag::PROGRESS_REPORT, [](auto& a) { a.progress_report.state = te::PROGRESS_PAUSE; }),
         false, true, [](const Heard& h, auto&) { return h.progress == std::vector<bool>{false, true}; }},
        {"cell size", action(ActionTag::CELL_SIZE, [](auto& a) { a.cell_size = {16, 32}; }), false, true,
         [](auto&, const TerminalSurfaceView& v) { return v.cellSize() == QSizeF(16, 32) / v.devicePixelRatioF(); }},
        {"pointer shape", action(ActionTag::MOUSE_SHAPE, [](auto& a) { a.mouse_shape = te::MOUSE_SHAPE_GRABBING; }),
         false, true, [](auto&, const TerminalSurfaceView& v) { return v.pointerShape() == Qt::ClosedHandCursor; }},
        {"child exit", action(ActionTag::SHOW_CHILD_EXITED), false, true,
         [](const Heard& h, auto&) { return h.exits == 1; }},
        {"colours for a surface", action(ActionTag::CONFIG_CHANGE), false, false, {}},
        {"reload for the app", action(ActionTag::RELOAD_CONFIG, [](auto& a) { a.reload_soft = true; }), true, true, {}},
    };
    for (const ActionCase& c : cases) {
        const te::Target target{c.toApp ? te::TargetTag::APP : te::TargetTag::SURFACE,
                                c.toApp ? nullptr : command.view->surface()};
        // The answer is the callback's own return value and is compared before events are run. The
        // signal may come later, which is why the effect is waited for.
        EXPECT_EQ(TerminalRuntime::actionCallback(TerminalRuntime::shared().app(), target, c.action), c.answer)
            << c.name;
        // Rows that must be refused have nothing to wait for, but a stray signal would still show:
        // a title sent to the app that reached the view would put "t" before "Build" and fail the
        // title case.
        if (c.effect) {
            EXPECT_TRUE(waitUntil([&] { return c.effect(heard, *command.view); })) << c.name;
        }
    }
    const te::Target shellTarget{te::TargetTag::SURFACE, shell.view->surface()};
    // The same action that the view with its own command accepted is declined for the login shell,
    // which leaves the exit to the engine. The shell's count of exits is checked after events have
    // run.
    EXPECT_FALSE(TerminalRuntime::actionCallback(TerminalRuntime::shared().app(), shellTarget,
                                                 action(ActionTag::SHOW_CHILD_EXITED)));
    // A title for a view that went meanwhile is still answered.
    command.view->freeSurface();
    EXPECT_TRUE(TerminalRuntime::actionCallback(TerminalRuntime::shared().app(), shellTarget,
                                                action(ActionTag::SET_TITLE, [](auto& a) { a.title = "x"; })));
    // Gives anything still queued its chance to arrive; without it the zero below could merely
    // mean that the signal was late.
    QCoreApplication::processEvents();
    EXPECT_EQ(shellHeard.exits, 0);
}

// The clipboard takes ownership of the data, so it has to be allocated with new and not deleted by
// the caller.
void setClipboard(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

TEST(TerminalRuntime, ClipboardReadsAreAnsweredFromTheMainThread) {
    ShownSurface shown(QStringLiteral("cat"));
    ASSERT_TRUE(shown.programStarted());
    void* userdata = shown.view.get();
    // Passed as the opaque request pointer. It lives in the test body, so its address still holds
    // when events are run after the call from the other thread.
    int state = 0;
    const char* image[] = {"image/png"};
    QGuiApplication::clipboard()->setText(QStringLiteral("hello"));
    struct ReadCase {
        const char* name;
        te::ClipboardKind kind;
        void* userdata;
        bool reportTypes;
        int answer;
    };
    // The clipboard holds plain text in all four rows while the request names image/png alone. The
    // last two rows differ just in whether types are asked for, and that turns the answer from 1
    // into 0. A missing view is told apart with 2.
    const std::vector<ReadCase> cases = {
        {"selection clipboard, only an image wanted", te::CLIPBOARD_SELECTION, userdata, false, 1},
        {"no view", te::CLIPBOARD_STANDARD, nullptr, false, 2},
        {"only an image wanted", te::CLIPBOARD_STANDARD, userdata, false, 1},
        {"an image wanted, types asked", te::CLIPBOARD_STANDARD, userdata, true, 0},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(TerminalRuntime::readClipboardCallback(c.userdata, c.kind, &state, image, 1, c.reportTypes), c.answer)
            << c.name;

    // From another thread the answer follows: the clipboard is read on the main thread.
    int offThread = -1;
    // The main thread sits in join and runs no events meanwhile, so a callback that waited for it
    // would hang the test. It has to return at once with 0, although the same request made on the
    // main thread was answered with 1.
    std::thread([&] {
        offThread = TerminalRuntime::readClipboardCallback(userdata, te::CLIPBOARD_STANDARD, &state, image, 1, false);
    }).join();
    EXPECT_EQ(offThread, 0);
    QCoreApplication::processEvents();

    // Files on the clipboard are read as shell paths.
    auto* files = new QMimeData;
    // One path has a space and one has not, to show both the escaping and the separator.
    files->setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/c"))});
    setClipboard(files);
    // The second argument is the length of the action's name, 20 characters for
    // paste_from_clipboard, and has to change with it.
    shown.view->surface()->binding_action("paste_from_clipboard", 20);
    EXPECT_TRUE(shown.screenHas(QStringLiteral("/tmp/a\\ b.txt /tmp/c"))) << shown.screen().toStdString();
    // The space goes between paths and not after the last one.
    EXPECT_FALSE(shown.screen().contains(QStringLiteral("/tmp/c ")));
}

TEST(TerminalRuntime, PastesThatMightRunCommandsAskFirstUnlessBracketed) {
    ScriptedAlerts alerts;
    const QByteArray bracketed = "\x1b[200~echo a\necho b\x1b[201~";
    // What the program must receive without bracketed paste: the clipboard's line feed arrives as
    // a carriage return, as if Return had been pressed, which is why such a paste can run a
    // command.
    const QByteArray plain = "echo a\recho b";
    // The reader is given the exact number of bytes to expect, here 13: six for "echo a", one for
    // the return and six for "echo b".
    ShownSurface shown(hexReader(std::size_t(plain.size())));
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    QGuiApplication::clipboard()->setText(QStringLiteral("echo a\necho b"));
    shown.view->paste();
    // pending holds the alerts still open, while shown keeps those that ever came up. The checks
    // below use the first to wait and the second to count.
    ASSERT_TRUE(waitUntil([&] { return alerts.pending.size() == 1; }));
    EXPECT_EQ(alerts.shown.back().title, QStringLiteral("Paste text that might run commands?"));
    EXPECT_EQ(buttonTitles(alerts.shown.back()), (QStringList{QStringLiteral("Paste"), QStringLiteral("Cancel")}));
    EXPECT_EQ(alerts.shown.back().cancelButton(), 1) << "Escape cancels";
    // A second confirmation while one is up is abandoned without an alert.
    shown.view->paste();
    // An alert that must not come can't be waited for, so the test allows some time and then
    // compares the count.
    QTest::qWait(50);
    EXPECT_EQ(alerts.shown.size(), 1u);
    // Button 1 is Cancel. The program must get nothing, so its reader is still waiting and DONE
    // stays away.
    alerts.answer(1);
    QTest::qWait(100);
    EXPECT_FALSE(shown.screen().contains(QStringLiteral("DONE")));
    // The refusal isn't remembered: the same paste asks again, and button 0 lets it through.
    shown.view->paste();
    ASSERT_TRUE(waitUntil([&] { return alerts.pending.size() == 1; }));
    alerts.answer(0);
    ASSERT_TRUE(shown.screenHas(QStringLiteral("DONE")));
    EXPECT_TRUE(shown.screen().contains(hex(plain)));

    // The program turns on bracketed paste with mode 2004 before it reads. The expected 25 bytes
    // are the 13 of the text, line feed unchanged, between two markers of six bytes each.
    ShownSurface modern(hexReader(std::size_t(bracketed.size()), QStringLiteral("\\033[?2004h")));
    ASSERT_TRUE(modern.screenHas(QStringLiteral("READY")));
    modern.view->paste();
    ASSERT_TRUE(modern.screenHas(QStringLiteral("DONE")));
    // The hex digits may be broken over several screen lines, so line breaks are taken out before
    // comparing.
    EXPECT_TRUE(modern.screen().remove(QLatin1Char('\n')).contains(hex(bracketed))) << modern.screen().toStdString();
    // Still the two alerts of the first terminal, one cancelled and one accepted; the bracketed
    // paste added none.
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST(TerminalRuntime, ProgramsAskBeforeReadingTheClipboardAndWritesReachIt) {
    ScriptedAlerts alerts;
    // Nothing to give is no question.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The program sends two requests in a row: the first, with a question mark, asks for the
    // clipboard and the second sets it.
    ShownSurface shown(QStringLiteral("printf '\\033]52;c;?\\007\\033]52;c;c2V0IGJ5IGl0\\007'; sleep 30"));
    int copies = 0;
    QObject::connect(shown.view.get(), &TerminalSurfaceView::onCopy, [&] { ++copies; });
    // Both have to hold together: the write goes through while the question about the read is
    // still open.
    ASSERT_TRUE(waitUntil([&] { return alerts.pending.size() == 1 && copies == 1; }));
    EXPECT_EQ(alerts.shown.back().title, QStringLiteral("Allow a program in the terminal to read your clipboard?"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("set by it"));
    // Closes this question, so that the single pending alert awaited next can be none but the
    // second program's.
    alerts.answer(1);

    // The clipboard is read once the read is allowed, not when it was asked for.
    const QByteArray reply = "\x1b]52;c;" + QByteArrayLiteral("after asking").toBase64() + "\x07";
    // The reader has to know the length of the reply in advance: 7 bytes of introduction, 16 of
    // base64 for the 12 characters and 1 terminator make 24.
    ShownSurface reader(hexReader(std::size_t(reply.size()), QStringLiteral("\\033]52;c;?\\007")));
    ASSERT_TRUE(waitUntil([&] { return alerts.pending.size() == 1; }));
    // Changed between the question and the answer. A runtime that kept the text it saw when asked
    // would send the old one and fail the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("after asking"));
    alerts.answer(0);
    ASSERT_TRUE(reader.screenHas(QStringLiteral("DONE")));
    EXPECT_TRUE(reader.screen().remove(QLatin1Char('\n')).contains(hex(reply))) << reader.screen().toStdString();
}

// Counts the events of one type that reach an object.
class EventCount : public QObject {
public:
    EventCount(QObject& watched, QEvent::Type type) : type_(type) { watched.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        // The event is counted and passed on; returning true would keep the cursor change from the
        // view itself.
        return false;
    }
    int count = 0;

private:
    QEvent::Type type_;
};

// What the view heard of each kind of report: finished commands, progress, titles and
// pointer shapes.
std::array<std::size_t, 4> reportsHeard(const Heard& heard, const EventCount& cursors) {
    // The positions are the "kind" numbers of the failure messages: 0 for commands, 1 for
    // progress, 2 for titles, 3 for pointer shapes.
    return {heard.codes.size(), heard.progress.size(), std::size_t(heard.titles.size()), std::size_t(cursors.count)};
}

// A program reporting without pause is handed to the main thread a batch at a time, one call
// of each kind: however much it wrote while the main thread stood still, a few calls follow,
// and meanwhile an event posted to the main thread waits behind one batch at most.
TEST(TerminalRuntime, AProgramReportingAtFullSpeedCostsTheMainThreadABatchAtATime) {
    ShownSurface shown(QString::fromStdString(Testing::reportFlood(250'000) + "; " + Testing::reportFlood(0, "again")));
    Heard heard(*shown.view);
    EventCount cursors(*shown.view, QEvent::CursorChange);
    ASSERT_TRUE(shown.programStarted());
    // Taken before the flood may begin, so that reports from the program's start don't count
    // against the limit.
    const auto before = reportsHeard(heard, cursors);
    QFile(shown.home.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    // This wait has to leave the event loop alone. The reports must pile up while the main thread
    // stands still, or the limit below would be held against many batches.
    ASSERT_TRUE(Testing::until([&] { return shown.screen().contains(QStringLiteral("DONE")); }));
    // These are the last values of the four kinds. Waiting for all of them shows that merging
    // calls may drop values in between but not the final one.
    ASSERT_TRUE(waitUntil([&] {
        return !heard.titles.isEmpty() && heard.titles.back() == QStringLiteral("END") && !heard.codes.empty() &&
               heard.codes.back() == std::int16_t(7) && !heard.progress.empty() && !heard.progress.back() &&
               shown.view->pointerShape() == Qt::CrossCursor;
    }));
    const auto flooded = reportsHeard(heard, cursors);
    // Counts only grow, so the unsigned difference can't wrap. Two calls of a kind are allowed for
    // the whole flood.
    for (std::size_t kind = 0; kind < flooded.size(); ++kind)
        ASSERT_LE(flooded[kind] - before[kind], 2u) << "kind " << kind;

    QFile(shown.home.filePath(QStringLiteral("again"))).open(QIODevice::WriteOnly);
    for (int probe = 0; probe < 5; ++probe) {
        // A new title has to arrive first, which shows that the flood is running while this probe
        // is measured.
        const auto seen = heard.titles.size();
        ASSERT_TRUE(waitUntil([&] { return heard.titles.size() > seen; })) << "the reports go on";
        const auto posted = reportsHeard(heard, cursors);
        std::optional<std::array<std::size_t, 4>> served;
        // The queued call notes the counts at the moment it is served. If 12 titles had been heard
        // when it was posted, 13 is still one batch ahead of it, while 14 would mean that it had
        // waited behind two.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { served = reportsHeard(heard, cursors); }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return served.has_value(); }));
        for (std::size_t kind = 0; kind < posted.size(); ++kind)
            EXPECT_LE((*served)[kind] - posted[kind], 1u) << "kind " << kind << ", probe " << probe;
    }
}

TEST(TerminalRuntime, AThemeChangeReachesEachLiveSurfaceOnce) {
    std::vector<TerminalTheme> heard;
    TerminalAppearance::observeColors([&](const TerminalTheme& colors) { heard.push_back(colors); });
    ShownSurface first(QStringLiteral("sleep 30")), second(QStringLiteral("sleep 30"));
    TerminalTheme theme = TerminalTheme::fromText(QStringLiteral("Light"), QStringLiteral("background = #fafafa\n"));
    TerminalAppearance::applyTheme(theme);
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
    // Kept to compare addresses: applying an equal theme must leave this very configuration in
    // place and not build another.
    const te::Config* config = TerminalRuntime::shared().config();
    TerminalAppearance::applyTheme(theme);
    QTest::qWait(50);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(TerminalRuntime::shared().config(), config);
    EXPECT_EQ(heard.back().values.value(TerminalTheme::backgroundKey), QStringLiteral("#fafafa"));
    EXPECT_EQ(TerminalRuntime::shared().appliedColorScheme(), te::COLOR_SCHEME_LIGHT);
    for (ShownSurface* shown : {&first, &second}) {
        // Painting follows the change with a delay, so the pixel is waited for. Both views are
        // checked, since each surface has to take the new background.
        ASSERT_TRUE(
            waitUntil([&] { return shown->view->grab().toImage().pixelColor(1, 1) == QColor(0xfa, 0xfa, 0xfa); }));
    }
    TerminalAppearance::applyTheme(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    // The observer refers to the local vector, so it has to be removed before the test returns.
    TerminalRuntime::setColorsObserver({});
}

TEST(TerminalRuntime, WithoutAThemeTheSchemeFollowsTheApplicationsPalette) {
    TerminalAppearance::applyTheme(std::nullopt);
    TerminalRuntime& runtime = TerminalRuntime::shared();
    const QPalette original = QApplication::palette();
    // Dark comes first and last, so the scheme has to switch in both directions, and the palette
    // is left dark for the check of the light theme below.
    for (const bool dark : {true, false, true}) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        EXPECT_EQ(runtime.appliedColorScheme(), dark ? te::COLOR_SCHEME_DARK : te::COLOR_SCHEME_LIGHT);
    }
    // A light theme wins over a dark palette.
    TerminalAppearance::applyTheme(
        TerminalTheme::fromText(QStringLiteral("Light"), QStringLiteral("background = #ffffff\n")));
    EXPECT_EQ(runtime.appliedColorScheme(), te::COLOR_SCHEME_LIGHT);
    TerminalAppearance::applyTheme(std::nullopt);
    // The palette is still dark here, so dropping the theme must bring the dark scheme back
    // without another palette change.
    EXPECT_EQ(runtime.appliedColorScheme(), te::COLOR_SCHEME_DARK);
    QApplication::setPalette(original);
}

// The desktop portal's light or dark setting wins over the palette either way; without a
// preference the palette counts again.
TEST(TerminalRuntime, WithoutAThemeTheSchemeFollowsTheDesktopsLightOrDarkSetting) {
    TerminalAppearance::applyTheme(std::nullopt);
    TerminalRuntime& runtime = TerminalRuntime::shared();
    const QPalette original = QApplication::palette();
    struct Step {
        uint scheme;
        bool darkPalette;
        te::ColorScheme applied;
    };
    // The first two steps set the palette against the desktop, so following the wrong one fails.
    // The third returns to dark, which makes the light result of the last step a real change and
    // not a leftover.
    const Step steps[] = {
        {1, false, te::COLOR_SCHEME_DARK},
        {2, true, te::COLOR_SCHEME_LIGHT},
        {1, true, te::COLOR_SCHEME_DARK},
        {0, false, te::COLOR_SCHEME_LIGHT},
    };
    for (const Step& step : steps) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, step.darkPalette ? QColor(0x20, 0x20, 0x20) : QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(palette);
        appearancePortal().setColorScheme(step.scheme);
        // The setting reaches the runtime with a delay, so the scheme is waited for rather than
        // read at once.
        EXPECT_TRUE(Testing::eventually([&] { return runtime.appliedColorScheme() == step.applied; }))
            << "desktop " << step.scheme << ", dark palette " << step.darkPalette;
    }
    // A palette change leaves the desktop's dark in place.
    appearancePortal().setColorScheme(1);
    ASSERT_TRUE(Testing::eventually([&] { return runtime.appliedColorScheme() == te::COLOR_SCHEME_DARK; }));
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(runtime.appliedColorScheme(), te::COLOR_SCHEME_DARK);
    appearancePortal().setColorScheme(0);
    QApplication::setPalette(original);
    // The scheme to end with depends on the palette the application started with: a window colour
    // with a lightness under 128, half of the range, counts as dark.
    const bool darkPalette = original.color(QPalette::Window).lightness() < 128;
    EXPECT_TRUE(Testing::eventually([&] {
        return runtime.appliedColorScheme() == (darkPalette ? te::COLOR_SCHEME_DARK : te::COLOR_SCHEME_LIGHT);
    }));
}

}  // namespace
