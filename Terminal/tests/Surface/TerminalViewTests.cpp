/*
 * Puts a TerminalView over an in-process TerminalSession in a shown window and checks what the
 * view presents: the session's surface in its host, a placeholder, or notices laid over the
 * surface. The tests change the session or emit the surface's signals themselves, then read labels
 * and buttons back from the widget tree. Many checks follow the change with no turn of the event
 * loop, so the view has to update within the call; waitUntil is kept for focus and for a shell
 * that starts later. The pictures saved to the temporary folder are not checked.
 */
#include "Terminal/Surface/TerminalNotices.h"
#include "Terminal/Surface/TerminalSession.h"
#include "Terminal/Surface/TerminalView.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace terminal_test;

// isVisibleTo asks whether a label would show if the widget itself were shown, so labels hidden
// inside it are left out even when the widget is not on screen.
QStringList texts(const QWidget& widget) {
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty()) found << label->text();
    return found;
}

// A terminal running in process, shown by a TerminalView in a window.
struct ShownTerminal {
    // The folder lies under the real home, which is what lets the exited placeholder shorten it to
    // "~/projects"; the shell itself gets the temporary folder as HOME.
    ShownTerminal()
        : session(QUuid::createUuid(), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/projects")),
                  {{QStringLiteral("HOME"), home.path()}}, std::nullopt, nullptr, false) {
        window.resize(800, 480);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TerminalView(session, &window);
        layout->addWidget(view);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Declared before the session, whose environment takes its path, and so removed only after the
    // session is gone.
    QTemporaryDir home;
    TerminalSession session;
    // Declared after the session, so it is destroyed first and takes the view, its child, with it
    // while the session still lives.
    QWidget window;
    TerminalView* view = nullptr;
};

TEST(TerminalView, EachStateHasItsPlaceholder) {
    ShownTerminal shown;
    ASSERT_TRUE(shown.session.view());
    EXPECT_EQ(shown.view->placeholder(), nullptr);
    EXPECT_EQ(shown.view->host().surface(), shown.session.view());

    struct StateCase {
        TerminalSession::State state;
        QStringList texts;
    };
    // The exited state has to stay last: the button and Return checks after the loop use the
    // placeholder it leaves up.
    const std::vector<StateCase> cases = {
        {TerminalSession::State::unavailable,
         {QStringLiteral("Terminal Unavailable"),
          QStringLiteral("The terminal engine failed to start. Check the logs for details.")}},
        {TerminalSession::State::waitingForMachine, {QStringLiteral("Connecting to the machine…")}},
        {TerminalSession::State::exited, {QStringLiteral("Shell Exited"), QStringLiteral("~/projects")}},
    };
    for (const StateCase& c : cases) {
        shown.session.setState(c.state);
        // Read anew for each state, as a change of state may replace the widget.
        ASSERT_TRUE(shown.view->placeholder());
        EXPECT_EQ(texts(*shown.view->placeholder()), c.texts);
    }
    const auto buttons = shown.view->placeholder()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("Start New Shell"));
    const QImage exited = shown.window.grab().toImage();
    exited.save(QDir::temp().filePath(QStringLiteral("tolva-terminal-view-exited.png")));

    // Return starts a new shell, shown in place of the placeholder.
    TerminalSurfaceView* old = shown.session.view();
    // keyClick delivers to the widget it is given, focused or not, so this wait is what shows that
    // the view hands the keyboard to the placeholder.
    ASSERT_TRUE(waitUntil([&] { return shown.view->placeholder()->hasFocus(); }));
    QTest::keyClick(shown.view->placeholder(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown.session.state() == TerminalSession::State::running; }));
    EXPECT_EQ(shown.view->placeholder(), nullptr);
    EXPECT_EQ(shown.view->host().surface(), shown.session.view());
    // The old pointer is only compared, never followed, since its surface may be gone by now.
    EXPECT_NE(shown.session.view(), old);
}

TEST(TerminalView, NoticesOverTheSurface) {
    ShownTerminal shown;
    ASSERT_TRUE(shown.session.view());
    TerminalHost& host = shown.view->host();
    using Place = TerminalHost::Place;
    EXPECT_EQ(host.overlay(Place::top), nullptr);

    // A fresh copy shows "Copied"; a drop notice at the same time wins.
    emit shown.session.view()->onCopy();
    ASSERT_TRUE(host.overlay(Place::top));
    EXPECT_EQ(texts(*host.overlay(Place::top)), QStringList{QStringLiteral("Copied")});
    // With false the notice has no button; with true, as below, it gets one to dismiss it.
    shown.session.showDropNotice(QStringLiteral("Uploading 2 files…"), false);
    ASSERT_TRUE(host.overlay(Place::top));
    EXPECT_EQ(texts(*host.overlay(Place::top)), QStringList{QStringLiteral("Uploading 2 files…")});
    EXPECT_TRUE(host.overlay(Place::top)->findChildren<QAbstractButton*>().isEmpty());
    shown.session.showDropNotice(QStringLiteral("The upload failed."), true);
    // The button is clicked only near the end, so the phone and link notices set in between must
    // leave this overlay's widgets alive.
    const auto dismiss = host.overlay(Place::top)->findChildren<QAbstractButton*>();
    ASSERT_EQ(dismiss.size(), 1);
    EXPECT_EQ(dismiss.front()->toolTip(), QStringLiteral("Dismiss"));

    shown.session.setPhoneDriver(TerminalDaemonRecords::PhoneDriver{QStringLiteral("Ada's iPhone"), true});
    ASSERT_TRUE(host.overlay(Place::bottomRight));
    EXPECT_TRUE(host.overlay(Place::bottomRight)->findChildren<QPushButton*>().size() == 1);
    // 20 + 200 + 4 = 224 characters, meant to be too long for the 560 pixels allowed below.
    const QString link =
        QStringLiteral("https://example.org/") + QString(200, QLatin1Char('a')) + QStringLiteral("/end");
    emit shown.session.view()->onHoverLink(link);
    ASSERT_TRUE(host.overlay(Place::bottomLeft));
    EXPECT_LE(host.overlay(Place::bottomLeft)->width(), 560);
    // value(0) gives an empty string when there is no label, so the check below fails instead of
    // reading past the list.
    const QString shownLink = texts(*host.overlay(Place::bottomLeft)).value(0);
    // The link is shortened in the middle: its host and its last part stay readable around one
    // ellipsis character.
    EXPECT_TRUE(shownLink.startsWith(QStringLiteral("https://example.org/")) &&
                shownLink.endsWith(QStringLiteral("/end")) && shownLink.contains(QChar(0x2026)))
        << shownLink.toStdString();

    // The copy made at the start must still count as fresh after this wait, or "Copied" could not
    // come back at the end.
    QTest::qWait(200);
    const QImage image = shown.window.grab().toImage();
    image.save(QDir::temp().filePath(QStringLiteral("tolva-terminal-view-notices.png")));

    // Dismissing clears the notice; the copy is still fresh, so "Copied" comes back.
    dismiss.front()->click();
    EXPECT_FALSE(shown.session.dropNotice());
    ASSERT_TRUE(host.overlay(Place::top));
    EXPECT_EQ(texts(*host.overlay(Place::top)), QStringList{QStringLiteral("Copied")});
    // No link means the pointer has left it, and the overlay is removed, not just emptied.
    emit shown.session.view()->onHoverLink(std::nullopt);
    EXPECT_EQ(host.overlay(Place::bottomLeft), nullptr);
}

TEST(TerminalView, AReleasedTerminalComesBackOnceShown) {
    ShownTerminal shown;
    ASSERT_TRUE(shown.session.view());
    shown.session.releaseSurface();
    shown.session.setReleased(true);
    // The empty placeholder asks the session once to restore itself; in process it starts anew.
    ASSERT_TRUE(waitUntil([&] { return shown.session.view() != nullptr; }));
    // No key or click was sent: the view takes the placeholder down and hosts the new surface by
    // itself.
    EXPECT_EQ(shown.view->placeholder(), nullptr);
    EXPECT_EQ(shown.view->host().surface(), shown.session.view());
}

TEST(TerminalView, PhoneDriverTexts) {
    using Driver = TerminalDaemonRecords::PhoneDriver;
    const QString name = QStringLiteral("Ada's iPhone");
    // An empty name reads as "your iPhone"; the flag picks between the "while it's viewing" and
    // the "Still sized" wording.
    EXPECT_EQ(PhoneDriverNotice::text(Driver{QString(), false}),
              QStringLiteral("Sized for your iPhone while it's viewing this terminal"));
    EXPECT_EQ(PhoneDriverNotice::text(Driver{name, false}),
              QStringLiteral("Sized for Ada's iPhone while it's viewing this terminal"));
    EXPECT_EQ(PhoneDriverNotice::text(Driver{QString(), true}), QStringLiteral("Still sized for your iPhone"));
    EXPECT_EQ(PhoneDriverNotice::text(Driver{name, true}), QStringLiteral("Still sized for Ada's iPhone"));
}

TEST(TerminalView, AHostBorrowsTheSurfaceAndTheLastOneShowsIt) {
    ShownTerminal shown;
    TerminalSurfaceView* surface = shown.session.view();
    ASSERT_TRUE(surface);
    {
        // On the stack though it has a parent: it is destroyed at the end of the block, before the
        // window, and so leaves the window's children in time.
        TerminalHost other(&shown.window);
        other.resize(300, 200);
        other.attach(*surface);
        EXPECT_EQ(surface->parentWidget(), &other);
        // The surface takes the host's size within attach, although this host is never shown.
        EXPECT_EQ(surface->size(), QSize(300, 200));
        // Attaching the surface a host already holds must change nothing.
        other.attach(*surface);
        EXPECT_EQ(surface->parentWidget(), &other);
    }
    // The host went; the surface stays its session's.
    EXPECT_EQ(shown.session.view(), surface);
    // A QWidget deletes its children with itself, so the host must have let go of the surface
    // first; a null parent shows that it did.
    EXPECT_EQ(surface->parentWidget(), nullptr);
    // The view's own host does not take the surface back unasked; it has to be attached again.
    shown.view->host().attach(*surface);
    EXPECT_EQ(surface->parentWidget(), &shown.view->host());
}

}  // namespace
