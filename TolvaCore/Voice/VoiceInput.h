#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

// What records and transcribes a dictation: the microphone and the speech recognizer.
class VoiceRecognizer {
public:
    virtual ~VoiceRecognizer() = default;

    // Opens the microphone; `started` gets nothing once it runs, else the failure's message.
    virtual void start(std::function<void(std::optional<QString> failure)> started) = 0;
    // The microphone's level now, nominally 0 to 1.
    virtual float level() const = 0;
    // Ends the recording; `done` gets the text heard, else the failure's message.
    virtual void finish(std::function<void(std::expected<QString, QString>)> done) = 0;
    // Drops the recording; no text follows.
    virtual void cancel() = 0;
};

// The voice input of a chat: its state, the microphone level sampled while recording, and
// the three actions. Main thread only.
class VoiceInput final : public QObject {
    Q_OBJECT
public:
    using Clock = Platform::MainExecutor::Clock;
    using Duration = Platform::MainExecutor::Duration;

    struct State {
        enum class Kind { idle, starting, recording, transcribing };
        Kind kind = Kind::idle;
        Clock::time_point since{};  // when the recording began, for `recording`

        bool operator==(const State&) const = default;
        static State recording(Clock::time_point since) { return {Kind::recording, since}; }
    };

    static constexpr Duration levelInterval = std::chrono::milliseconds(70);
    static constexpr int keptLevels = 120;
    static inline const QString nothingHeard = QStringLiteral("Didn't catch anything. Try again.");
    // For a failure that says nothing itself.
    static inline const QString didNotWork = QStringLiteral("Voice input didn't work. Try again.");

    // Dictated text after the text already there: one space between them only after an ASCII
    // letter, digit or ".,!?;:" and before an ASCII letter or digit.
    static QString appending(const QString& text, const QString& to);

    VoiceInput(VoiceRecognizer& recognizer, Platform::MainExecutor& executor, QObject* parent = nullptr);
    ~VoiceInput() override;

    const State& state() const { return state_; }
    bool isActive() const { return state_.kind != State::Kind::idle; }
    bool isRecording() const { return state_.kind == State::Kind::recording; }
    bool isTranscribing() const { return state_.kind == State::Kind::transcribing; }
    // Smoothed levels from 0 to 1, newest last.
    const QList<float>& levels() const { return levels_; }
    Clock::time_point levelsUpdatedAt() const { return levelsUpdatedAt_; }
    // Why the last dictation gave no text; empty when it did.
    const QString& failureText() const { return failureText_; }
    void dismissFailure();
    Platform::MainExecutor& executor() const { return executor_; }

    // From idle: starting, then recording once the microphone runs.
    void start();
    // From recording: transcribing, then idle with the trimmed text; nothing when not
    // recording, when nothing was heard, on a failure or after a cancel meanwhile.
    QFuture<std::optional<QString>> stop();
    // Back to idle from any state, the recording dropped.
    void cancel();

signals:
    void changed();

private:
    void setState(State state);
    void scheduleSample();
    void sample();
    void stopSampling();

    VoiceRecognizer& recognizer_;
    Platform::MainExecutor& executor_;
    State state_;
    QList<float> levels_;
    Clock::time_point levelsUpdatedAt_{};
    QString failureText_;
    Platform::ScheduledAction sampling_;
    // Counts starts and cancels, so answers of an earlier dictation are ignored.
    quint64 dictation_ = 0;
};
