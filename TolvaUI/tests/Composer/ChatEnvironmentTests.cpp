/*
 * Tests values that widgets inherit from an ancestor: the conversation of a chat and the colours
 * for its code. A value is set on one widget and read through another, and a counting child shows
 * when a change is announced.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Chat/ChatCodeHighlighter.h"
#include "TolvaUI/Composer/ChatEnvironment.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the environment changes a widget is told of.
struct ChangeCounter : QWidget {
    using QWidget::QWidget;
    int changes = 0;
    bool event(QEvent* event) override {
        if (event->type() == ViewEnvironment::changeEvent()) ++changes;
        return QWidget::event(event);
    }
};

// The block sits inside the chat and finds its conversation; the outside widget shares the window
// but not the chat, and finds none.
TEST(ChatEnvironment, ConversationReachesTheSubtreeWhileItLives) {
    QWidget window;
    QWidget chat(&window);
    QWidget block(&chat);
    QWidget outside(&window);
    EXPECT_EQ(ChatEnvironment::conversation(block), nullptr);
    Platform::FakeMainExecutor executor;
    auto conversation =
        std::make_unique<ChatConversation>(QUuid::createUuid(), AgentKind::claude, "/tmp/p", nullptr, executor);
    ChatEnvironment::setConversation(chat, conversation.get());
    EXPECT_EQ(ChatEnvironment::conversation(block), conversation.get());
    EXPECT_EQ(ChatEnvironment::conversation(outside), nullptr);
    // Setting a conversation does not keep it alive. Once its owner destroys it, lookups give null
    // and not a dangling pointer.
    conversation.reset();
    EXPECT_EQ(ChatEnvironment::conversation(block), nullptr);
}

TEST(ChatEnvironment, CodeValuesAreNoneOutsideAndEqualColoursRestyleNothing) {
    QWidget window;
    ChangeCounter block(&window);
    EXPECT_FALSE(ChatCodeEnvironment::colors(block));
    EXPECT_FALSE(ChatCodeEnvironment::highlighter(block));
    const auto dark = CodeColors::make("Default Dark", TerminalTheme::builtIn("Default Dark"));
    const auto light = CodeColors::make("Default Light", TerminalTheme::builtIn("Default Light"));
    ChatCodeEnvironment::setColors(window, dark);
    EXPECT_EQ(block.changes, 1);
    EXPECT_EQ(ChatCodeEnvironment::colors(block), dark);
    // Setting an equal value announces nothing, so the count stays at 1. Clearing the colours is a
    // change like any other, but clearing them twice is announced once.
    ChatCodeEnvironment::setColors(window, dark);
    EXPECT_EQ(block.changes, 1);
    ChatCodeEnvironment::setColors(window, light);
    EXPECT_EQ(block.changes, 2);
    EXPECT_EQ(ChatCodeEnvironment::colors(block), light);
    ChatCodeEnvironment::setColors(window, std::nullopt);
    EXPECT_EQ(block.changes, 3);
    ChatCodeEnvironment::setColors(window, std::nullopt);
    EXPECT_EQ(block.changes, 3);
}

}  // namespace
