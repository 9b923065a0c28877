/*
 * Runs the voice views on a scripted recogniser and a clock advanced by hand, so that slides,
 * eases and elapsed times have exact expected values. Advancing the clock makes VoiceInput sample
 * the microphone; the waveform or the orb draws those levels, and the recognised text comes back
 * through the callback of the recorder or the voice area. The plain layout and phase functions are
 * tested first, without widgets. Qt events are a second queue beside the clock, so many steps also
 * call processEvents().
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaCore/tests/ScriptedVoiceRecognizer.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Composer/ChatVoiceArea.h"
#include "TolvaUI/Composer/VoiceLevelMeters.h"
#include "TolvaUI/Composer/VoiceRecorder.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using Bar = VoiceWaveform::Bar;

namespace {

QList<float> levels(int count, float level) { return QList<float>(count, level); }

}  // namespace

TEST(VoiceWaveform, LaysOutBarsFromTheNewestAtTheRightEdge) {
    // 300 points wide, 3-point bars, 120 levels: 50 bars, the newest at x = 297.
    const auto bars = VoiceWaveform::bars({300, 24}, 3, levels(120, 0.5f), 0);
    // Bars stand 6 points apart, 3 for the bar and 3 for the gap, so 300 points take 50 of the 120
    // levels. The list begins with the newest bar and runs leftwards.
    ASSERT_EQ(bars.size(), 50u);
    EXPECT_DOUBLE_EQ(bars.front().rect.x(), 297);
    EXPECT_DOUBLE_EQ(bars.front().opacity, 0.85);
    // The fiftieth bar is 49 steps from the first: 297 - 49 × 6 = 3.
    EXPECT_DOUBLE_EQ(bars.back().rect.x(), 3);
    for (const Bar& bar : bars) {
        EXPECT_DOUBLE_EQ(bar.rect.width(), 3);
        const double x = bar.rect.x();
        // The bars fade out linearly over the left 90 points. At x = 45 the opacity is half of
        // 0.85, which is 0.425.
        EXPECT_NEAR(bar.opacity, x >= 90 ? 0.85 : 0.85 * x / 90, 1e-12) << x;
    }
    // A bar is never lower than it is wide; the level, raised to 0.8, fills the 21 points that
    // remain. A level of 0.5 gives about 0.574, hence a height near 15.06, centred in the 24
    // points.
    const double height = 3 + 21 * std::pow(0.5f, 0.8f);
    EXPECT_NEAR(bars.front().rect.height(), height, 1e-5);
    EXPECT_NEAR(bars.front().rect.y(), (24 - height) / 2, 1e-5);

    struct Case {
        const char* what;
        QList<float> levels;
        double phase;
        std::vector<Bar> bars;
    };
    // Levels are given oldest first while bars come out newest first. So {1, 0} puts the dot at
    // 297 and the full bar one step to its left at 291.
    const Case cases[] = {
        {"silence is a round dot at the right edge", {0.0f}, 0, {{QRectF(297, 10.5, 3, 3), 0.85}}},
        {"a full level fills the height", {1.0f}, 0, {{QRectF(297, 0, 3, 24), 0.85}}},
        {"newest last", {1.0f, 0.0f}, 0, {{QRectF(297, 10.5, 3, 3), 0.85}, {QRectF(291, 0, 3, 24), 0.85}}},
        {"half a step slides by one bar", {0.0f}, 0.5, {{QRectF(294, 10.5, 3, 3), 0.85}}},
        {"no levels draw nothing", {}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(VoiceWaveform::bars({300, 24}, 3, c.levels, c.phase), c.bars) << c.what;

    // A bar whose left edge is left of 0 is invisible; the next one is not drawn at all.
    const auto slid = VoiceWaveform::bars({300, 24}, 3, levels(120, 0.5f), 0.9);
    ASSERT_EQ(slid.size(), 50u);
    // A phase of 0.9 slides the bars by 0.9 × 6 = 5.4 points, which takes the last one from 3 to
    // -2.4. Its opacity stops at 0 and does not turn negative.
    EXPECT_NEAR(slid.back().rect.x(), -2.4, 1e-9);
    EXPECT_EQ(slid.back().opacity, 0);
}

TEST(VoiceWaveform, PhaseSlidesOneStepBetweenTwoSamples) {
    const VoiceInput::Clock::time_point sampled{10s};
    struct Case {
        bool recording;
        VoiceInput::Duration since;
        double phase;
    };
    // The phase is the time since the last sample divided by 70 ms, held between 0 and 1: 35 ms
    // give 0.5, a sample that is late at 300 ms stays at 1, and a time before the sample counts as
    // 0. Without recording it is 0 whatever the time.
    const Case cases[] = {{true, 0ms, 0},   {true, 35ms, 0.5}, {true, 70ms, 1},
                          {true, 300ms, 1}, {true, -20ms, 0},  {false, 35ms, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VoiceWaveform::phase(c.recording, sampled + c.since, sampled), c.phase)
            << c.recording << ' ' << c.since.count();
}

namespace {

// Joins a scripted recogniser, a hand-driven clock and a VoiceInput between them, with one window
// for the view under test. A test records, speaks some levels and advances the clock, then asks
// the view what it would draw.
class VoiceViewTest : public ::testing::Test {
protected:
    VoiceViewTest() { clock_.advance(100s); }

    // Recording takes two steps: start() only asks for the microphone, and the input counts as
    // recording once the recogniser reports that it runs.
    void record() {
        voice_.start();
        recognizer_.microphoneRuns();
    }
    // Records the microphone at each level in turn, one sample apiece.
    void speak(std::initializer_list<float> microphone) {
        for (float level : microphone) {
            // Set before the clock moves, because the sample is taken while it advances. The value
            // stays afterwards, so later advances keep sampling the last level.
            recognizer_.microphone = level;
            clock_.advance(VoiceInput::levelInterval);
        }
    }
    QWidget& themed(QWidget* content, QSize size) {
        applyBuiltInPaneTheme(window_, "Default Dark");
        // A widget accepts only one layout, so call this once per test. The layout makes the
        // window the owner of the content.
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window_.resize(size);
        window_.show();
        QApplication::processEvents();
        return window_;
    }
    void save(QWidget& widget, const QString& name) {
        // The folder has to exist already: saving does not create it, and a failed save fails the
        // test.
        const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", QDir::tempPath());
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(name + ".png")));
    }

    // The order matters: the voice input is built from the clock and the recogniser and has to go
    // before them. The window comes last, so it is destroyed first and its views go while the
    // voice input is still there.
    Platform::FakeMainExecutor clock_;
    ScriptedVoiceRecognizer recognizer_;
    VoiceInput voice_{recognizer_, clock_};
    QWidget window_;
};

}  // namespace

TEST_F(VoiceViewTest, TheWaveformMovesWhileRecordingAndRestsOtherwise) {
    auto* waveform = new VoiceWaveform(voice_, Qt::white, 3);
    themed(waveform, {300, 24});
    // The positions below hold only for this width.
    ASSERT_EQ(waveform->size(), QSize(300, 24));
    record();
    speak({0.0f, 1.0f});
    EXPECT_DOUBLE_EQ(waveform->bars().front().rect.x(), 297) << "right after a sample";
    clock_.advance(35ms);
    EXPECT_DOUBLE_EQ(waveform->bars().front().rect.x(), 294) << "half a step later, one bar to the left";
    // Together the two advances make a full 70 ms, so another sample is taken and the phase falls
    // back to 0.
    clock_.advance(35ms);
    const auto next = waveform->bars();
    EXPECT_DOUBLE_EQ(next[0].rect.x(), 297) << "the next sample comes in at the right edge";
    EXPECT_DOUBLE_EQ(next[1].rect.x(), 291) << "one full step to the left of it";

    auto stopped = voice_.stop();
    EXPECT_DOUBLE_EQ(waveform->bars().front().rect.x(), 297) << "not recording: phase 0";
    const std::size_t pending = clock_.pendingCount();
    clock_.advance(1s);
    EXPECT_DOUBLE_EQ(waveform->bars().front().rect.x(), 297);
    EXPECT_EQ(clock_.pendingCount(), pending) << "no frames while not recording";
    // Gives the transcription that stop() began its text, so it does not stay waiting.
    recognizer_.hears("x");
}

TEST_F(VoiceViewTest, TheOrbsHalosSwellWithTheNewestLevel) {
    auto* orb = new VoiceOrb(voice_, Qt::white);
    orb->setFixedSize(48, 48);
    themed(orb, {48, 48});
    EXPECT_EQ(orb->shownLevel(), 0) << "no levels: the halos at 62 and 60 per cent";
    EXPECT_DOUBLE_EQ(VoiceOrb::outerScale(0), 0.62);
    EXPECT_DOUBLE_EQ(VoiceOrb::innerScale(0), 0.6);
    EXPECT_DOUBLE_EQ(VoiceOrb::outerScale(1), 1.0);
    EXPECT_DOUBLE_EQ(VoiceOrb::innerScale(1), 0.82);

    record();
    speak({1.0f});                  // smoothed to 0.7
    // The ease below takes 120 ms and the next sample falls inside it, at 70 ms. A microphone
    // equal to the smoothed level leaves that level at 0.7, so the ease keeps its target.
    recognizer_.microphone = 0.7f;  // and held there
    EXPECT_EQ(orb->shownLevel(), 0) << "the easing starts from where it was";
    clock_.advance(60ms);
    // Half time of a quadratic ease-out is 1 - 0.5² = 0.75 of the way, here 0.525.
    EXPECT_NEAR(orb->shownLevel(), 0.7 * 0.75, 1e-6) << "an ease-out: three quarters at half time";
    clock_.advance(60ms);
    EXPECT_NEAR(orb->shownLevel(), 0.7, 1e-6);

    // The outer halo reaches 0.62 + 0.38 × 0.7 of the frame: 41.3 of 48 points.
    const QImage image = orb->grab().toImage();
    const double outer = 48 * VoiceOrb::outerScale(0.7) / 2;
    // With a radius of about 21.3 the first point, in row 4, is just inside the halo. Row 1 is 23
    // points from the centre and so outside it.
    EXPECT_GT(image.pixelColor(24, int(24 - outer + 2)).lightness(), image.pixelColor(24, 1).lightness());
    save(*orb, "voice orb");
    voice_.cancel();
    EXPECT_EQ(voice_.levels().size(), 0);
    // Cancelling empties the levels at once, but the orb eases down to 0. 200 ms is longer than
    // that ease.
    clock_.advance(200ms);
    EXPECT_EQ(orb->shownLevel(), 0);
}

// Levels come faster than an ease ends; the orb keeps one chain of frames, gone with it.
TEST_F(VoiceViewTest, TheOrbKeepsOneChainOfFramesAndEndsItWhenDestroyed) {
    record();
    speak({0.5f});
    // Counted while recording, so the work of sampling is already in the number and the orb
    // accounts for any difference.
    const std::size_t withoutOrb = clock_.pendingCount();
    auto orb = std::make_unique<VoiceOrb>(voice_, Qt::white);
    // Six samples, 70 ms apart, each arrive before a 120 ms ease has ended. If each started frames
    // of its own, the count would grow with them.
    speak({0.1f, 0.9f, 0.2f, 1.0f, 0.3f, 0.8f});
    EXPECT_EQ(clock_.pendingCount(), withoutOrb + 1);
    orb.reset();
    EXPECT_EQ(clock_.pendingCount(), withoutOrb);
    // Time goes on after the orb is gone, so a frame left behind would run here on a destroyed
    // widget.
    clock_.advance(1s);
    voice_.cancel();
}

TEST(VoiceRecorder, WritesTheElapsedTimeAsTheTimerDoes) {
    // Hours appear only from 3600 seconds on, and minutes get a leading zero only behind an hour:
    // 65 is 1:05, while 3725 is 1 h, 2 min and 5 s, 1:02:05.
    const std::pair<int, const char*> cases[] = {{0, "0:00"},     {9, "0:09"},       {65, "1:05"},
                                                 {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(VoiceRecorder::timerText(std::chrono::seconds(seconds)), text) << seconds;
}

TEST_F(VoiceViewTest, TheRecorderFollowsTheVoiceInputInEachStyle) {
    // All styles share one voice input, so each pass has to leave it idle for the next. The
    // cancelling at the end of the loop does that.
    for (const VoiceStyle style : VoiceStyles::all) {
        SCOPED_TRACE(VoiceStyles::rawValue(style));
        QStringList heard;
        QWidget host;
        // The callback keeps a reference to the list, which is declared before the host and so
        // outlives the recorder.
        auto* recorder = new VoiceRecorder(voice_, style, [&](const QString& text) { heard << text; }, &host);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(recorder);
        host.resize(420, 80);
        host.show();

        // Without microphoneRuns() the input stays in its starting state, where it can be
        // cancelled but not finished.
        voice_.start();
        QApplication::processEvents();
        EXPECT_FALSE(recorder->doneButton()->isEnabled()) << "starting";
        EXPECT_TRUE(recorder->cancelButton()->isEnabled());
        EXPECT_TRUE(recorder->timeLabel()->isHidden());
        EXPECT_EQ(recorder->timeLabel()->text(), "0:00");
        EXPECT_GT(recorder->timeLabel()->width(), 0) << "the hidden time keeps its width";
        EXPECT_FALSE(recorder->transcribingNotice()->isVisible());

        recognizer_.microphoneRuns();
        EXPECT_TRUE(recorder->doneButton()->isEnabled()) << "recording";
        EXPECT_TRUE(recorder->timeLabel()->isVisible());
        EXPECT_EQ(recorder->timeLabel()->text(), "0:00");
        speak({0.5f});
        // With the sample's 70 ms the recording is 65.07 s long; the label drops the fraction.
        clock_.advance(65s);
        EXPECT_EQ(recorder->timeLabel()->text(), "1:05");
        if (style == VoiceStyle::orb) {
            ASSERT_TRUE(recorder->orb());
            EXPECT_FALSE(recorder->waveform());
            EXPECT_EQ(recorder->orb()->size(), QSize(48, 48));
        } else {
            ASSERT_TRUE(recorder->waveform());
            EXPECT_EQ(recorder->waveform()->barWidth(), style == VoiceStyle::card ? 3.5 : 3);
            EXPECT_EQ(recorder->waveform()->height(), style == VoiceStyle::card ? 34 : 24);
        }

        QTest::mouseClick(recorder->doneButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(voice_.isTranscribing());
        EXPECT_TRUE(recorder->transcribingNotice()->isVisible());
        EXPECT_FALSE(recorder->doneButton()->isEnabled()) << "transcribing";
        // The two meters have no common pointer type for the conditional, so one side is cast and
        // the other converts.
        QWidget* level = recorder->waveform() ? static_cast<QWidget*>(recorder->waveform()) : recorder->orb();
        EXPECT_FALSE(level->isVisible());
        // The spaces and the line break around the text are trimmed before it is handed over.
        recognizer_.hears("  add a test \n");
        QApplication::processEvents();
        EXPECT_EQ(heard, QStringList({"add a test"}));

        // Cancelling during the transcription drops it.
        record();
        QTest::mouseClick(recorder->doneButton(), Qt::LeftButton);
        QTest::mouseClick(recorder->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(voice_.state().kind, VoiceInput::State::Kind::idle);
        // The recogniser still answers after the cancel, and this late text must not reach the
        // callback.
        recognizer_.hears("dropped");
        QApplication::processEvents();
        EXPECT_EQ(heard, QStringList({"add a test"}));
    }
}

TEST_F(VoiceViewTest, VoiceButtonsTakeTheAccentOnlyWhileProminentAndEnabled) {
    QWidget host;
    const auto theme = applyBuiltInTheme(host, "Default Dark");
    ASSERT_TRUE(theme);
    auto* done = new VoiceButton("checkmark", true, &host);
    auto* cancel = new VoiceButton("xmark", false, &host);
    const ChatPalette palette = ChatPalette::make(theme, Qt::black);
    EXPECT_EQ(done->size(), QSize(30, 30));
    EXPECT_EQ(done->fillColor(), InterfaceStyle::shared().accentColor());
    EXPECT_EQ(done->labelColor(), InterfaceStyle::shared().onAccentColor());
    done->setEnabled(false);
    EXPECT_EQ(done->fillColor(), palette.raised);
    EXPECT_EQ(done->labelColor(), palette.tertiary);
    // A button that is not prominent keeps its colours when disabled; only its counterpart above
    // changes.
    for (bool enabled : {true, false}) {
        cancel->setEnabled(enabled);
        EXPECT_EQ(cancel->fillColor(), palette.raised);
        EXPECT_EQ(cancel->labelColor(), palette.secondary);
    }

    // With no window theme the colours come from the system's text colour.
    VoiceButton bare("xmark", false);
    EXPECT_EQ(bare.labelColor(),
              ChatPalette::make(std::nullopt, QApplication::palette().color(QPalette::WindowText)).secondary);
}

namespace {

// Puts a ChatVoiceArea between a field and a toolbar and records what it tells its owner: texts in
// texts_, changes of activity in activity_. The style comes from the stored defaults, as it would
// when chosen in the menu.
class ChatVoiceAreaTest : public VoiceViewTest {
protected:
    // A null voice is allowed and stands for a chat without voice input. The signal is connected
    // after construction, so activity_ holds only later changes. Call this once per test, as it
    // uses themed().
    ChatVoiceArea& area(VoiceInput* voice) {
        area_ = new ChatVoiceArea(
            voice, [this](const QString& text) { texts_ << text; }, field_, toolbar_, defaults_, nullptr, clock_);
        QObject::connect(area_, &ChatVoiceArea::activeChanged, [this](bool active) { activity_ << active; });
        themed(area_, {460, 110});
        return *area_;
    }
    // What is shown, top to bottom.
    QString shown() const {
        QStringList parts;
        if (field_->isVisible()) parts << "field";
        if (area_->recorder() && area_->recorder()->isVisible())
            parts << "recorder " + QString::number(VoiceStyles::rawValue(area_->recorder()->style()));
        if (toolbar_->isVisible()) parts << "toolbar";
        return parts.join(", ");
    }
    // The area learns of the new style from the defaults, not from a call, and the events
    // processed here let that change arrive.
    void setStyle(int raw) {
        defaults_.setValue(VoiceStyles::storageKey, raw);
        QApplication::processEvents();
    }

    // Declared before the defaults, whose path comes from it. Each test starts with an empty store
    // of its own.
    QTemporaryDir dir_;
    Platform::UserDefaults defaults_{dir_.filePath("defaults.ini")};
    QLabel* field_ = new QLabel("Ask anything…");
    QLabel* toolbar_ = new QLabel("toolbar");
    ChatVoiceArea* area_ = nullptr;
    QStringList texts_;
    QList<bool> activity_;
};

}  // namespace

TEST_F(ChatVoiceAreaTest, WithoutVoiceInputShowsTheFieldAndTheToolbar) {
    area(nullptr);
    EXPECT_EQ(shown(), "field, toolbar");
    EXPECT_FALSE(area_->isActive());
    EXPECT_TRUE(area_->styleMark().isEmpty());
    EXPECT_TRUE(activity_.isEmpty());
}

TEST_F(ChatVoiceAreaTest, TheStyleDecidesWhatTheRecorderTakesThePlaceOf) {
    struct Case {
        int stored;
        const char* shown;
        const char* mark;
    };
    // Style 1 takes only the toolbar's place, 2 and 3 take the field's as well. The stored values
    // 0 and 4 name no style and fall back to 1.
    const Case cases[] = {{1, "field, recorder 1", "1"},
                          {2, "recorder 2", "2"},
                          {3, "recorder 3", "3"},
                          {0, "field, recorder 1", "1"},
                          {4, "field, recorder 1", "1"}};
    area(&voice_);
    for (const Case& c : cases) {
        // Changing the style while idle shows nothing new; it takes effect when the recording
        // starts.
        setStyle(c.stored);
        EXPECT_EQ(shown(), "field, toolbar") << c.stored;
        EXPECT_TRUE(area_->styleMark().isEmpty()) << c.stored;
        record();
        QApplication::processEvents();
        EXPECT_EQ(shown(), c.shown) << c.stored;
        EXPECT_EQ(area_->styleMark(), c.mark) << c.stored;
        voice_.cancel();
        QApplication::processEvents();
    }
    // One true and one false for each of the five cases. The step from starting to recording adds
    // no further entry.
    EXPECT_EQ(activity_, QList<bool>({true, false, true, false, true, false, true, false, true, false}));
}

TEST_F(ChatVoiceAreaTest, FollowsAStyleChangeMidRecordingAndHandsTheTextOver) {
    area(&voice_);
    record();
    speak({0.3f, 0.8f, 0.5f});
    QApplication::processEvents();
    EXPECT_EQ(shown(), "field, recorder 1");
    EXPECT_EQ(area_->styleMark(), "1");
    save(window_, "voice area inline");

    // Picked from the microphone's menu.
    std::unique_ptr<QMenu> menu(makeVoiceStyleMenu(defaults_, nullptr));
    const auto actions = menu->actions();
    // The first entry is the heading, so the index of each style's entry is also its stored
    // number.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "说话时的样子（候选）");
    EXPECT_EQ(actions[1]->text(), "1 · 一排");
    EXPECT_EQ(actions[2]->text(), "2 · 大波形");
    EXPECT_EQ(actions[3]->text(), "3 · 圆");
    // Nothing has been stored yet, so the default style carries the mark.
    EXPECT_TRUE(actions[1]->isChecked());
    // The voice input is not touched: the same recording goes on while the recorder changes its
    // look.
    actions[2]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(defaults_.value(VoiceStyles::storageKey).toInt(), 2);
    EXPECT_EQ(shown(), "recorder 2");
    EXPECT_EQ(area_->styleMark(), "2");
    speak({0.9f, 0.2f, 0.6f, 1.0f, 0.4f});
    save(window_, "voice area card");
    setStyle(3);
    speak({1.0f});
    clock_.advance(200ms);
    EXPECT_EQ(shown(), "recorder 3");
    save(window_, "voice area orb");

    QTest::mouseClick(area_->recorder()->doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    save(window_, "voice area orb transcribing");
    recognizer_.hears("rename the test");
    QApplication::processEvents();
    EXPECT_EQ(texts_, QStringList({"rename the test"}));
    EXPECT_EQ(shown(), "field, toolbar");
    // Once the text is handed over the recorder is gone, not merely hidden.
    EXPECT_FALSE(area_->recorder());
}

TEST_F(ChatVoiceAreaTest, AVoiceInputThatGoesAwayTakesTheRecorderWithIt) {
    // Made with new so that the test can destroy it in the middle of a recording.
    auto* voice = new VoiceInput(recognizer_, clock_);
    area(voice);
    voice->start();
    recognizer_.microphoneRuns();
    speak({0.5f});
    EXPECT_EQ(shown(), "field, recorder 1");
    delete voice;
    // No events are processed after the delete, so the area has to react within the destruction
    // itself.
    EXPECT_EQ(shown(), "field, toolbar");
    EXPECT_FALSE(area_->isActive());
    // Lets waiting frames run and paints once more, both of which have to manage without the voice
    // input.
    clock_.advance(1s);
    window_.grab();
}

TEST_F(ChatVoiceAreaTest, TheAppearingPartFadesInOverAFifthOfASecond) {
    area(&voice_);
    record();
    // Read before the clock moves: the new part starts out fully transparent. It is about half
    // there after 90 ms and complete by 190 ms.
    EXPECT_EQ(area_->fadeOpacity(), 0);
    clock_.advance(90ms);
    EXPECT_NEAR(area_->fadeOpacity(), 0.5, 0.05);
    clock_.advance(100ms);
    EXPECT_EQ(area_->fadeOpacity(), 1);
    voice_.cancel();
    EXPECT_EQ(area_->fadeOpacity(), 0) << "the toolbar comes back the same way";
    clock_.advance(200ms);
    EXPECT_EQ(area_->fadeOpacity(), 1);
}
