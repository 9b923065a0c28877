// The composer area and its toolbar over a real conversation and a scripted connection, off
// screen on the fake clock.

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/tests/ScriptedChatConnection.h"
#include "TolvaCore/tests/ScriptedVoiceRecognizer.h"
#include "TolvaUI/Chat/ChatComposerArea.h"
#include "TolvaUI/Chat/ChatComposerToolbar.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaUI/Composer/ChatAttachmentPaste.h"
#include "TolvaUI/Composer/ChatInputField.h"
#include "TolvaUI/Composer/ChatModelMenu.h"
#include "TolvaUI/Composer/ChatSendButton.h"
#include "TolvaUI/Composer/ChatSuggestionList.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QBoxLayout>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A fixed id, so the conversation of each test belongs to the same session from run to run.
const QUuid session("{11111111-2222-3333-4444-555555555555}");

// The order of the members is part of the fixture. They are destroyed from the last to the first,
// so the window goes first and takes the composer with it while the conversation, the connection,
// the settings and the clock it was given still exist. The conversation in turn goes before the
// connection whose address it holds.
class ChatComposerAreaTest : public ::testing::Test {
protected:
    // Time moves on this clock when a test calls advance(); advance(0ms) runs work that is already
    // due without letting any time pass.
    Platform::FakeMainExecutor clock;
    IndicatorClock indicators{clock};
    QTemporaryDir folder;
    // Settings go to a file in the temporary folder, so a run neither reads nor changes the user's
    // own. The folder has to be declared first because its path is used here.
    Platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ScriptedChatConnection connection;
    ChatConversation conversation{session, AgentKind::claude, QStringLiteral("/t.jsonl"), &connection, clock};
    QWidget window;
    // Null until make() has run. The window is the parent and owns the composer, so tests don't
    // delete it, except the one that checks what outlives it.
    ChatComposerArea* area = nullptr;

    // Call it once in a test, before area is used: it puts a layout on the window, and a widget
    // takes only one. Without arguments the composer gets a project and branch but no voice input;
    // pass std::nullopt for a chat without context.
    ChatComposerArea& make(std::optional<ChatContext> context = ChatContext{QStringLiteral("tolva"),
                                                                            QStringLiteral("main")},
                           VoiceInput* voice = nullptr) {
        applyBuiltInTheme(window, QStringLiteral("Default Dark"));
        window.resize(640, 220);
        auto* column = new QVBoxLayout(&window);
        area = new ChatComposerArea(
            conversation, std::move(context), [] {},
            ChatComposerServices{&clock, &indicators, &InterfaceStyle::shared(), &defaults, voice}, &window);
        // The stretch takes the spare height, so the composer sits at the bottom of the window at
        // the height it asks for.
        column->addStretch(1);
        column->addWidget(area);
        window.show();
        // Lets the pending show and layout events run, so a test can read sizes and colours
        // straight away.
        QApplication::processEvents();
        return *area;
    }
    // Puts the draft in through the conversation and not through key events, then moves the clock
    // 200 ms so that what follows an edit with a delay, such as the suggestions, is there when the
    // test looks.
    void typed(const QString& draft) {
        conversation.setDraft(draft);
        clock.advance(200ms);
        QApplication::processEvents();
    }
};

TEST_F(ChatComposerAreaTest, SuggestionKeysMoveWithinTheListAndAcceptOrDismiss) {
    make();
    // The return value says whether the composer used the key. False leaves it to the field, which
    // needs its arrow keys for the caret while no list is open.
    EXPECT_FALSE(area->handleComposerKey(ChatInputKey::down)) << "no suggestions: the field keeps its keys";
    typed(QStringLiteral("/"));
    const int count = int(conversation.suggestions().size());
    // With more than two rows, stopping at an end can be told apart from moving on.
    ASSERT_GT(count, 2);
    ASSERT_NE(area->suggestionList(), nullptr);
    EXPECT_TRUE(area->handleComposerKey(ChatInputKey::up));
    EXPECT_EQ(area->selectedSuggestion(), 0) << "up at the first stays";
    // Two presses more than there are rows. With 5 suggestions that is 7 presses from row 0, which
    // must end at row 4; a selection that wrapped round would end at row 2.
    for (int i = 0; i < count + 2; ++i) area->handleComposerKey(ChatInputKey::down);
    EXPECT_EQ(area->selectedSuggestion(), count - 1) << "down at the last stays";
    // Copied before the key is sent, since accepting a suggestion changes the draft and with it
    // the list. The check below is on the start of the draft, so text added after the suggestion
    // is allowed.
    const QString last = conversation.suggestions().back().text;
    EXPECT_TRUE(area->handleComposerKey(ChatInputKey::tab));
    EXPECT_TRUE(conversation.draft().startsWith(last)) << conversation.draft().toStdString();

    // The selection was last at the bottom row, so this shows that it does not carry over to the
    // next list.
    typed(QStringLiteral("/"));
    EXPECT_EQ(area->selectedSuggestion(), 0) << "new suggestions start at the top";
    EXPECT_TRUE(area->handleComposerKey(ChatInputKey::escape));
    EXPECT_TRUE(conversation.suggestions().empty());
    // Dismissing takes the list widget away altogether, so callers must check suggestionList() for
    // null.
    EXPECT_EQ(area->suggestionList(), nullptr);
}

TEST_F(ChatComposerAreaTest, TokensGoInFrontOrAfterTheDraft) {
    make();
    // A slash goes in front, and spaces and tabs around the draft are dropped, though line breaks
    // stay: "\nfix\n" becomes "/\nfix\n". An at sign goes to the end, with a space before it only
    // if the draft is not empty and does not already end in a space or line break.
    const struct {
        const char* draft;
        const char* token;
        const char* result;
    } cases[] = {
        {"", "/", "/"},
        {"", "@", "@"},
        {" \tfix it \t", "/", "/fix it"},
        {"\nfix\n", "/", "/\nfix\n"},
        {"look at", "@", "look at @"},
        {"look at ", "@", "look at @"},
        {"look\n", "@", "look\n@"},
    };
    for (const auto& c : cases) {
        // Replaces the whole draft, so no case depends on the one before it.
        conversation.setDraft(QString::fromUtf8(c.draft));
        area->insertToken(QString::fromUtf8(c.token));
        EXPECT_EQ(conversation.draft(), QString::fromUtf8(c.result)) << c.draft << " + " << c.token;
    }
}

TEST_F(ChatComposerAreaTest, SendIsEnabledByTextOrAnAttachment) {
    make();
    ChatSendButton& send = area->toolbar().sendButton();
    EXPECT_FALSE(send.isEnabled());
    // Spaces and line breaks alone don't count as text to send.
    conversation.setDraft(QStringLiteral("   \n "));
    EXPECT_FALSE(send.isEnabled());
    // The draft is still blank here, so the attachment alone enables the button.
    conversation.attach("png", QStringLiteral("a.png"));
    EXPECT_TRUE(send.isEnabled());
    // Taken away again so that the next check rests on the text alone.
    conversation.removeAttachment(conversation.attachments().front().id);
    conversation.setDraft(QStringLiteral("hello"));
    EXPECT_TRUE(send.isEnabled());
    QTest::mouseClick(&send, Qt::LeftButton, {}, send.rect().center());
    // The click only starts the send; its work is posted to the clock and reaches the connection
    // when that runs.
    clock.advance(0ms);
    ASSERT_FALSE(connection.calls("prompt").isEmpty());
    EXPECT_EQ(connection.calls("prompt").last(), "prompt hello");
}

TEST_F(ChatComposerAreaTest, DroppedFilesTooLargeAreNamedAndTheRestAttached) {
    make();
    QTemporaryDir files;
    // Makes a file of a given size by setting its length, without writing the bytes. The file is
    // closed when the helper returns, before the composer gets to open it.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return QUrl::fromLocalFile(file.fileName());
    };
    // 20971521 is 20 * 1024 * 1024 + 1, one byte over the limit. It stands between two small files
    // to show that a refused file doesn't stop the ones after it.
    area->attachFiles({write("a.txt", 10), write("big.bin", 20971521), write("b.txt", 20)});
    EXPECT_EQ(conversation.attachments().size(), 2u);
    EXPECT_EQ(area->errorText(), "Too large to send (over 20 MB): big.bin");
    // The message gives just the last part of the address, x.png, as it gives just the name of a
    // local file.
    area->attachFiles({QUrl(QStringLiteral("https://example.com/x.png"))});
    EXPECT_EQ(area->errorText(), "Can't attach (only files on this computer): x.png");
    // An empty list returns early, so the notice of the last drop stays up.
    area->attachFiles({});
    EXPECT_EQ(area->errorText(), "Can't attach (only files on this computer): x.png") << "nothing happens for no files";
    conversation.setDraft(QStringLiteral("go"));
    area->sendDraft();
    EXPECT_FALSE(area->attachError()) << "cleared by a send";
}

// A paste that would make the draft too long to edit goes in as a text file; one too large to
// send as well is refused, named in the notice. Either way the draft is left as it was.
TEST_F(ChatComposerAreaTest, ALongPasteIsAttachedAsAFileAndATooLargeOneIsRefusedByName) {
    make();
    auto* field = area->findChild<ChatInputField*>();
    ASSERT_TRUE(field);
    // Goes through the clipboard and the field's own paste(), the way a user's paste does, then
    // waits as typed() does.
    const auto paste = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        field->paste();
        clock.advance(200ms);
        QApplication::processEvents();
    };
    paste(QStringLiteral("short"));
    EXPECT_EQ(conversation.draft(), "short");
    EXPECT_TRUE(conversation.attachments().empty());

    // As long as the longest text that may be typed, on top of the five characters already in the
    // draft, so the sum is over the limit. Each é takes two bytes in UTF-8, so the comparison of
    // the data below would show a wrong encoding.
    const QString longText = QString(ChatAttachmentPaste::longestTypedText, u'é');
    paste(longText);
    EXPECT_EQ(conversation.draft(), "short");
    ASSERT_EQ(conversation.attachments().size(), 1u);
    // The digits can't be known beforehand, so only the shape of the name is checked: eight
    // digits, a dash, six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^paste-\\d{8}-\\d{6}\\.txt$"))
                    .match(conversation.attachments().front().name)
                    .hasMatch())
        << conversation.attachments().front().name.toStdString();
    EXPECT_EQ(conversation.attachments().front().data, longText.toUtf8());
    EXPECT_FALSE(area->attachError());

    // One x is one byte in UTF-8, so this is a single byte over what an attachment may hold.
    paste(QString(int(ChatAttachmentFiles::sizeLimit) + 1, u'x'));
    EXPECT_EQ(conversation.draft(), "short");
    EXPECT_EQ(conversation.attachments().size(), 1u);
    EXPECT_TRUE(area->errorText().startsWith(QStringLiteral("Too large to send (over 20 MB): paste-")))
        << area->errorText().toStdString();
}

// A drop of thousands of files is attached in one change, as far as a message takes them.
TEST_F(ChatComposerAreaTest, AManyFileDropIsAttachedInOneStepUpToTheMessagesRoom) {
    make();
    QTemporaryDir files;
    QList<QUrl> dropped;
    for (int i = 0; i < 10'000; ++i) {
        // The file is closed at the end of each round, which writes its byte out and keeps
        // thousands of files from being open at once.
        QFile file(files.filePath(QStringLiteral("f%1.txt").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        dropped << QUrl::fromLocalFile(file.fileName());
    }
    int changes = 0;
    // Counts the signals. One for the whole drop means listeners update once and not once for each
    // file.
    QObject::connect(&conversation, &ChatConversation::attachmentsChanged, [&] { ++changes; });
    area->attachFiles(dropped);
    EXPECT_EQ(changes, 1);
    // The files hold one byte each, so it is the number of files that stops the drop, far below
    // the size limit.
    EXPECT_EQ(int(conversation.attachments().size()), ChatAttachmentFiles::countLimit);
    // With a limit of 100, 10,000 - 100 gives 9,900 files left out. The wording has the 100
    // written out, so a change of countLimit must change this text too.
    EXPECT_EQ(area->errorText(),
              QStringLiteral("%1 files not attached: a message takes at most 100 files, 100 MB in all")
                  .arg(10'000 - ChatAttachmentFiles::countLimit));
    area->attachFiles(dropped.mid(0, 1));
    EXPECT_EQ(int(conversation.attachments().size()), ChatAttachmentFiles::countLimit) << "the message is full";
}

TEST_F(ChatComposerAreaTest, ASendClearsADictationFailure) {
    ScriptedVoiceRecognizer recognizer;
    VoiceInput voice(recognizer, clock);
    make(ChatContext{QStringLiteral("tolva"), QStringLiteral("main")}, &voice);
    // Dictation has to be under way before the recognizer can report that the microphone failed.
    voice.start();
    recognizer.microphoneFails(QStringLiteral("The microphone is off."));
    EXPECT_EQ(area->errorText(), "The microphone is off.");
    conversation.setDraft(QStringLiteral("go"));
    area->sendDraft();
    EXPECT_EQ(area->errorText(), "");
    // The send clears the failure in the voice input itself; the composer doesn't merely hide it.
    EXPECT_EQ(voice.failureText(), "");
}

// The toolbar's symbols, the microphone among them, read on the composer in each theme in turn.
TEST_F(ChatComposerAreaTest, TheToolbarSymbolsReadOnEachTheme) {
    ScriptedVoiceRecognizer recognizer;
    VoiceInput voice(recognizer, clock);
    make(ChatContext{QStringLiteral("tolva"), QStringLiteral("main")}, &voice);
    ComposerChip* dictate = area->toolbar().dictateButton();
    ASSERT_TRUE(dictate);
    // One composer goes through the themes in turn, so symbols drawn for the theme before would be
    // noticed, most of all from dark to light.
    for (const char* theme : {"Default Dark", "Default Light", "Gruvbox Dark"}) {
        SCOPED_TRACE(theme);
        applyBuiltInTheme(window, QString::fromLatin1(theme));
        QApplication::processEvents();
        EXPECT_GT(inkContrast(window, *dictate), 0.3) << "the microphone";
        EXPECT_GT(inkContrast(window, area->toolbar().attachButton()), 0.3) << "the plus";
    }
}

// The box is the theme's text at 6.5 % over the ground, as on the pane around it: its shadow
// falls outside it, never through its see-through fill.
TEST_F(ChatComposerAreaTest, TheBoxShowsTheFieldColourOverTheGroundOnEachTheme) {
    make();
    for (const char* theme : {"Default Dark", "Default Light", "Gruvbox Light"}) {
        SCOPED_TRACE(theme);
        const auto applied = applyBuiltInTheme(window, QString::fromLatin1(theme));
        // The colours are read from the result below, so the test has to stop if the theme was not
        // found.
        ASSERT_TRUE(applied);
        QApplication::processEvents();
        // For one colour channel: a ground of 30 under a text of 230 gives 30 + 200 * 0.065 = 43.
        // On a light theme the difference is negative and the box comes out darker than the
        // ground. The checks allow 3 either way for rounding.
        const auto over = [&](int ground, int ink) { return ground + (ink - ground) * 0.065; };
        const QColor shown = shownGround(window, area->box());
        EXPECT_NEAR(shown.red(), over(applied->background.red(), applied->foreground.red()), 3);
        EXPECT_NEAR(shown.green(), over(applied->background.green(), applied->foreground.green()), 3);
        EXPECT_NEAR(shown.blue(), over(applied->background.blue(), applied->foreground.blue()), 3);
    }
}

TEST_F(ChatComposerAreaTest, PlaceholderStopButtonAndDictationFollowTheAgent) {
    make();
    EXPECT_EQ(area->field().placeholder(), "Message Claude Code");
    // Controls that don't apply are null, not hidden, so code that uses the toolbar must check
    // before it reaches for them.
    EXPECT_EQ(area->toolbar().stopButton(), nullptr);
    EXPECT_EQ(area->toolbar().dictateButton(), nullptr) << "no voice input: no dictate button";
    EXPECT_EQ(area->toolbar().modeMenu(), nullptr) << "no mode seen yet";
    area->setStatus(AgentStatus::needsInput);
    EXPECT_EQ(area->field().placeholder(), "Answer above, or in the terminal");
    ASSERT_NE(area->newConversationButton(), nullptr);
    // While the agent waits for an answer the button stays visible but disabled; it comes back
    // once the agent is idle.
    EXPECT_FALSE(area->newConversationButton()->isEnabled());
    area->setStatus(AgentStatus::working);
    ASSERT_NE(area->toolbar().stopButton(), nullptr);
    // Sent to the window and not to the field, so the shortcut must work without the focus being
    // in the composer.
    QTest::keyClick(&window, Qt::Key_Period, Qt::ControlModifier);
    clock.advance(0ms);
    EXPECT_FALSE(connection.calls("keys").isEmpty()) << "Ctrl+. stops the agent";
    area->setStatus(AgentStatus::idle);
    EXPECT_TRUE(area->newConversationButton()->isEnabled());
}

TEST_F(ChatComposerAreaTest, ANarrowComposerCutsNewConversationWithAnEllipsis) {
    const struct {
        int width;
        bool cut;
    } cases[] = {{240, true}, {640, false}};
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.width);
        // The same composer goes from narrow to wide, so the title must also get its full text
        // back.
        window.resize(c.width, 220);
        QApplication::processEvents();
        ASSERT_NE(area->newConversationButton(), nullptr);
        const auto* title = area->newConversationButton()->findChild<ChatLineText*>();
        ASSERT_NE(title, nullptr) << "the title is a line that can end in an ellipsis";
        EXPECT_EQ(title->text(), "New Conversation");
        EXPECT_EQ(title->shownText().endsWith(u'…'), c.cut) << title->shownText().toStdString();
        // A title that isn't cut must be shown whole; losing text without an ellipsis fails here.
        EXPECT_TRUE(title->shownText() == title->text() || c.cut) << title->shownText().toStdString();
    }
}

// However narrow the composer, its controls stand side by side or on lines of their own,
// never over one another.
TEST_F(ChatComposerAreaTest, ANarrowToolbarLaysItsControlsOutWithoutOverlap) {
    make();
    // The working state brings in the stop button, and the label below gives the model menu
    // something to show. Together they make the fullest row of controls.
    area->setStatus(AgentStatus::working);
    area->setModelLabel(ChatModelState{QStringLiteral("Opus 4.5"), QStringLiteral("high")});
    for (int width : {110, 150, 240, 640}) {
        SCOPED_TRACE(testing::Message() << "at " << width);
        // As a narrow pane holds it, whatever it would ask for.
        area->setFixedWidth(width);
        // 40 more than the composer, which leaves room for the margins of the window's layout.
        window.resize(width + 40, 260);
        QApplication::processEvents();
        ChatComposerToolbar& toolbar = area->toolbar();
        QList<QWidget*> controls;
        // The search goes through all levels, so it also finds buttons that are part of another
        // control. Those lie over their parent by design and would count as overlaps, so the walk
        // up to the toolbar leaves them out.
        for (QWidget* widget : toolbar.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<ChatModelMenu*>(widget);
            if (!control || !widget->isVisibleTo(&window)) continue;
            bool inside = false;
            for (QWidget* above = widget->parentWidget(); above && above != &toolbar; above = above->parentWidget())
                inside = inside || qobject_cast<QAbstractButton*>(above) || qobject_cast<ChatModelMenu*>(above);
            if (!inside) controls << widget;
        }
        ASSERT_GE(controls.size(), 6) << "attach, commands, mention, model, stop and send";
        // Controls can have different parents, so their rectangles are moved into the toolbar's
        // coordinates before they are compared.
        const auto placed = [&](QWidget* control) {
            return QRect(control->mapTo(&toolbar, QPoint(0, 0)), control->size());
        };
        for (QWidget* control : controls) {
            EXPECT_TRUE(toolbar.rect().contains(placed(control))) << "inside the toolbar";
            for (QWidget* other : controls) {
                if (other == control) continue;
                EXPECT_FALSE(placed(control).intersects(placed(other))) << "no overlap";
            }
        }
        EXPECT_TRUE(area->box().rect().contains(QRect(toolbar.mapTo(&area->box(), QPoint(0, 0)), toolbar.size())))
            << "the box holds the toolbar";
    }
}

// Tab leaves the field for the next control and Shift+Tab for the one before; Ctrl+Tab leaves
// it too. No tab goes into the draft; with suggestions, Tab takes the highlighted one.
TEST_F(ChatComposerAreaTest, TabKeysMoveTheFocusOutOfTheField) {
    // Qt chains the focus in the order widgets are made, so one line edit is made before the
    // composer and one after it. Their places in the layout don't change that chain.
    auto* before = new QLineEdit(&window);
    make();
    auto* after = new QLineEdit(&window);
    window.layout()->addWidget(after);
    static_cast<QVBoxLayout*>(window.layout())->insertWidget(0, before);
    window.show();
    // A widget has the keyboard focus only in the active window, so without this the waits below
    // would run out.
    QApplication::setActiveWindow(&window);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool forward;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, false},
        {Qt::Key_Tab, Qt::ControlModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
        area->field().setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return area->field().hasFocus(); }));
        QTest::keyClick(&area->field(), c.key, c.modifiers);
        EXPECT_FALSE(area->field().hasFocus()) << "the focus left the field";
        EXPECT_FALSE(conversation.draft().contains(u'\t'));
    }
    // The other half of the rule: with a list open, Tab accepts and the focus stays.
    typed(QStringLiteral("/comp"));
    ASSERT_FALSE(conversation.suggestions().empty());
    area->field().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->field().hasFocus(); }));
    QTest::keyClick(&area->field(), Qt::Key_Tab);
    EXPECT_TRUE(area->field().hasFocus()) << "a suggestion was taken instead";
    EXPECT_TRUE(conversation.draft().startsWith(u"/compact")) << conversation.draft().toStdString();
}

// The error of the last send was about the transcript the chat followed; a new one starts
// without it.
TEST_F(ChatComposerAreaTest, ANewConversationOfTheSessionStartsWithoutTheLastError) {
    make();
    // In this state a send is refused with an error and not passed on, which gives the test an
    // error line to lose.
    area->setStatus(AgentStatus::needsInput);
    conversation.setDraft(QStringLiteral("go on"));
    area->sendDraft();
    clock.advance(0ms);
    ASSERT_EQ(area->errorText(),
              "The agent is waiting for your answer. Reply to that first, above or in the terminal.");
    area->setStatus(AgentStatus::idle);
    // The conversation object stays the same and follows another transcript, so the composer has
    // to drop the error itself.
    conversation.open(QStringLiteral("/second.jsonl"), AgentKind::claude);
    EXPECT_EQ(area->errorText(), QString()) << "the new agent's chat has no error line";
}

// A chat switched to its terminal while its send is under way lets the send finish: the next
// prompt goes.
TEST_F(ChatComposerAreaTest, ASendOutlivesTheComposerThatStartedIt) {
    make();
    // Holds the send at the point where it reads the screen, so the composer can be deleted in the
    // middle of it.
    connection.holdsScreenReads = true;
    conversation.setDraft(QStringLiteral("first"));
    area->sendDraft();
    clock.advance(0ms);
    ASSERT_TRUE(conversation.isSending()) << "held at the screen read";
    // Deleting the widget also takes it out of its parent, so the window won't delete it a second
    // time. The pointer must not be used after this.
    delete area;
    connection.holdsScreenReads = false;
    connection.releaseScreenReads(QStringLiteral("> "));
    clock.advance(0ms);
    QApplication::processEvents();
    EXPECT_FALSE(conversation.isSending());
    // The whole list is compared, so the prompt must go out exactly once.
    EXPECT_EQ(connection.calls("prompt"), QStringList{"prompt first"});
}

TEST_F(ChatComposerAreaTest, TheEmptyLayoutWithoutContextHasNoContextRow) {
    make(std::nullopt);
    area->setEmptyLayout(true);
    // In the empty layout the row is left out when there is no context, and the field gets 14
    // points above it instead of 6. In the normal layout the row shows even without context.
    EXPECT_FALSE(area->showsContextRow());
    EXPECT_EQ(area->newConversationButton(), nullptr);
    EXPECT_EQ(area->field().parentWidget()->layout()->contentsMargins().top(), 14);
    area->setEmptyLayout(false);
    EXPECT_TRUE(area->showsContextRow());
    EXPECT_EQ(area->field().parentWidget()->layout()->contentsMargins().top(), 6);
    EXPECT_EQ(ChatComposerArea::emptyTitle(std::nullopt), "What should we work on?");
    EXPECT_EQ(ChatComposerArea::emptyTitle(ChatContext{QStringLiteral("tolva"), std::nullopt}),
              "What should we work on in tolva?");
}

}  // namespace
