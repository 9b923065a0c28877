/*
 * Drives a terminal view in a real window with synthetic keys, mouse clicks, drops, input-method
 * events and clipboard data, and checks what the program inside receives, what the screen text and
 * pixels show, and which signals reach the owner. A test builds a ShownSurface around a shell
 * command, or std::nullopt for the login shell, waits for a known text such as READY, sends input,
 * and then polls with waitUntil or screenHas, because the program's output arrives in its own
 * time. The clipboard, the theme and the copy-on-select setting are shared by the whole process,
 * so tests give the clipboard a known content before relying on it and put the theme and the
 * setting back at their end. Tests that compare pixels save a picture in the temporary folder and
 * name it in the failure message.
 */
#include "Platform/UserDefaults.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QThread>
#include <QBackingStore>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace terminal_test;

// The text takes a round trip through a file on disk, so the parser sees the bytes a theme file
// would hold. The first close() flushes the write before the same QFile is opened again for
// reading. The folder must already exist, or both opens fail.
TerminalTheme themeFromFile(const QString& folder, const QString& text) {
    QFile file(QDir(folder).filePath(QStringLiteral("Test Theme")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return TerminalTheme::fromText(QStringLiteral("Test Theme"), QString::fromUtf8(file.readAll()));
}

// Both loops include their end, because QRect::right() and bottom() are the last column and row
// inside the rectangle: QRect(0, 0, 2, 2) visits x and y from 0 to 1, four pixels. The area has to
// lie within the image.
template <class Wanted>
int pixelsWhere(const QImage& image, const QRect& area, Wanted wanted) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (wanted(image.pixelColor(x, y))) ++count;
    return count;
}

// Counts exact matches only, so the blended pixels at a glyph's edges are left out and a count is
// lower than the number of pixels a letter touches.
int pixelsOf(const QImage& image, const QColor& color, const QRect& area) {
    return pixelsWhere(image, area, [&](const QColor& pixel) { return pixel == color; });
}

// Walks one login shell through its whole life, and each step relies on the state the step before
// left: first directory report, a command line, a drawn screen, the exit and the closing key.
TEST(TerminalSurfaceView, LoginShellInAWindowEchoesKeysDrawsItsThemeAndClosesAfterItsExit) {
    QTemporaryDir themes;
    // The theme goes in before the surface is created, so the view has these colours from its
    // first paint. Palette entry 1 is the red that the escape sequence further down selects.
    TerminalAppearance::applyTheme(themeFromFile(
        themes.path(), QStringLiteral("background = #102030\nforeground = #e0e0e0\npalette = 1=#ff2040\n")));
    ShownSurface shown(std::nullopt, {{QStringLiteral("GHOSTTY_RESOURCES_DIR"), shellResources}});
    TerminalSurfaceView& view = *shown.view;
    ASSERT_TRUE(view.surface());
    const std::vector<QString>& directories = shown.directories;
    std::vector<std::optional<std::int16_t>> exitCodes;
    // A reference, not a copy, so that the later checks read the count as it is at that moment.
    const int& exits = shown.exits;
    QObject::connect(&view, &TerminalSurfaceView::onCommandFinish,
                     [&](std::optional<std::int16_t> code) { exitCodes.push_back(code); });
    // The first directory report doubles as the sign that the shell has started and is ready for
    // typed commands.
    ASSERT_TRUE(waitUntil([&] { return !directories.empty(); })) << shown.screen().toStdString();
    EXPECT_EQ(directories.front(), shown.home.path());

    // One line tests three things: the arithmetic gives 42, a text the typed command does not
    // contain, cd changes the reported directory, and false makes the whole line end with exit
    // code 1.
    QTest::keyClicks(&view, QStringLiteral("echo $((6*7)); cd /tmp; false"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(shown.screenHas(QStringLiteral("\n42\n"))) << shown.screen().toStdString();
    EXPECT_TRUE(waitUntil([&] { return directories.back() == QStringLiteral("/tmp"); }));
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes.back(), std::optional<std::int16_t>(1));

    // The sequence moves the cursor home, clears the screen, picks palette colour 1, prints four
    // letters and hides the cursor, so those letters are all that is drawn. The sleep keeps the
    // shell from printing a new prompt over the result.
    QTest::keyClicks(&view, QStringLiteral("printf '\\033[H\\033[2J\\033[31mXXXX\\033[?25l'; sleep 30"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown.screen().startsWith(QStringLiteral("XXXX")); }))
        << shown.screen().toStdString();
    const QColor background(0x10, 0x20, 0x30), red(0xff, 0x20, 0x40);
    const QSizeF cell = view.cellSize();
    ASSERT_GT(cell.width(), 0);
    // Four letters plus one cell of slack to the right, starting at the grid's padding of 14 and 8
    // pixels. With a cell of 8 by 16 this is 40 by 18 pixels, covering x from 14 to 53.
    const QRect cells(14, 8, int(4 * cell.width()) + int(cell.width()), int(cell.height()) + 2);
    QImage image;
    // Grabs a new picture at every poll, since the text can be in the terminal's screen before it
    // is painted. It wants at least 8 pure red pixels in the cells and none in the strip to their
    // right, which in the example starts at x 54 and has the image's full height.
    const auto redOnlyInTheCells = [&] {
        image = view.grab().toImage();
        return pixelsOf(image, red, cells) >= 8 &&
               pixelsOf(image, red, QRect(cells.right() + 1, 0, image.width() - cells.right() - 1, image.height())) ==
                   0;
    };
    // The result is kept rather than checked at once, so that the last picture is on disk before a
    // failure message points to it.
    const bool drawn = waitUntil(redOnlyInTheCells);
    const QString shot = QDir::temp().filePath(QStringLiteral("tolva-terminal-surface-view.png"));
    image.save(shot);
    EXPECT_TRUE(drawn) << shot.toStdString();
    // The two opposite corners lie outside the text, so they show whether the background also
    // fills the padding around the grid.
    EXPECT_EQ(image.pixelColor(0, 0), background) << shot.toStdString();
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), background);

    // The login shell's exit is the engine's to show; the next key closes the terminal.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // The interrupt above has ended the sleep, so the shell is back at its prompt and reads this
    // as a command.
    QTest::keyClicks(&view, QStringLiteral("exit"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(shown.screenHas(QStringLiteral("Process exited. Press any key to close the terminal.")));
    // The message is on the screen but the owner has not been told yet; only the key press that
    // follows raises the count to 1.
    EXPECT_EQ(exits, 0);
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
    // The theme was set through a static call and not on this view, so it has to be taken back
    // here or the next tests would draw with it.
    TerminalAppearance::applyTheme(std::nullopt);
}

// Paints the view asks for, as they come.
class PaintRecorder : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so a recorder declared after
    // the surface needs no cleanup of its own.
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    // One entry for each paint event, in the widget's coordinates. Tests clear it to count only
    // what comes after a certain step.
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is checked before the cast, because the filter sees every event of the widget
        // and only a Paint event is a QPaintEvent.
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        // Returning false passes the event on to the widget. Returning true would swallow it and
        // the view would never paint.
        return false;
    }
};

// A key's echo repaints the row it is on, not the screen, and the window then shows what a
// paint of the whole view shows.
TEST(TerminalSurfaceView, AnEchoRepaintsItsRowAndTheWindowShowsWhatAWholePaintShows) {
    // Raw mode without echo hands each key to cat at once and leaves cat as the only one to print
    // it, so a key appears exactly once. The numbers printed first put READY on a lower row and
    // fill others that an echo has no reason to repaint.
    ShownSurface shown(QStringLiteral("stty raw -echo; seq 1 12; printf '\\033[41mREADY\\033[0m '; exec cat"));
    TerminalSurfaceView& view = *shown.view;
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    // Gaining the focus can change the whole view, so it must be over before paints are recorded.
    ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
    PaintRecorder recorder(view);
    // The first key is only a warm-up: its paints may cover more than the row and are not judged.
    QTest::keyClicks(&view, QStringLiteral("a"));
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY a")));
    ASSERT_TRUE(waitUntil([&] { return !recorder.regions.empty(); }));

    // The window system may expose the whole window at any moment; a view that repaints only
    // the echoed row shows it on one of a few keys, one that repaints everything on none.
    const QSizeF cell = view.cellSize();
    // Holds everything typed so far, since cat keeps adding to the same row: after the key b the
    // screen must read "READY ab".
    QString typed = QStringLiteral("a");
    bool onlyTheRow = false;
    for (const QString& key : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}) {
        recorder.regions.clear();
        typed += key;
        QTest::keyClicks(&view, key);
        ASSERT_TRUE(shown.screenHas(QStringLiteral("READY ") + typed));
        // Without this wait the check below could run on an empty list, and all_of over nothing is
        // true.
        ASSERT_TRUE(waitUntil([&] { return !recorder.regions.empty(); }));
        // Lets paints that are already queued arrive, so that a second, larger one counts against
        // this key too.
        QCoreApplication::processEvents();
        // Each region is judged by its bounding box, with 2 pixels of tolerance: for a cell 16
        // high the limit is 18, so a paint of two rows fails.
        onlyTheRow = std::ranges::all_of(recorder.regions, [&](const QRegion& region) {
            return region.boundingRect().height() <= int(cell.height()) + 2;
        });
        // One key with only small paints is enough.
        if (onlyTheRow) break;
    }
    EXPECT_TRUE(onlyTheRow) << "every echo repainted more than its row";

    QScreen* screen = shown.window.screen();
    ASSERT_TRUE(screen);
    // The window system shows the last paint once it has taken it in, later on a busy machine.
    QImage shownNow, whole;
    // Both pictures are taken again at each poll and brought to the same format, so that the
    // comparison is about visible colours and not about how the two grabs store their pixels.
    const bool same = waitUntil([&] {
        shownNow = screen->grabWindow(shown.window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        whole = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shownNow == whole;
    });
    const QString shot = QDir::temp().filePath(QStringLiteral("tolva-terminal-echo.png"));
    shownNow.save(shot);
    // Comes before the pixel result, so that a difference in size is reported as such.
    ASSERT_EQ(shownNow.size(), whole.size());
    EXPECT_TRUE(same) << shot.toStdString();
}

// On an X server an echo goes straight into the window, without a paint through Qt's backing
// store; the window shows what Qt paints, and the backing store, painted after, shows it too.
TEST(TerminalSurfaceView, AnEchoPutStraightIntoTheWindowShowsWhatQtPaintsAndIsKept) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    ShownSurface shown(QStringLiteral("stty raw -echo; seq 1 12; printf '\\033[41mREADY\\033[0m '; exec cat"));
    TerminalSurfaceView& view = *shown.view;
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
    QScreen* screen = shown.window.screen();
    ASSERT_TRUE(screen);
    const auto onScreen = [&] {
        return screen->grabWindow(shown.window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto painted = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The window has to agree with Qt's painting before the echo, otherwise a later difference
    // could not be blamed on the echo.
    ASSERT_TRUE(waitUntil([&] { return onScreen() == painted(); }));

    // The echo is read while the loop does not run, so only the put can show it.
    view.surface()->text("x", 1);
    // This loop only yields the thread and runs no Qt events, unlike a wait that would let a
    // normal paint slip in and show the echo by the usual way.
    QDeadlineTimer deadline(patience);
    while (!shown.screen().contains(QStringLiteral("READY x")) && !deadline.hasExpired()) QThread::yieldCurrentThread();
    // The loop also ends when the deadline passes, so the text is checked again.
    ASSERT_TRUE(shown.screen().contains(QStringLiteral("READY x")));
    PaintRecorder recorder(view);
    // Called directly, outside any paint event. The recorder must still be empty when it returns,
    // which shows that the pixels did not come through a Qt paint.
    view.updateRegion(QRegion(view.rect()), true);
    EXPECT_TRUE(recorder.regions.empty()) << "painted through the backing store";
    // The window is read before painted() is called, because grab() makes the view paint itself.
    const QImage put = onScreen();
    const QString shot = QDir::temp().filePath(QStringLiteral("tolva-terminal-direct-echo.png"));
    put.save(shot);
    EXPECT_TRUE(put == painted()) << shot.toStdString();

    // What Qt later flushes from its backing store is the same.
    ASSERT_TRUE(waitUntil([&] { return !recorder.regions.empty(); }));
    QCoreApplication::processEvents();
    // Copies the whole backing store over the window by hand. If the store still held the picture
    // from before the echo, the x would vanish from the window here.
    shown.window.backingStore()->flush(QRegion(shown.window.rect()), shown.window.windowHandle());
    EXPECT_TRUE(onScreen() == painted());
}

// Folder names made to end the shell's directory report early: nothing in them runs, the
// clipboard and the prompt stay as they were, and only a name without control characters is
// taken for the directory, exactly.
// A larger change waits for the end of the display frame on a timer, which a loop kept busy by
// other work can hold back; an echo coming after the frame is over shows all the same.
TEST(TerminalSurfaceView, AnEchoShowsWhileTheTimerOfAnEarlierChangeIsHeldBack) {
    ShownSurface shown(QStringLiteral("stty raw -echo; printf 'READY '; exec cat"));
    TerminalSurfaceView& view = *shown.view;
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }));
    // Handles posted and window-system events but leaves timers alone, which imitates a loop too
    // busy to reach them.
    const auto postedOnly = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
    };
    PaintRecorder recorder(view);
    // repaint() paints at once, so the change on the next line falls into the frame that this
    // paint has just begun.
    view.repaint();
    view.surface()->set_focus(false);  // the whole view changes within the frame of that paint
    postedOnly();
    // At 60 Hz a frame lasts about 16.7 ms, so 50 ms covers nearly three of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the frame is over; its timer has not run
    // Drops the paints from before the key, so that anything recorded from here on comes after it.
    recorder.regions.clear();
    QTest::keyClicks(&view, QStringLiteral("z"));
    QDeadlineTimer deadline(patience);
    // Needs both the text on the terminal's screen and a paint, because the text alone can be
    // there without the view having drawn it.
    const auto shownEcho = [&] {
        return shown.screen().contains(QStringLiteral("READY z")) && !recorder.regions.empty();
    };
    while (!shownEcho() && !deadline.hasExpired()) postedOnly();
    // The loop may have ended by its deadline. The two checks tell an echo that never came from
    // one that came but was not painted.
    EXPECT_TRUE(shown.screen().contains(QStringLiteral("READY z")));
    EXPECT_FALSE(recorder.regions.empty()) << "the echo waited for the held-back timer";
}

// The folder names travel in environment variables, so the typed lines hold only "$CLIP", "$TINT"
// and "$PLAIN" and the control characters reach the terminal through the shell's own output.
TEST(TerminalSurfaceView, FolderNamesWithEscapesRunNothingAndReportOnlyAPlainDirectory) {
    QTemporaryDir folders;
    // An OSC 52 clipboard write closed by the BEL character, with one letter after it so that the
    // name goes on past the end of the sequence.
    const QString clipboardTrap = folders.filePath(QString::fromUtf8("repo\x1b]52;c;cHduZWQ=\x07x"));
    // A line feed and a control character come before the sequence for red text, which would
    // colour what follows if the terminal obeyed it.
    const QString promptTrap = folders.filePath(QString::fromUtf8("bad\nname\x01\x1b[31mred"));
    // A blank, a percent sign, an accented letter and both quotes are all legal in a path and
    // would come out changed if the report were encoded or quoted wrongly on its way.
    const QString plain = folders.filePath(QString::fromUtf8("all 100% é \"'"));
    for (const QString& folder : {clipboardTrap, promptTrap, plain}) ASSERT_TRUE(QDir().mkdir(folder));
    ShownSurface shown(std::nullopt, {{QStringLiteral("GHOSTTY_RESOURCES_DIR"), shellResources},
                                      {QStringLiteral("CLIP"), clipboardTrap},
                                      {QStringLiteral("TINT"), promptTrap},
                                      {QStringLiteral("PLAIN"), plain}});
    TerminalSurfaceView& view = *shown.view;
    const std::vector<QString>& directories = shown.directories;
    ASSERT_TRUE(waitUntil([&] { return !directories.empty(); })) << shown.screen().toStdString();
    // Set after the shell has started and before the first cd, so a write caused by any of the
    // folder names would replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const char* line : {"cd \"$CLIP\"", "cd \"$TINT\"", "cd \"$PLAIN\""}) {
        QTest::keyClicks(&view, QString::fromLatin1(line));
        QTest::keyClick(&view, Qt::Key_Return);
    }
    // The prompts come in order: once the last folder is reported, the others have been read.
    EXPECT_TRUE(waitUntil([&] { return directories.back() == plain; })) << directories.back().toStdString();
    // Compares the whole list: the start folder and the plain one, with no entry, not even a
    // shortened one, for the two names in between.
    EXPECT_EQ(directories, (std::vector<QString>{shown.home.path(), plain}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The shell's prompt may show the names, as text: none of it turns red.
    const QImage image = view.grab().toImage();
    const QString shot = QDir::temp().filePath(QStringLiteral("tolva-terminal-folder-names.png"));
    image.save(shot);
    // A range instead of one exact colour, so that blended edges and different shades of red count
    // too. A pixel of 255, 32, 64 is reddish, a light grey of 224, 224, 224 is not.
    const auto reddish = [](const QColor& pixel) {
        return pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110;
    };
    EXPECT_EQ(pixelsWhere(image, image.rect(), reddish), 0) << shot.toStdString();
}

// Unlike the login shell above, a surface started with a command of its own reports the exit
// without waiting for a key, also when the exit code is not zero.
TEST(TerminalSurfaceView, ACommandsExitGoesToTheOwnerWithoutTheMessage) {
    ShownSurface shown(QStringLiteral("printf ready; exit 2"));
    // Handled or not, the exit is decided as it is reported.
    ASSERT_TRUE(waitUntil([&] { return shown.exits == 1; }));
    EXPECT_FALSE(shown.screen().contains(QStringLiteral("Process exited")));
}

// One key press and the exact bytes the program must read for it. Empty bytes mean that the key
// sends nothing.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QByteArray bytes;
};

TEST(TerminalSurfaceView, KeysReachTheProgramAsTerminalsSendThem) {
    // Runs everything twice, because a program can switch the cursor keys to application mode,
    // where Up is ESC O A instead of ESC [ A.
    for (const bool cursorKeys : {false, true}) {
        std::vector<KeyCase> cases;
        // Ctrl with a letter gives the letter's place in the alphabet: i = 0 is Ctrl+A and byte 1,
        // i = 25 is Ctrl+Z and byte 26.
        for (int i = 0; i < 26; ++i)
            cases.push_back({Qt::Key(Qt::Key_A + i), Qt::ControlModifier, QByteArray(1, char(i + 1))});
        cases.push_back({Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b"});
        cases.push_back({Qt::Key_Slash, Qt::ControlModifier, "\x1f"});
        cases.push_back({Qt::Key_X, Qt::AltModifier, "\x1bx"});
        // Contributes nothing to the expected bytes. If it did send something, every byte after it
        // would be shifted and the comparison would fail.
        cases.push_back({Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, ""});
        cases.push_back({Qt::Key_Up, Qt::NoModifier, cursorKeys ? "\x1bOA" : "\x1b[A"});
        cases.push_back({Qt::Key_Left, Qt::NoModifier, cursorKeys ? "\x1bOD" : "\x1b[D"});
        cases.push_back({Qt::Key_Tab, Qt::NoModifier, "\t"});
        cases.push_back({Qt::Key_Backspace, Qt::NoModifier, "\x7f"});
        cases.push_back({Qt::Key_Return, Qt::NoModifier, "\r"});
        QByteArray expected;
        // Joined in the order in which the keys are pressed below. The cases give 39 bytes and the
        // composed text adds 6 in UTF-8, so the reader waits for 45.
        for (const KeyCase& c : cases) expected += c.bytes;
        const QByteArray composed = QStringLiteral("日本").toUtf8();
        expected += composed;

        ShownSurface shown(
            hexReader(std::size_t(expected.size()), cursorKeys ? QStringLiteral("\\033[?1h") : QString()));
        // A menu command on a plain Ctrl key: the terminal takes the key first.
        QAction menuCommand(&shown.window);
        // Ctrl+W is also among the cases, as byte 23. Were the shortcut to win, that byte would be
        // missing and menuRuns would no longer be 0.
        menuCommand.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        shown.window.addAction(&menuCommand);
        int menuRuns = 0;
        QObject::connect(&menuCommand, &QAction::triggered, [&] { ++menuRuns; });
        ASSERT_TRUE(shown.programStarted());
        ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
        for (const KeyCase& c : cases) QTest::keyClick(shown.view.get(), c.key, c.modifiers);
        // An input method composes; the Return that commits sends only the text.
        QInputMethodEvent preedit(QStringLiteral("にほん"), {});
        QApplication::sendEvent(shown.view.get(), &preedit);
        // Pressed while the composition is still open. A carriage return sent here would stand
        // before the composed text and break the expected sequence.
        QTest::keyClick(shown.view.get(), Qt::Key_Return);
        // An event with an empty preedit and a commit string ends the composition and delivers the
        // final text.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(shown.view.get(), &commit);

        ASSERT_TRUE(shown.screenHas(QStringLiteral("DONE"))) << shown.screen().toStdString();
        // The hex text is longer than a row and wraps, so the line breaks are taken out before
        // searching.
        EXPECT_TRUE(shown.screen().remove(QLatin1Char('\n')).contains(hex(expected)))
            << shown.screen().toStdString() << "\n"
            << hex(expected).toStdString();
        EXPECT_EQ(menuRuns, 0);
    }
}

// The point in the middle of a cell, wherever the balanced padding put the grid.
QPoint cellPoint(const TerminalSurfaceView& view, int col, int row) {
    // The cell size must be known already: with a width of 0 every column would land on x 14. That
    // is why tests wait for a positive width before they use the mouse.
    const QSizeF cell = view.cellSize();
    // The offsets 14 and 8 are the padding before the grid. With a cell of 8 by 16, column 4 in
    // row 0 gives x = 14 + 36 = 50 and y = 8 + 8 = 16.
    return QPoint(int(14 + (col + 0.5) * cell.width()), int(8 + (row + 0.5) * cell.height()));
}

// The trap turns an interrupt into visible text, and with the terminal's echo off a typed word can
// appear only because cat printed it back.
TEST(TerminalSurfaceView, ASelectionIsCopiedAndCtrlCInterruptsWithoutOne) {
    ShownSurface shown(
        QStringLiteral("trap 'printf INTERRUPTED; sleep 30' INT; stty -echo; printf 'hello world\\n'; cat"));
    TerminalSurfaceView& view = *shown.view;
    int copies = 0;
    QObject::connect(&view, &TerminalSurfaceView::onCopy, [&] { ++copies; });
    ASSERT_TRUE(shown.screenHas(QStringLiteral("hello world")));
    ASSERT_TRUE(waitUntil([&] { return view.cellSize().width() > 0; }));
    QGuiApplication::clipboard()->clear();

    // Copy on select: the dragged selection reaches the clipboard as the button goes up.
    QTest::mousePress(&view, Qt::LeftButton, {}, cellPoint(view, 0, 0));
    // The drag passes through column 2 and ends in column 4, so it covers columns 0 to 4, the five
    // letters of "hello".
    QTest::mouseMove(&view, cellPoint(view, 2, 0));
    QTest::mouseMove(&view, cellPoint(view, 4, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellPoint(view, 4, 0));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("hello"); }));
    EXPECT_EQ(copies, 1);

    // Ctrl+C copies the selection and sends nothing; the copy clears it, so the next one interrupts.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("hello"); }));
    // cat got no ^C: it still prints back a line after it.
    QTest::keyClicks(&view, QStringLiteral("alive"));
    // cat reads whole lines here, so the word comes back only after Return.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(shown.screenHas(QStringLiteral("alive")));
    EXPECT_FALSE(shown.screen().contains(QStringLiteral("INTERRUPTED")));
    // The same key as before, now without a selection, so it goes to the program as an interrupt.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(shown.screenHas(QStringLiteral("INTERRUPTED")));
}

TEST(TerminalSurfaceView, WithoutCopyOnSelectADragLeavesTheClipboard) {
    Platform::UserDefaults::standard().setValue(TerminalSelection::copiesOnSelectKey, false);
    // The runtime picks up the changed setting some time after it is stored, so the surface is
    // created only once it has.
    ASSERT_TRUE(waitUntil([] { return !TerminalRuntime::copiesOnSelect(); }));
    ShownSurface shown(QStringLiteral("printf 'hello world'; sleep 30"));
    TerminalSurfaceView& view = *shown.view;
    ASSERT_TRUE(shown.screenHas(QStringLiteral("hello world")));
    ASSERT_TRUE(waitUntil([&] { return view.cellSize().width() > 0; }));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mousePress(&view, Qt::LeftButton, {}, cellPoint(view, 0, 0));
    QTest::mouseMove(&view, cellPoint(view, 4, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellPoint(view, 4, 0));
    // Gives a clipboard write that is still queued the chance to happen before the check that
    // there was none.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Shows that the drag did select the text, so the unchanged clipboard above is not due to a
    // drag that missed.
    view.copy();
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("hello"); }));
    // Removing the key brings back the default, which is to copy on select, and the wait makes
    // sure the next test starts with it.
    Platform::UserDefaults::standard().remove(TerminalSelection::copiesOnSelectKey);
    EXPECT_TRUE(waitUntil([] { return TerminalRuntime::copiesOnSelect(); }));
}

// As on the desktop's terminals: a selection becomes the PRIMARY selection, whether or not
// Copy on Select also puts it on the clipboard, and a middle click pastes it.
TEST(TerminalSurfaceView, ASelectionIsThePrimarySelectionAndAMiddleClickPastesIt) {
    QClipboard& clipboard = *QGuiApplication::clipboard();
    if (!clipboard.supportsSelection()) GTEST_SKIP() << "this platform has no selection clipboard";
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copy on select" : "without copy on select");
        Platform::UserDefaults::standard().setValue(TerminalSelection::copiesOnSelectKey, copies);
        ASSERT_TRUE(waitUntil([&] { return TerminalRuntime::copiesOnSelect() == copies; }));
        ShownSurface shown(QStringLiteral("printf 'hello world\\n'; cat"));
        TerminalSurfaceView& view = *shown.view;
        ASSERT_TRUE(shown.screenHas(QStringLiteral("hello world")));
        ASSERT_TRUE(waitUntil([&] { return view.cellSize().width() > 0; }));
        // Both clipboards start with the same known text, so a change in either one is visible by
        // itself.
        clipboard.setText(QStringLiteral("before"));
        clipboard.setText(QStringLiteral("before"), QClipboard::Selection);
        // In "hello world" the columns 6 to 10 are "world"; column 5 is the blank.
        QTest::mousePress(&view, Qt::LeftButton, {}, cellPoint(view, 6, 0));
        QTest::mouseMove(&view, cellPoint(view, 10, 0));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, cellPoint(view, 10, 0));
        EXPECT_TRUE(waitUntil([&] { return clipboard.text(QClipboard::Selection) == QStringLiteral("world"); }));
        // Read once, without a wait: by the time the PRIMARY selection has changed, the clipboard
        // must have its final content too.
        EXPECT_EQ(clipboard.text(), copies ? QStringLiteral("world") : QStringLiteral("before"));
        // Pastes into the row below the greeting, where the cursor stands. The terminal's own echo
        // shows the word, so no Return is needed.
        QTest::mouseClick(&view, Qt::MiddleButton, {}, cellPoint(view, 0, 1));
        EXPECT_TRUE(shown.screenHas(QStringLiteral("hello world\nworld"))) << shown.screen().toStdString();
    }
    Platform::UserDefaults::standard().remove(TerminalSelection::copiesOnSelectKey);
    EXPECT_TRUE(waitUntil([] { return TerminalRuntime::copiesOnSelect(); }));
}

// A program's write names its selection: "p" the PRIMARY selection, "c" the clipboard.
TEST(TerminalSurfaceView, AProgramsWriteReachesTheSelectionItNames) {
    QClipboard& clipboard = *QGuiApplication::clipboard();
    if (!clipboard.supportsSelection()) GTEST_SKIP() << "this platform has no selection clipboard";
    clipboard.setText(QStringLiteral("before"));
    clipboard.setText(QStringLiteral("before"), QClipboard::Selection);
    // "to primary", then "to clipboard"
    ShownSurface shown(
        QStringLiteral("printf '\\033]52;p;dG8gcHJpbWFyeQ==\\007\\033]52;c;dG8gY2xpcGJvYXJk\\007'; sleep 30"));
    // Waits for both at once, since the two writes arrive one after the other. On failure the
    // clipboard's text is printed first, then the selection's.
    EXPECT_TRUE(waitUntil([&] {
        return clipboard.text(QClipboard::Selection) == QStringLiteral("to primary") &&
               clipboard.text() == QStringLiteral("to clipboard");
    })) << clipboard.text().toStdString()
        << " / " << clipboard.text(QClipboard::Selection).toStdString();
}

TEST(TerminalSurfaceView, PathsAndAddressesPrintedAsPlainTextOpenWithCtrlClick) {
    ShownSurface shown(QStringLiteral("printf 'see src/main.c:12 or https://example.com/docs now'; sleep 30"));
    TerminalSurfaceView& view = *shown.view;
    std::vector<QString> opened;
    QObject::connect(&view, &TerminalSurfaceView::onOpenLink, [&](const QString& link) { opened.push_back(link); });
    ASSERT_TRUE(shown.screenHas(QStringLiteral("docs now")));
    ASSERT_TRUE(waitUntil([&] { return view.cellSize().width() > 0; }));
    // Columns counted from 0: the path covers 4 to 16 and the address 21 to 44, so 6 and 26 both
    // fall inside their link and not on its first character.
    const struct {
        int column;
        QString link;
    } cases[] = {{6, QStringLiteral("src/main.c:12")}, {26, QStringLiteral("https://example.com/docs")}};
    for (const auto& c : cases) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, cellPoint(view, c.column, 0));
        EXPECT_TRUE(waitUntil([&] { return !opened.empty(); })) << c.link.toStdString();
        EXPECT_EQ(opened, std::vector<QString>{c.link});
        opened.clear();
    }
    // Column 1 is in the word "see", and the next click hits the path without Ctrl. The third
    // click does open a link and serves as a marker: when its signal arrives, the two before it
    // have been handled, so a single entry proves they opened nothing.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, cellPoint(view, 1, 0));
    QTest::mouseClick(&view, Qt::LeftButton, {}, cellPoint(view, 6, 0));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, cellPoint(view, 26, 0));
    EXPECT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://example.com/docs")})
        << "a word that is no link, and a click without Ctrl, open nothing";
}

TEST(TerminalSurfaceView, DroppedFilesAreTypedAsShellPathsOrHandedToTheRemoteHandler) {
    ShownSurface shown(QStringLiteral("cat"));
    ASSERT_TRUE(shown.programStarted());
    // Sends the enter event first, as a real drag does, and returns true only if the view accepted
    // both events. The data is only borrowed, so it must outlive the call.
    auto drop = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shown.view.get(), &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shown.view.get(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b")), QUrl::fromLocalFile(QStringLiteral("/tmp/c d"))});
    EXPECT_TRUE(drop(files));
    // The bar makes the blank after the last path visible, which could not be told from an empty
    // cell at the end of the row.
    QTest::keyClicks(shown.view.get(), QStringLiteral("|"));
    EXPECT_TRUE(shown.screenHas(QStringLiteral("/tmp/a\\ b /tmp/c\\ d |"))) << shown.screen().toStdString();

    QList<QUrl> handed;
    // With a handler set, dropped files go to it as URLs and are no longer typed.
    shown.view->onFileDrop = [&](const QList<QUrl>& urls) { handed = urls; };
    EXPECT_TRUE(drop(files));
    EXPECT_EQ(handed, files.urls());
    QMimeData text;
    text.setText(QStringLiteral("plain words"));
    // The handler is still set, but it is for files only: plain text is typed into the terminal as
    // before.
    EXPECT_TRUE(drop(text));
    EXPECT_TRUE(shown.screenHas(QStringLiteral("plain words")));
    // Data with neither files nor text must be refused.
    QMimeData nothing;
    EXPECT_FALSE(drop(nothing));
}

// The program waits in read until the test presses Return, then asks for focus reports and prints
// the next 6 bytes as hex. That is room for exactly one report of 3 bytes each way, so a doubled
// focus-out would push the focus-in out of the result.
TEST(TerminalSurfaceView, FocusFollowsTheWindowOnceEachWay) {
    // Focus reports start once the window has the focus already.
    ShownSurface shown(
        QStringLiteral("read go; stty raw -echo; printf '\\033[?1004hREADY'; head -c 6 | od -An -v -tx1 | "
                       "tr -d ' \\n'; printf '\\r\\nDONE'; sleep 30"));
    // Connected after the window is first shown, so the list holds only the hide and the show that
    // this test causes.
    std::vector<bool> visibility;
    QObject::connect(shown.view.get(), &TerminalSurfaceView::onVisibilityChange,
                     [&](bool visible) { visibility.push_back(visible); });
    ASSERT_TRUE(waitUntil([&] { return shown.view->hasFocus(); }));
    QTest::keyClick(shown.view.get(), Qt::Key_Return);
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    shown.window.hide();
    EXPECT_FALSE(shown.view->isInWindow());
    shown.window.show();
    // The view asked for the focus in its window; the window has to be the active one.
    QApplication::setActiveWindow(&shown.window);
    EXPECT_TRUE(waitUntil([&] { return shown.view->hasFocus(); }));
    ASSERT_TRUE(shown.screenHas(QStringLiteral("DONE"))) << shown.screen().toStdString();
    EXPECT_TRUE(shown.screen().contains(hex("\x1b[O\x1b[I"))) << shown.screen().toStdString();
    // Exactly one change each way; a repeated signal would make the list longer.
    EXPECT_EQ(visibility, (std::vector<bool>{false, true}));
}

TEST(TerminalSurfaceView, PlainKeysAreReportedByName) {
    ShownSurface shown(QStringLiteral("sleep 30"));
    QStringList names;
    QObject::connect(shown.view.get(), &TerminalSurfaceView::onKeyPress, [&](const QString& name) { names << name; });
    // The event is built from all its parts, including the repeat flag, and the name is what must
    // be reported, with std::nullopt for a key that must not be.
    struct NameCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool repeat;
        std::optional<QString> name;
    };
    // Return, Escape, Space, letters and digits are reported as their text, and Shift or the
    // keypad does not stop that. Alt, an automatic repeat, an accented letter and a punctuation
    // key each lead to no report.
    const std::vector<NameCase> cases = {
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), false, QStringLiteral("\r")},
        {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), false, QStringLiteral("\r")},
        {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), false, QStringLiteral("\x1b")},
        {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false, QStringLiteral(" ")},
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false, QStringLiteral("a")},
        {Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), false, QStringLiteral("7")},
        {Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), false, QStringLiteral("A")},
        {Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), false, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true, std::nullopt},
        {Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"), false, std::nullopt},
        {Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"), false, std::nullopt},
    };
    for (const NameCase& c : cases) {
        names.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text, c.repeat);
        QApplication::sendEvent(shown.view.get(), &press);
        // Joining the names also catches a key reported twice: "a" and "a" would become "aa" and
        // not match.
        EXPECT_EQ(names.isEmpty() ? std::nullopt : std::optional(names.join(QString())), c.name)
            << c.text.toStdString();
    }
}

// A square image as another program offers it: PNG bytes.
void setClipboardImage(int side) {
    // Not deleted here, because the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngBytes(QSize(side, side), Qt::red, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(data);
}

// An owner whose agent runs in the foreground while the test says so.
struct ForegroundAgent : TerminalSurfaceView::Source {
    // Read anew at each query, so a test can change the answer while the surface is running.
    bool runs = true;
    bool isAgentInForeground() const override { return runs; }
};

TEST(TerminalSurfaceView, CtrlVHandsAPastedImageToAnAgentOnARemoteMachine) {
    // Declared before the surface that refers to it, so it is destroyed after it.
    ForegroundAgent agent;
    ShownSurface shown(hexReader(1), {}, agent);
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    setClipboardImage(4);
    QList<QUrl> handed;
    shown.view->onFileDrop = [&](const QList<QUrl>& files) { handed += files; };
    // A press, an automatic repeat and a release stand for a key held down, and must hand over the
    // image once, not once for each press event.
    QTest::keyPress(shown.view.get(), Qt::Key_V, Qt::ControlModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"), true);
    QApplication::sendEvent(shown.view.get(), &repeat);
    QTest::keyRelease(shown.view.get(), Qt::Key_V, Qt::ControlModifier);
    // Checked with ASSERT because front() below needs an element. No wait is needed, since the
    // events are delivered before the calls return.
    ASSERT_EQ(handed.size(), 1);
    EXPECT_TRUE(handed.front().toLocalFile().endsWith(QStringLiteral(".png")));
    // Loads the handed file again: its size of 4 by 4 shows that it holds the image from the
    // clipboard and still exists after the handover.
    EXPECT_TRUE(QImage(handed.front().toLocalFile()).size() == QSize(4, 4));
    // Without an agent in the foreground the key is the program's.
    agent.runs = false;
    QTest::keyClick(shown.view.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(shown.screenHas(QStringLiteral("DONE")));
    // V is the 22nd letter, so Ctrl+V is byte 22, hex 16. The line end after it ties the match to
    // the end of a printed line.
    EXPECT_TRUE(shown.screen().contains(QStringLiteral("16\n")) || shown.screen().contains(QStringLiteral("16\r")))
        << shown.screen().toStdString();
    // The image is still on the clipboard, yet the second press has handed over nothing more.
    EXPECT_EQ(handed.size(), 1);
}

TEST(TerminalSurfaceView, PastingFilesOrAnImageTypesTheirPaths) {
    ShownSurface shown(QStringLiteral("cat"));
    ASSERT_TRUE(shown.programStarted());
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c"))});
    QGuiApplication::clipboard()->setMimeData(files);
    // No onFileDrop handler is set here, so the paths are typed into the terminal, with the blank
    // in "b c" escaped by a backslash.
    shown.view->paste();
    QTest::keyClicks(shown.view.get(), QStringLiteral("|"));
    EXPECT_TRUE(shown.screenHas(QStringLiteral("/tmp/a /tmp/b\\ c |"))) << shown.screen().toStdString();
    setClipboardImage(2);
    shown.view->paste();
    QTest::keyClicks(shown.view.get(), QStringLiteral("|"));
    // The picture's path is long enough to wrap at the terminal's width, and a wrap drops the space at the edge.
    const auto unwrapped = [&] { return shown.screen().remove(u'\n'); };
    // The blank before the bar is optional, so the pattern matches whether or not the wrap fell on
    // it.
    static const QRegularExpression pathThenBar(QStringLiteral(R"(\.png ?\|)"));
    EXPECT_TRUE(terminal_test::waitUntil([&] { return unwrapped().contains(pathThenBar); }))
        << shown.screen().toStdString();
    // An image has no path of its own, so it is first written to a file in a folder with this
    // name, and that file's path is what gets typed.
    EXPECT_TRUE(unwrapped().contains(QStringLiteral("/tolva-paste/")));
}

}  // namespace
