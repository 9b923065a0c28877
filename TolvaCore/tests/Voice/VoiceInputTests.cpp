/*
 * Drives a VoiceInput with a hand-moved clock and a scripted recognizer, so nothing here waits for
 * real time or opens a microphone. The tests play the recognizer's side of a dictation: start()
 * asks for the microphone, microphoneRuns() or microphoneFails() answers, stop() hands back a
 * future, and hears(), fails() or dropsTheAnswer() settles it. Between those calls they check the
 * state, the level samples, the failure text and the future. The order counts, since stop() yields
 * text only from a running recording. The last test needs no fixture and checks how dictated text
 * is joined to text already there.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaCore/tests/ScriptedVoiceRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using Kind = VoiceInput::State::Kind;

namespace {

class VoiceInputTest : public ::testing::Test {
protected:
    // Start alone reaches only the starting state, so the microphone is reported as running too.
    // The clock does not move in between.
    void record() {
        voice_.start();
        recognizer_.microphoneRuns();
    }
    // QFuture::result() would block on an unfinished future, and the answer could only come from
    // this same thread. An unfinished future is therefore a failed check and reads as no text.
    std::optional<QString> result(const QFuture<std::optional<QString>>& future) {
        EXPECT_TRUE(future.isFinished());
        return future.isFinished() ? future.result() : std::nullopt;
    }

    // The clock and the recognizer come before voice_, which takes both when it is built and is
    // destroyed before them.
    Platform::FakeMainExecutor clock_;
    ScriptedVoiceRecognizer recognizer_;
    VoiceInput voice_{recognizer_, clock_};
};

}  // namespace

TEST_F(VoiceInputTest, StartsRecordsAndTranscribesIntoTrimmedText) {
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    EXPECT_FALSE(voice_.isActive());
    clock_.advance(5s);
    voice_.start();
    EXPECT_EQ(voice_.state().kind, Kind::starting);
    EXPECT_TRUE(voice_.isActive());
    clock_.advance(300ms);
    recognizer_.microphoneRuns();
    // The recording is stamped with the moment the microphone ran, 5.3 s on this clock, not with
    // the call to start() at 5 s.
    EXPECT_EQ(voice_.state(), VoiceInput::State::recording(clock_.now()));

    clock_.advance(1s);
    auto future = voice_.stop();
    EXPECT_EQ(voice_.state().kind, Kind::transcribing);
    EXPECT_FALSE(future.isFinished());
    // Counted after stop(). At one sample per 70 ms, a sampler still running would add about 14 in
    // the next second.
    const auto levels = voice_.levels().size();
    clock_.advance(1s);
    EXPECT_EQ(voice_.levels().size(), levels) << "sampling stops with the recording";
    recognizer_.hears("  fix the build\n");
    EXPECT_EQ(result(future), "fix the build");
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    EXPECT_TRUE(voice_.failureText().isEmpty());
}

TEST_F(VoiceInputTest, StopGivesNothingWithoutARecordingOrText) {
    EXPECT_EQ(result(voice_.stop()), std::nullopt) << "idle";
    voice_.start();
    // Stopping too early gives an already finished, empty future and leaves the start under way,
    // so the microphone can still turn it into a recording below.
    EXPECT_EQ(result(voice_.stop()), std::nullopt) << "starting";
    EXPECT_EQ(voice_.state().kind, Kind::starting);
    recognizer_.microphoneRuns();

    // Whitespace trims to nothing, which counts as no text and sets a message of its own.
    auto blank = voice_.stop();
    recognizer_.hears(" \n ");
    EXPECT_EQ(result(blank), std::nullopt);
    EXPECT_EQ(voice_.failureText(), "Didn't catch anything. Try again.");

    record();
    EXPECT_TRUE(voice_.failureText().isEmpty()) << "a new dictation starts afresh";
    auto failed = voice_.stop();
    recognizer_.fails("The recognizer is offline.");
    EXPECT_EQ(result(failed), std::nullopt);
    EXPECT_EQ(voice_.failureText(), "The recognizer is offline.");
    EXPECT_EQ(voice_.state().kind, Kind::idle);

    record();
    auto dropped = voice_.stop();
    // The recognizer lets go of its callback without calling it. The future must finish all the
    // same, or whoever waits for it would wait forever.
    recognizer_.dropsTheAnswer();
    EXPECT_EQ(result(dropped), std::nullopt) << "an answer never sent is no text, not a crash";

    voice_.cancel();
    voice_.start();
    recognizer_.microphoneFails("No microphone.");
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    EXPECT_EQ(voice_.failureText(), "No microphone.");
}

TEST_F(VoiceInputTest, CancelDropsTheRecordingInEveryState) {
    voice_.cancel();
    EXPECT_EQ(recognizer_.cancels, 0) << "nothing to cancel when idle";

    voice_.start();
    voice_.cancel();
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    recognizer_.microphoneRuns();
    EXPECT_EQ(voice_.state().kind, Kind::idle) << "a late start of a cancelled dictation is ignored";

    record();
    recognizer_.microphone = 1;
    clock_.advance(700ms);
    // Samples fall at 70, 140 and so on up to 700 ms, so the tenth lands exactly on the last
    // moment.
    EXPECT_EQ(voice_.levels().size(), 10);
    auto future = voice_.stop();
    voice_.cancel();
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    EXPECT_TRUE(voice_.levels().isEmpty());
    // The answer comes after the cancel: it must neither become the future's text nor move the
    // state away from idle.
    recognizer_.hears("too late");
    EXPECT_EQ(result(future), std::nullopt);
    EXPECT_EQ(voice_.state().kind, Kind::idle);
    // One for the cancel while starting and one for the cancel while transcribing; the idle one
    // never reached the recognizer.
    EXPECT_EQ(recognizer_.cancels, 2);
}

TEST_F(VoiceInputTest, SamplesASmoothedLevelEvery70MillisecondsKeepingTheNewest120) {
    record();
    const auto began = clock_.now();
    struct Step {
        float microphone;
        float level;
    };
    // Rises by 0.7 of the difference, falls by 0.35; the microphone is clamped to 0..1.
    const Step steps[] = {{1.0f, 0.7f}, {1.0f, 0.91f}, {0.0f, 0.5915f}, {-3.0f, 0.384475f}, {9.0f, 0.8153425f}};
    // From 0 towards 1 gives 0.7, then 0.7 + 0.7 × 0.3 = 0.91. Falling to 0 gives 0.91 × 0.65 =
    // 0.5915; -3 counts as 0 and gives 0.384475; 9 counts as 1 and gives 0.384475 + 0.7 ×
    // 0.615525.
    for (const Step& step : steps) {
        recognizer_.microphone = step.microphone;
        clock_.advance(70ms);
        EXPECT_NEAR(voice_.levels().last(), step.level, 1e-5);
    }
    EXPECT_EQ(voice_.levelsUpdatedAt(), began + 5 * 70ms);
    // With these, 205 samples have been taken and the oldest 85 are gone. The update time still
    // moves on with each sample once the list is full.
    clock_.advance(200 * 70ms);
    EXPECT_EQ(voice_.levels().size(), 120);
    EXPECT_EQ(voice_.levelsUpdatedAt(), began + 205 * 70ms);

    auto future = voice_.stop();
    recognizer_.hears("done");
    record();
    EXPECT_TRUE(voice_.levels().isEmpty()) << "a new recording starts with no levels";
    // The first dictation's text stays readable from its future although a second recording has
    // begun.
    EXPECT_EQ(result(future), "done");
}

TEST_F(VoiceInputTest, WordsFailuresThatSayNothingAndStartsFromAnEmptyMeter) {
    EXPECT_EQ(voice_.levelsUpdatedAt(), clock_.now()) << "from its creation";
    voice_.start();
    // A blank reason is treated like the empty one below: both are replaced by the general
    // wording, so a failure never shows as an empty message.
    recognizer_.microphoneFails(" ");
    EXPECT_EQ(voice_.failureText(), VoiceInput::didNotWork);
    record();
    recognizer_.microphone = 1;
    clock_.advance(VoiceInput::levelInterval);
    auto stopped = voice_.stop();
    recognizer_.fails("");
    EXPECT_EQ(voice_.failureText(), VoiceInput::didNotWork);
    EXPECT_FALSE(voice_.levels().isEmpty()) << "the meter keeps its last readings after a stop";
    voice_.start();
    EXPECT_TRUE(voice_.levels().isEmpty()) << "until the next start";
}

// In these cases a space goes in when the new text starts with an ASCII letter or digit and the
// old text ends with an ASCII letter, comma, colon or question mark. A hyphen, existing
// whitespace, a bracket or a letter outside ASCII on either side joins directly. The new text is
// the first argument and the old text the second.
TEST(VoiceInputAppending, PutsASpaceOnlyBetweenAsciiWords) {
    const struct {
        const char* to;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Say", "hello", "Say hello"},
        {"Hello,", "world", "Hello, world"},
        {"item", "5", "item 5"},
        {"note", "(see)", "note(see)"},
        {"line\n", "next", "line\nnext"},
        {"end ", "next", "end next"},
        {"", "ok", "ok"},
        {"ok", "", "ok"},
        {"Say", "你好", "Say你好"},
        {"你好", "world", "你好world"},
        {"café", "noir", "cafénoir"},
        {"Hi", "élan", "Hiélan"},
        {"Really?", "Yes", "Really? Yes"},
        {"a:", "b", "a: b"},
        {"a-", "b", "a-b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceInput::appending(QString::fromUtf8(c.text), QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.expected))
            << c.to << " + " << c.text;
}
