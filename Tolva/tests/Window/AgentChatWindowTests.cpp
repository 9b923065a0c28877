// The chat of an agent through the real window: the application with its own daemon, and a
// stand-in agent in its terminal that runs the hooks the application wrote and keeps a
// transcript, as a user meets them.

#include "Tolva/tests/LiveApp.h"

#include "Agents/AgentMonitor.h"
#include "Preferences/AppearanceModel.h"
#include "Tolva/TerminalChatSwitch.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Chat/ChatComposerArea.h"
#include "TolvaUI/Chat/ChatComposerToolbar.h"
#include "TolvaUI/Chat/ChatPromptCard.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/Chat/ChatView.h"
#include "TolvaUI/Chat/ChatViewRows.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/Composer/ChatSuggestionList.h"

#include <QAbstractButton>
#include <QFile>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using terminal_test::waitUntil;

namespace {

// Runs the agent's hooks from its settings file with each event on their input, as the agent
// does; writes its transcript; answers the prompts typed on its terminal. "ask" draws a
// permission menu and waits for a key; "work" works until the file "finish" shows; "pictures"
// starts a new conversation of ten messages of four pictures each; anything else is answered.
const char* const standInAgent = R"(#!/usr/bin/env python3
import json, os, struct, subprocess, sys, termios, time, tty, zlib

settings, folder = sys.argv[1], sys.argv[2]
hooks = json.load(open(settings)).get("hooks", {})
conversation = [1]

def transcript():
    return os.path.join(folder, "transcript-%d.jsonl" % conversation[0])

def log(name, line):
    with open(os.path.join(folder, name), "a") as out:
        out.write(line + "\n")

def hook(event, **fields):
    payload = dict(hook_event_name=event, session_id="stand-in-%d" % conversation[0],
                   transcript_path=transcript(), cwd=os.getcwd(), **fields)
    for group in hooks.get(event, []):
        for entry in group.get("hooks", []):
            subprocess.run(["sh", "-c", entry["command"]], input=json.dumps(payload).encode(), timeout=60)
    log("hooks.log", event)

def row(kind, content):
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())
    with open(transcript(), "a") as out:
        out.write(json.dumps({"type": kind, "timestamp": stamp, "message": {"role": kind, "content": content}}) + "\n")

def answer(text):
    row("assistant", [{"type": "text", "text": text}])

def png(shade):
    width, height = 48, 32
    raw = b"".join(b"\x00" + bytes([shade, 255 - shade, 128]) * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def picture(shade):
    import base64
    return {"type": "image", "source": {"type": "base64", "media_type": "image/png",
                                        "data": base64.b64encode(png(shade)).decode()}}

open(transcript(), "a").close()
hook("SessionStart", source="startup")
while True:
    sys.stdout.write("> ")
    sys.stdout.flush()
    line = sys.stdin.readline()
    if not line:
        break
    prompt = line.replace("\x1b[200~", "").replace("\x1b[201~", "").strip()
    if not prompt:
        continue
    log("prompts.log", prompt)
    hook("UserPromptSubmit", prompt=prompt)
    row("user", prompt)
    if prompt == "ask":
        hook("PreToolUse", tool_name="Bash", tool_input={"command": "ls"})
        hook("PermissionRequest", tool_name="Bash", tool_input={"command": "ls"})
        sys.stdout.write("\nDo you want to proceed?\n\u276f 1. Yes\n  2. No\n")
        sys.stdout.flush()
        descriptor = sys.stdin.fileno()
        kept = termios.tcgetattr(descriptor)
        tty.setcbreak(descriptor)
        key = os.read(descriptor, 1).decode()
        termios.tcsetattr(descriptor, termios.TCSADRAIN, kept)
        sys.stdout.write("\x1b[2J\x1b[H")
        log("answers.log", key)
        hook("PostToolUse", tool_name="Bash", tool_input={"command": "ls"})
        answer("Allowed." if key == "1" else "Left alone.")
    elif prompt == "work":
        while not os.path.exists(os.path.join(folder, "finish")):
            time.sleep(0.05)
        answer("Worked.")
    elif prompt == "pictures":
        conversation[0] += 1
        open(transcript(), "a").close()
        hook("SessionStart", source="clear")
        for number in range(10):
            row("user", [{"type": "text", "text": "Pictures %d" % (number + 1)}] +
                        [picture(number * 20 + shade * 5) for shade in range(4)])
    else:
        answer("Done: " + prompt)
    hook("Stop")
)";

// The application, its terminal running the stand-in agent, and what the user sees of its chat.
struct AgentInTheWindow {
    // Members are initialised in the order they are declared. folder is built from live.root, so
    // live has to stay above it.
    LiveApp live;
    QString folder = live.root.filePath(QStringLiteral("agent"));
    TerminalSession* terminal = nullptr;

    // True once the agent runs and its first hook reached the window.
    bool start() {
        QDir(live.root.filePath(QStringLiteral("home"))).mkpath(QStringLiteral(".claude"));
        QDir().mkpath(folder);
        // The unnamed QFile creates an empty hello.txt by being opened for writing, and closes it
        // at the end of the statement. The later step that types "@hel" expects this name in its
        // first suggestion.
        QFile(live.root.filePath(QStringLiteral("home/hello.txt"))).open(QIODevice::WriteOnly);
        const QString program = QDir(folder).filePath(QStringLiteral("claude"));
        QFile script(program);
        if (!script.open(QIODevice::WriteOnly) || script.write(standInAgent) < 0) return false;
        // Closing writes out what QFile still buffers, so the terminal runs the whole script. The
        // owner's execute bit, set next, lets the shell start it by its path.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        live.start();
        const QString settings = live.root.filePath(QStringLiteral("home/.claude/settings.json"));
        // The script reads its hooks from this file once, as it starts. Started before the
        // application had written them, it would run none for its whole life, and the wait at the
        // end would see no activity.
        if (!waitUntil([&] { return fileText(settings).contains("TOLVA_AGENT_HOOK"); })) return false;
        terminal = live.terminal();
        if (!terminal) return false;
        LiveApp::type(*terminal, program + u' ' + settings + u' ' + folder);
        // The script runs its SessionStart hook before it reads a prompt. An activity of the
        // claude kind therefore shows that a hook has made its way from the terminal to the
        // window.
        return waitUntil([&] {
            const auto activity = live.app->agents().activity(terminal->id());
            return activity && activity->agent == AgentKind::claude;
        });
    }
    // A file that can't be opened reads as empty, so a caller that polls needn't tell a log that
    // doesn't exist yet from one without lines.
    static QString fileText(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Each log entry ends in a line feed, and the empty part after the last one is dropped. A log
    // holding "1" and its line feed gives exactly {"1"}, which a step compares as a whole list.
    QStringList lines(const char* name) const {
        return fileText(QDir(folder).filePath(QLatin1String(name))).split(u'\n', Qt::SkipEmptyParts);
    }
    // What the agent saw and did, and its screen, for a failure's message.
    std::string diagnosis() const {
        // Built when a step has failed, perhaps because no chat is on screen. Parts that need the
        // chat, its composer or the terminal therefore fall back to an empty text, "no" or 0.
        return ("hooks: " + lines("hooks.log").join(u',') + "\nprompts: " + lines("prompts.log").join(u',') +
                "\nchat error: " + (composer() ? composer()->errorText() : QString()) +
                "\ndraft: " + (chat() ? chat()->conversation().draft() : QString()) +
                "\nsending: " + (chat() && chat()->conversation().isSending() ? "yes" : "no") +
                "\nsuggestions: " + QString::number(chat() ? chat()->conversation().suggestions().size() : 0) +
                "\nscreen:\n" + (terminal ? LiveApp::screen(*terminal) : QString()))
            .toStdString();
    }
    // Needs the terminal that start() sets. The result is empty when the window knows of no
    // activity there, and an empty optional compares unequal to every status, which idle in the
    // test builds on.
    std::optional<AgentStatus> status() {
        const auto activity = live.app->agents().activity(terminal->id());
        return activity ? std::optional(activity->status) : std::nullopt;
    }

    // The chat on screen: the one shown of the views the window holds.
    ChatView* chat() const {
        // Gives null when no chat view is visible. Callers ask again after a switch instead of
        // keeping the pointer, since another view may be the one shown by then.
        for (ChatView* view : live.window->findChildren<ChatView*>())
            if (view->isVisible()) return view;
        return nullptr;
    }
    ChatComposerArea* composer() const { return chat() ? chat()->composer() : nullptr; }
    // Through the tab's switch, once the tab offers it.
    void showChat(bool chat) {
        TerminalChatSwitch* toggle = nullptr;
        // The search is repeated on each poll because the switch may show up late. A failed ASSERT
        // leaves only this function: the null toggle is not clicked, but the caller goes on and
        // has to look for the fatal failure itself.
        ASSERT_TRUE(waitUntil([&] {
            for (TerminalChatSwitch* shown : live.window->findChildren<TerminalChatSwitch*>())
                if (shown->isVisible()) toggle = shown;
            return toggle != nullptr;
        }));
        (chat ? toggle->chatButton() : toggle->terminalButton()).click();
    }
    // Typed into the composer's field as a user types; Return sends.
    void compose(const QString& text, bool send) {
        ChatInputField& field = composer()->field();
        // Selecting all and deleting drops the draft an earlier step left, so "see @hel" replaces
        // "/com" instead of following it. A chat must be on screen when this is called.
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClicks(&field, text);
        // As a user sees what was typed, and whether a list is up, before pressing Return.
        ASSERT_TRUE(waitUntil([&] { return chat()->conversation().draft() == text; }));
        if (send) {
            // The "pictures" prompt is typed while the list for "see @hel" may still be up. Return
            // waits until no list is left, so it is pressed with the composer alone.
            ASSERT_TRUE(waitUntil([&] { return !composer()->suggestionList(); }));
            QTest::keyClick(&composer()->field(), Qt::Key_Return);
        }
    }
    // The list shows whole inside the window, and on top wherever it stands.
    bool showsSuggestions() const {
        ChatSuggestionList* list = composer() ? composer()->suggestionList() : nullptr;
        if (!list || !list->isVisible() || list->rows().empty()) return false;
        QWidget* top = live.window;
        // The list's place is worked out in the window's coordinates, whatever its parent is. It
        // must lie wholly inside the window and be at least as tall as its first row, so a list
        // squeezed to a sliver doesn't pass.
        const QRect shown(list->mapTo(top, QPoint(0, 0)), list->size());
        if (!top->rect().contains(shown) || shown.height() < list->rows().front()->height()) return false;
        // Probes which widget is topmost at three points. A list at (100, 400) of 300 by 200 is
        // probed at (249, 499), (108, 408) and (391, 591), because QRect's bottom right is (399,
        // 599). Another widget over any of these points, or none there, fails the check.
        for (const QPoint& at : {shown.center(), shown.topLeft() + QPoint(8, 8), shown.bottomRight() - QPoint(8, 8)}) {
            QWidget* found = top->childAt(at);
            if (found != list && !list->isAncestorOf(found)) return false;
        }
        return true;
    }
    // The chat holds that many pictures, and every one in sight is drawn.
    bool drawsPicturesInSight(qsizetype expected) const {
        ChatView* view = chat();
        if (!view) return false;
        const QWidget* viewport = view->transcript().viewport();
        const QList<ChatInlineImage*> images = view->findChildren<ChatInlineImage*>();
        // Pictures must exist as widgets whether in sight or not. The script sends ten messages of
        // four, hence the 40 the steps ask for.
        if (images.size() != expected) return false;
        int inSight = 0;
        for (ChatInlineImage* image : images) {
            // isVisible() stays true for a widget scrolled out of the viewport, so the rectangles
            // decide what is in sight. A picture out of sight counts towards the total but may
            // still lack its thumbnail.
            if (!image->isVisible() ||
                !viewport->rect().intersects(QRect(image->mapTo(viewport, QPoint(0, 0)), image->size())))
                continue;
            ++inSight;
            if (image->thumbnail().isNull()) return false;
        }
        // With nothing in sight the loop has checked no thumbnail, so that counts as a failure
        // instead of passing for free.
        return inSight > 0;
    }
    // The window's picture in the dark and the light theme.
    void keepPictures(const QString& name) {
        AppearanceModel& appearance = live.app->appearance();
        // Light comes last and is not undone, so the steps after the first picture run in the
        // light theme. One name gives two files, such as agent-chat-question-dark.png and
        // agent-chat-question-light.png.
        for (ThemeAppearance look : {ThemeAppearance::dark, ThemeAppearance::light}) {
            AppearanceSettings settings = appearance.settings();
            settings.appearance = look;
            appearance.setSettings(settings);
            QTest::qWait(300);  // for the picture only: the theme's repaint has run
            const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", QDir::tempPath());
            live.window->grab().save(QDir(folder).filePath(
                name + (look == ThemeAppearance::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
    }
};

}  // namespace

// Asking, answering and prompting again in a shown chat, a chat opened while the agent works,
// the completion lists and a conversation of pictures: at each step the chat shows what the
// agent does.
TEST(AgentChatWindow, TheShownChatFollowsTheAgentThroughItsTurns) {
    AgentInTheWindow agent;
    ASSERT_TRUE(agent.start()) << "the stand-in agent runs and its hooks arrive";
    agent.showChat(true);
    ASSERT_TRUE(waitUntil([&] { return agent.composer() != nullptr; })) << "the chat shows";

    // promptCard, working and placeholder are polled while the views may be switching, so they
    // check for a missing chat or composer before using it.
    const auto promptCard = [&] { return agent.chat() ? agent.chat()->promptCard() : nullptr; };
    const auto working = [&] { return agent.chat() && agent.chat()->workingLine(); };
    const auto placeholder = [&] { return agent.composer() ? agent.composer()->field().placeholder() : QString(); };
    // A terminal without any activity counts as idle too, because an empty status differs from
    // both values. The steps pair idle() with a second sign, such as a log line or the end of the
    // working line.
    const auto idle = [&] {
        return agent.status() != AgentStatus::working && agent.status() != AgentStatus::needsInput;
    };
    // The steps share one agent and one window, and each starts from the state the one before
    // left, so their order matters. act runs once; shows is polled until it holds or the wait runs
    // out.
    const struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> shows;
        const char* picture = nullptr;
    } steps[] = {
        {"a prompt that makes the agent ask shows the question card with its options",
         [&] { agent.compose(QStringLiteral("ask"), true); },
         [&] {
             // Two options match the menu the script prints, 1 for Yes and 2 for No. The script
             // then blocks on a single key, so the turn can't end before the next step answers.
             ChatPromptCard* card = promptCard();
             return card && card->isVisible() && card->options().size() == 2 &&
                    placeholder() == "Answer above, or in the terminal";
         },
         "agent-chat-question"},
        {"answering on the card clears it and the turn ends",
         [&] {
             ChatPromptCard* card = promptCard();
             ASSERT_TRUE(card);
             card->options().front()->click();
         },
         [&] {
             // The log shows that the click arrived in the terminal as the key 1, not merely that
             // the card went away. The script writes it before its PostToolUse and Stop hooks, so
             // the other conditions may come true a little later.
             return agent.lines("answers.log") == QStringList{"1"} && idle() && !promptCard() && !working() &&
                    placeholder() == "Message Claude Code";
         }},
        {"the next prompt is sent", [&] { agent.compose(QStringLiteral("again"), true); },
         [&] {
             // The script strips the marks of a bracketed paste before it logs, so the plain text
             // is found whether the prompt arrives typed or pasted.
             return agent.lines("prompts.log").contains("again") && idle() && agent.composer()->errorText().isEmpty();
         }},
        {"a chat made while the agent works shows the working line",
         [&] {
             // The prompt is typed in the terminal with the chat switched away, and the chat
             // returns only once the agent is known to work, so it must pick up a turn it did not
             // start. The script holds that turn open until the file "finish" exists, so it can't
             // end too early.
             agent.showChat(false);
             LiveApp::type(*agent.terminal, QStringLiteral("work"));
             ASSERT_TRUE(waitUntil([&] { return agent.status() == AgentStatus::working; }));
             agent.showChat(true);
         },
         [&] { return working() && agent.composer()->toolbar().stopButton(); }},
        {"the working line ends with the turn",
         [&] { QFile(QDir(agent.folder).filePath(QStringLiteral("finish"))).open(QIODevice::WriteOnly); },
         [&] { return idle() && agent.chat() && !working() && !agent.composer()->toolbar().stopButton(); }},
        {"typing a slash shows the commands above the composer", [&] { agent.compose(QStringLiteral("/com"), false); },
         [&] { return agent.showsSuggestions(); }, "agent-chat-commands"},
        {"typing an at sign shows the files", [&] { agent.compose(QStringLiteral("see @hel"), false); },
         [&] {
             // showsSuggestions() has to come first: it makes sure there is a list with at least
             // one row, which front() needs.
             return agent.showsSuggestions() &&
                    agent.composer()->suggestionList()->rows().front()->completion().text.contains(
                        QStringLiteral("hello.txt"));
         },
         "agent-chat-files"},
        {"ten messages of four pictures draw the pictures in sight",
         [&] { agent.compose(QStringLiteral("pictures"), true); }, [&] { return agent.drawsPicturesInSight(40); },
         "agent-chat-pictures"},
        {"scrolled to the first message, its pictures are drawn too",
         [&] { agent.chat()->transcript().verticalScrollBar()->setValue(0); },
         [&] { return agent.chat()->transcript().verticalScrollBar()->value() == 0 && agent.drawsPicturesInSight(40); },
         "agent-chat-pictures-top"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // An ASSERT inside act leaves only that lambda or helper. Without this check the loop
        // would go on to wait for, and act on, a state that was never reached.
        if (::testing::Test::HasFatalFailure()) return;
        // EXPECT lets the later steps run after one has failed. The diagnosis is put together only
        // on failure, as the streamed message is not evaluated otherwise.
        EXPECT_TRUE(waitUntil(step.shows)) << step.what << "\n" << agent.diagnosis();
        if (step.picture) agent.keepPictures(QString::fromLatin1(step.picture));
    }
}
