/*
 * Drives a chat input field through simulated keys, input method events, clipboard contents and a
 * hand-moved clock, then checks its text, caret, size, focus and the callbacks it made. Most tests
 * build a Composer, which shows the field in a small window and records what its callbacks
 * receive. A key goes first to the host's hook if there is one, and the field acts on it only when
 * the hook answers false. The style and the executor are shared by the tests in this file, so the
 * caret blinks only when a test advances that executor.
 */
#include "TolvaUI/tests/ComposerShots.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TolvaUI/Composer/ChatInputField.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Fields take the style and the executor as constructor arguments. Both live at namespace scope,
// so they outlast each field built in a test.
InterfaceStyle style;
Platform::FakeMainExecutor executor;

// A field in a shown window, with what its actions were asked.
struct Composer {
    // Owns the field as its child widget, so the field goes away with the window and is not
    // deleted by hand.
    QWidget window;
    ChatInputField* field;
    int submits = 0;
    int escapes = 0;
    // Keys the hook was asked about, in order, whether it then took them or not.
    std::vector<ChatInputKey> offered;
    // One entry for each paste that became attachments. An entry can hold several attachments.
    std::vector<std::vector<ChatAttachment>> pastes;
    // None: the host takes no keys at all.
    std::optional<bool> consumes;

    // The parameter hides the member of the same name, but actions() reads the member. That works
    // because the initialiser list has set it before the body runs.
    explicit Composer(std::optional<bool> consumes = std::nullopt, int minLines = 1) : consumes(consumes) {
        field = new ChatInputField(actions(), 0, minLines, style, executor, &window);
        field->setPlaceholder("Ask anything");
        window.resize(400, 300);
        // The height is asked for the same 400 width the field is given, so it starts at its
        // natural height for minLines.
        field->setGeometry(0, 0, 400, field->heightForWidth(400));
        window.show();
        // Lets the events of showing the window run before a test sends its first key.
        QCoreApplication::processEvents();
    }
    // The callbacks capture this, so a Composer must stay where it was built while its field
    // lives.
    ChatInputField::Actions actions() {
        ChatInputField::Actions made{[this] { ++submits; },
                                     [this] { ++escapes; },
                                     [this](std::vector<ChatAttachment> attachments) { pastes.push_back(attachments); },
                                     {}};
        // Without a value the key hook stays empty, which is a different case from a hook that
        // answers false: offered then stays empty too.
        if (consumes)
            made.onKey = [this](ChatInputKey key) {
                // Recorded before the answer is given, so a refused key is still seen in offered.
                offered.push_back(key);
                return *consumes;
            };
        return made;
    }
    // Types the text into the field as the user would.
    void type(const QString& text) { QTest::keyClicks(field, text); }
};

// Each row presses one key after "ab". In "Return offered first" the hook records enter and
// answers false, so the field submits once; with true the submit count stays 0. Return with Shift
// or Alt breaks the line and Ctrl+Return sends, and neither reaches the hook even when it would
// take everything.
TEST(ChatInputField, KeyTable) {
    using K = ChatInputKey;
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Becomes the hook's fixed answer; nullopt means no hook at all.
        std::optional<bool> consumes;
        QString text;  // after the key, starting from "ab" with the caret at its end
        int submits;
        int escapes;
        std::vector<ChatInputKey> offered;
    } cases[] = {
        {"Return sends", Qt::Key_Return, {}, std::nullopt, "ab", 1, 0, {}},
        {"Return offered first", Qt::Key_Return, {}, false, "ab", 1, 0, {K::enter}},
        {"Return taken by the host", Qt::Key_Return, {}, true, "ab", 0, 0, {K::enter}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, "ab", 1, 0, {K::enter}},
        {"Shift+Return breaks", Qt::Key_Return, Qt::ShiftModifier, true, "ab\n", 0, 0, {}},
        {"Alt+Return breaks", Qt::Key_Return, Qt::AltModifier, true, "ab\n", 0, 0, {}},
        {"Ctrl+Shift+Return breaks", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true, "ab\n", 0, 0, {}},
        {"Ctrl+Return always sends", Qt::Key_Return, Qt::ControlModifier, true, "ab", 1, 0, {}},
        {"Ctrl+Enter always sends", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true, "ab", 1, 0, {}},
        {"Escape", Qt::Key_Escape, {}, std::nullopt, "ab", 0, 1, {}},
        {"Escape offered first", Qt::Key_Escape, {}, false, "ab", 0, 1, {K::escape}},
        {"Escape taken", Qt::Key_Escape, {}, true, "ab", 0, 0, {K::escape}},
        {"Tab moves the focus, no tab goes in", Qt::Key_Tab, {}, false, "ab", 0, 0, {K::tab}},
        {"Tab taken", Qt::Key_Tab, {}, true, "ab", 0, 0, {K::tab}},
        {"Down taken", Qt::Key_Down, {}, true, "ab", 0, 0, {K::down}},
        {"Shift+Up is a selection, not offered", Qt::Key_Up, Qt::ShiftModifier, true, "ab", 0, 0, {}},
    };
    for (const auto& c : cases) {
        // A new composer for each row, so counts and text left by one key cannot leak into the
        // next.
        Composer composer(c.consumes);
        composer.type("ab");
        QTest::keyClick(composer.field, c.key, c.modifiers);
        EXPECT_EQ(composer.field->toPlainText(), c.text) << c.what;
        EXPECT_EQ(composer.submits, c.submits) << c.what;
        EXPECT_EQ(composer.escapes, c.escapes) << c.what;
        EXPECT_EQ(composer.offered, c.offered) << c.what;
    }
}

// After two lines the caret is in block 1. Up moves it to block 0 when the hook answers false and
// leaves it in block 1 when the hook answers true. The key is offered in both cases.
TEST(ChatInputField, ArrowsMoveTheCaretUnlessTheHostTakesThem) {
    for (const bool consumes : {false, true}) {
        Composer composer(consumes);
        composer.type("first");
        // Makes the second line without adding to offered, since a Return with Shift is not
        // offered. The list therefore holds just the Up that follows.
        QTest::keyClick(composer.field, Qt::Key_Return, Qt::ShiftModifier);
        composer.type("second");
        QTest::keyClick(composer.field, Qt::Key_Up);
        EXPECT_EQ(composer.field->textCursor().blockNumber(), consumes ? 1 : 0) << consumes;
        EXPECT_EQ(composer.offered, std::vector{ChatInputKey::up});
    }
}

// The composer's completion list: while it is open the host moves its selection with Up and
// Down and accepts with Tab or Return; once closed, Return sends.
TEST(ChatInputField, WithTheListOpenUpDownTabAndReturnGoToTheHost) {
    QWidget window;
    const QStringList suggestions = {"/compact", "/clear", "/config"};
    bool open = false;
    int selected = 0;
    int submits = 0;
    // Declared before it is built because the key hook captures it by reference and writes into
    // it. The hook runs only on a key press, when the pointer is already set.
    ChatInputField* field = nullptr;
    field = new ChatInputField({[&] { ++submits; },
                                {},
                                {},
                                [&](ChatInputKey key) {
                                    // A closed list refuses each key, so the field's own handling
                                    // applies.
                                    if (!open) return false;
                                    switch (key) {
                                    // Clamped to 0 to 2, the valid indexes of the three
                                    // suggestions, so the selection stops at the ends and does not
                                    // wrap round.
                                    case ChatInputKey::up: selected = std::max(0, selected - 1); return true;
                                    case ChatInputKey::down: selected = std::min(2, selected + 1); return true;
                                    case ChatInputKey::tab:
                                    case ChatInputKey::enter:
                                        // Has to be closed here: the setText below does not emit
                                        // draftEdited, so the handler that normally updates open
                                        // will not run.
                                        open = false;
                                        field->setText(suggestions[selected] + " ");
                                        return true;
                                    case ChatInputKey::escape: return false;
                                    }
                                    return false;
                                }},
                               0, 1, style, executor, &window);
    QString draft;
    QObject::connect(field, &ChatInputField::draftEdited, [&](const QString& text) {
        draft = text;
        // Open only while the draft is exactly "/c". After the "/" alone it is still closed, and
        // the "c" opens it.
        open = text == "/c";
    });
    window.show();
    QTest::keyClicks(field, "/c");
    ASSERT_TRUE(open);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Up);
    // Down, Down, Up goes 0, 1, 2, 1, which leaves "/clear" selected.
    EXPECT_EQ(selected, 1);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->toPlainText(), "/clear ");
    // "/clear " has seven characters, so the caret sits after the added space, ready for an
    // argument.
    EXPECT_EQ(field->textCursor().position(), 7);
    EXPECT_EQ(submits, 0);
    // The list closed when Tab was accepted, so the hook now answers false and Return submits.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(draft, "/c") << "the host's own text is not echoed back to it";
}

// The shown line count is the text's own count, raised to minLines and capped at eight. Empty text
// still counts as one line, as the row with 0 lines and a minimum of 1 shows.
TEST(ChatInputField, GrowsToEightLinesThenScrolls) {
    const struct {
        int lines;
        int minLines;
        int shownLines;
        // Set only above eight lines, because at exactly eight everything still fits.
        bool scroller;
    } cases[] = {
        {0, 2, 2, false}, {0, 1, 1, false}, {1, 3, 3, false},
        {5, 2, 5, false}, {8, 1, 8, false},  // exactly eight lines: no scroller yet
        {9, 1, 8, true},  {12, 2, 8, true},
    };
    for (const auto& c : cases) {
        Composer composer(std::nullopt, c.minLines);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i) lines << QString("line %1").arg(i + 1);
        composer.field->setText(lines.join('\n'));
        // The line height can be fractional, so the sum is rounded up once at the end and not line
        // by line. With a height of 16.5 and three lines, 8 + 49.5 = 57.5 gives 58.
        const int expected = int(std::ceil(8 + c.shownLines * composer.field->lineHeight()));
        EXPECT_EQ(composer.field->heightForWidth(400), expected) << c.lines << " lines";
        EXPECT_EQ(composer.field->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scroller)
            << c.lines << " lines";
    }
}

// heightForWidth must lay the text out for the width it is asked about, not for the field's
// current one. This field is never shown and has no parent, so no layout has given it a width.
TEST(ChatInputField, MeasuresOtherWidthsApartAndIs300WideBeforeItHasAWidth) {
    ChatInputField field({}, 0, 1, style, executor);
    EXPECT_EQ(field.sizeHint().width(), 300);
    // One word with no break opportunity, so it fits a narrow width only by wrapping inside the
    // word.
    field.setText(QString(200, 'x'));
    const qreal line = field.lineHeight();
    // Narrower wraps to more lines, wider to fewer.
    EXPECT_GT(field.heightForWidth(150), field.heightForWidth(600));
    // At this width all 200 characters fit on one line, so the height is that of a single line.
    EXPECT_EQ(field.heightForWidth(100000), int(std::ceil(8 + line)));
}

// Pixels of the placeholder's end, past where a short composition draws.
bool showsPlaceholderTail(ChatInputField& field) {
    // Renders the field itself, so the check sees what is painted and not just what the state
    // says.
    const QImage image = field.grab().toImage();
    // Columns from 40 on lie past a short composition, and the four rows at the top and bottom are
    // skipped. A pixel counts as text when it is not fully transparent and differs from the corner
    // pixel, which stands for the background.
    for (int x = 40; x < 100; ++x)
        for (int y = 4; y < image.height() - 4; ++y)
            if (image.pixelColor(x, y).alpha() > 0 && image.pixelColor(x, y) != image.pixelColor(0, 0)) return true;
    return false;
}

// Preedit text is not part of the document: the draft stays empty and no edit is reported until
// the commit. The placeholder must hide all the same, or the two would be drawn over each other.
TEST(ChatInputField, ACompositionKeepsTheDraftAndHidesThePlaceholder) {
    Composer composer;
    // A marker no real edit would produce, so a signal sent during the composition would show.
    QString edited = "untouched";
    QObject::connect(composer.field, &ChatInputField::draftEdited, [&](const QString& text) { edited = text; });
    EXPECT_TRUE(showsPlaceholderTail(*composer.field));
    QInputMethodEvent composing(QString::fromUtf8("にほ"), {});
    QCoreApplication::sendEvent(composer.field, &composing);
    EXPECT_TRUE(composer.field->hasMarkedText());
    EXPECT_FALSE(showsPlaceholderTail(*composer.field));
    EXPECT_EQ(edited, "untouched");
    composer.field->setText("from the host");  // not while composing
    EXPECT_EQ(composer.field->toPlainText(), "");
    // An event with a commit string and no preedit text ends the composition and inserts the
    // string as a normal edit.
    QInputMethodEvent committing;
    committing.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(composer.field, &committing);
    EXPECT_FALSE(composer.field->hasMarkedText());
    EXPECT_EQ(edited, QString::fromUtf8("日本"));
    // One Backspace for each of the two committed characters, which brings the draft back to
    // empty.
    QTest::keyClick(composer.field, Qt::Key_Backspace);
    QTest::keyClick(composer.field, Qt::Key_Backspace);
    EXPECT_EQ(edited, "");
    EXPECT_TRUE(showsPlaceholderTail(*composer.field)) << "deleting the last character shows it again";
}

TEST(ChatInputField, TheHostsTextMovesTheCaretOnlyWhenItIsNew) {
    Composer composer;
    composer.type("hello world");
    // Puts the caret away from the end, so a setText that resets it would be noticed.
    composer.field->moveCursor(QTextCursor::Start);
    composer.field->setText("hello world");  // the text just typed, written back
    EXPECT_EQ(composer.field->textCursor().position(), 0);
    composer.field->setText("");  // cleared after a send
    EXPECT_EQ(composer.field->toPlainText(), "");
    composer.field->setText("next");
    // New text places the caret at its end, after the four characters of "next".
    EXPECT_EQ(composer.field->textCursor().position(), 4);
}

// With a paste action, files and picture data go to the callback and the text stays untouched,
// while plain text is still inserted.
TEST(ChatInputField, PastedFilesAndPicturesBecomeAttachmentsNotText) {
    QTemporaryDir folder;
    QFile file(folder.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("some notes");
    file.close();
    QClipboard& clipboard = *QApplication::clipboard();
    const auto copy = [&](auto fill) {
        // The clipboard takes ownership of the object in setMimeData, so it is made with new and
        // not deleted here.
        auto* data = new QMimeData;
        fill(*data);
        clipboard.setMimeData(data);
    };

    Composer composer;
    // Offers a file both as a URL and as text. The URL has to win, or the path would land in the
    // field.
    copy([&](QMimeData& data) {
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        data.setText(file.fileName());
    });
    EXPECT_TRUE(composer.field->canPaste());
    composer.field->paste();
    ASSERT_EQ(composer.pastes.size(), 1u);
    ASSERT_EQ(composer.pastes[0].size(), 1u);
    EXPECT_EQ(composer.pastes[0][0].name, "notes.txt");
    EXPECT_EQ(composer.pastes[0][0].data, "some notes");
    EXPECT_EQ(composer.field->toPlainText(), "");

    // What a screenshot tool puts on the clipboard.
    const QByteArray png = pngBytes(QSize(4, 4));
    copy([&](QMimeData& data) { data.setData("image/png", png); });
    EXPECT_TRUE(composer.field->canPaste()) << "a picture alone can be pasted";
    composer.field->paste();
    ASSERT_EQ(composer.pastes.size(), 2u);
    // Raw picture data has no file name, so one is made up. Only its start and its ending are
    // checked, not the part between.
    EXPECT_TRUE(composer.pastes[1][0].name.startsWith("paste-"));
    EXPECT_TRUE(composer.pastes[1][0].name.endsWith(".png"));
    EXPECT_EQ(composer.pastes[1][0].data, png);
    EXPECT_EQ(composer.field->toPlainText(), "");

    copy([&](QMimeData& data) { data.setText("plain words"); });
    composer.field->paste();
    EXPECT_EQ(composer.field->toPlainText(), "plain words");
    EXPECT_EQ(composer.pastes.size(), 2u);

    // Without a paste action everything pastes as text, and a picture alone does not paste.
    ChatInputField plain({}, 0, 1, style, executor);
    copy([&](QMimeData& data) {
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        data.setText("the path");
    });
    plain.paste();
    EXPECT_EQ(plain.toPlainText(), "the path");
    copy([&](QMimeData& data) { data.setData("image/png", png); });
    EXPECT_FALSE(plain.canPaste());
}

// The request is a number the field compares with the last one it saw. A change asks for focus,
// and repeating the same number does nothing.
TEST(ChatInputField, TakesFocusOnAppearingAndOnEveryNewRequest) {
    QWidget window;
    auto* field = new ChatInputField({}, 7, 1, style, executor, &window);
    auto* other = new QPlainTextEdit(&window);
    other->move(0, 100);
    window.show();
    // Focus belongs to the active window, so the window is activated before hasFocus is checked.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());
    other->setFocus();
    field->setFocusRequest(7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->hasFocus()) << "an unchanged request asks nothing";
    // Going from 7 down to 3, up to 4 and back to 3 shows that any change counts, not just a
    // larger number or one never used before.
    for (const int request : {3, 4, 3}) {
        other->setFocus();
        field->setFocusRequest(request);
        QCoreApplication::processEvents();
        EXPECT_TRUE(field->hasFocus()) << request;
    }
}

TEST(ChatInputField, TheCaretIsTheAccentAndBlinksWhileFocused) {
    Composer composer;
    QApplication::setActiveWindow(&composer.window);
    composer.field->setFocus();
    composer.type("ab");
    // Samples the left edge of the caret at half its height. cursorRect is in viewport
    // coordinates, so the viewport is grabbed and not the whole field.
    const auto caretPixel = [&] {
        const QRect caret = composer.field->cursorRect();
        return composer.field->viewport()->grab().toImage().pixelColor(caret.left(), caret.center().y());
    };
    EXPECT_EQ(caretPixel(), composer.field->caretColor());
    // The flash time covers one shown and one hidden phase, so half of it is exactly one switch.
    const auto half = std::chrono::milliseconds(QApplication::cursorFlashTime() / 2);
    executor.advance(half);
    EXPECT_NE(caretPixel(), composer.field->caretColor());
    executor.advance(half);
    EXPECT_EQ(caretPixel(), composer.field->caretColor());
    // Moves into the hidden phase again, so the typing that follows has something to bring back.
    executor.advance(half);
    composer.type("c");  // an edit shows it at once
    EXPECT_EQ(caretPixel(), composer.field->caretColor());
}

// The view takes Ctrl+Return whether or not anything is connected to its signal. If it let the key
// pass, the window's action with the same shortcut would fire too.
TEST(PlaceholderTextView, CtrlReturnIsTheViewsWithoutAHookAndBeforeTheWindowsShortcuts) {
    QWidget window;
    auto* view = new PlaceholderTextView(&window);
    auto* other = new QPlainTextEdit(&window);
    other->move(0, 100);
    int shortcuts = 0;
    auto* send = new QAction(&window);
    send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    window.addAction(send);
    QObject::connect(send, &QAction::triggered, [&] { ++shortcuts; });
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    view->insertPlainText("draft");
    // Nothing is connected yet, and the key must neither break the line nor reach the window's
    // action.
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "draft") << "consumed: no line break";
    EXPECT_EQ(shortcuts, 0);
    int sends = 0;
    QObject::connect(view, &PlaceholderTextView::onCommandReturn, [&] { ++sends; });
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    other->setFocus();  // another view's Ctrl+Return is not this one's
    QTest::keyClick(other, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    // With the focus in a plain text edit the same key does trigger the window's action, which
    // proves that the shortcut works and that the earlier zero came from the view.
    EXPECT_EQ(shortcuts, 1);
}

// Puts three states in one picture: empty with the placeholder, two lines, and twelve lines, which
// is past the eight-line limit and so has a scroll bar.
TEST(ChatInputField, Screenshot) {
    ComposerHost host;
    const auto add = [&](const QString& text) {
        auto* field = new ChatInputField({}, 0, 2, style, executor);
        field->setPlaceholder("Ask Claude to change something…");
        field->setMinimumWidth(360);
        field->setText(text);
        host.layout->addWidget(field);
    };
    add("");
    add("Rename the module\nand update its tests");
    host.layout->setDirection(QBoxLayout::TopToBottom);
    QStringList many;
    for (int i = 1; i <= 12; ++i) many << QString("line %1 of a long prompt").arg(i);
    add(many.join('\n'));
    host.show();
    host.snap("composer input fields");
}

}  // namespace
