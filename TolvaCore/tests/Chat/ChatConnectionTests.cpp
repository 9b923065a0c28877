/*
 * Checks how the chat turns the short words of the wire protocol into sentences and batch kinds,
 * and how a connection that can't serve a transcript reports it. Unknown drop errors fall back to
 * a general sentence, while an unknown batch kind is refused.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Chat/ChatConnection.h"

#include <gtest/gtest.h>

TEST(ChatConnection, ErrorWordsBecomeTheirSentences) {
    // Several words share a sentence: "no-session" and "ended" read alike, and "unknown" gets the
    // same general text as "unreachable".
    const std::pair<const char*, const char*> drops[] = {
        {"too-large", "The image is too large to send."},
        {"no-directory", "Couldn't tell which folder the agent is working in."},
        {"no-session", "The terminal has ended."},
        {"ended", "The terminal has ended."},
        {"unavailable", "This machine's Tolva is too old to receive images. Update it first."},
        {"unreachable", "Couldn't send the image."},
        {"unknown", "Couldn't send the image."},
    };
    for (const auto& [word, sentence] : drops) EXPECT_EQ(ChatDrop::failureMessage(word), sentence) << word;
    // "unavailable" reads differently here than for a dropped image: a prompt says the terminal
    // can't be reached, an image blames the machine's Tolva.
    const std::pair<const char*, const char*> prompts[] = {
        {"foreground-changed", "The agent isn't running in that terminal anymore."},
        {"not-bracketed", "The program in that terminal can't take multi-line text."},
        {"no-session", "The terminal has ended."},
        {"ended", "The terminal has ended."},
        {"empty", "There's nothing to send."},
        {"no-answer", "Couldn't reach the terminal."},
        {"unavailable", "Couldn't reach the terminal."},
    };
    for (const auto& [word, sentence] : prompts) EXPECT_EQ(promptFailureMessage(word), sentence) << word;
}

TEST(ChatConnection, FailUnavailableAnswersInALaterTurn) {
    Platform::FakeMainExecutor executor;
    std::vector<ChatTranscriptEvent> events;
    // The handler must not run inside the call itself, so a caller can finish its own setup before
    // the failure arrives. Only runPosted() delivers it, and exactly once.
    ChatConnection::failUnavailable([&](const ChatTranscriptEvent& event) { events.push_back(event); }, executor);
    EXPECT_TRUE(events.empty());
    executor.runPosted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], ChatTranscriptEvent::failed("unavailable"));
}

TEST(TranscriptBatch, KindsComeFromTheirWordsOnly) {
    EXPECT_EQ(TranscriptBatch::kindNamed(u"backlog"), TranscriptBatch::Kind::backlog);
    EXPECT_EQ(TranscriptBatch::kindNamed(u"older"), TranscriptBatch::Kind::older);
    EXPECT_EQ(TranscriptBatch::kindNamed(u"append"), TranscriptBatch::Kind::append);
    // The match is exact and case-sensitive. A word outside the three gives nullopt, so a caller
    // can't mistake an unfamiliar batch for an append.
    EXPECT_EQ(TranscriptBatch::kindNamed(u"snapshot"), std::nullopt);
    EXPECT_EQ(TranscriptBatch::kindNamed(u"Append"), std::nullopt);
}
