#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Voice/VoiceCapture.h"
#include "TolvaCore/Voice/VoiceInput.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>

#include <expected>
#include <functional>
#include <memory>

// Records the microphone and has the recording transcribed: 0.5 to 300 seconds of 16 kHz
// mono speech, sent as a WAV file through the transcribe action. Main thread only.
class RecordingVoiceRecognizer final : public QObject, public VoiceRecognizer {
    Q_OBJECT
public:
    static constexpr double maxSeconds = 300;
    static constexpr qsizetype shortestBytes = VoiceCapture::sampleRate;  // half a second
    // Gives the text of a WAV recording, or the failure's words.
    using Transcribe = std::function<QFuture<std::expected<QString, QString>>(const QByteArray& wav)>;
    // An open microphone: it reads until `input` goes.
    struct Opened {
        std::shared_ptr<void> input;
        int sampleRate;
        int channels;
    };
    // Opens the microphone with a handler for its buffers; none when it does not start.
    using Microphone = std::function<std::optional<Opened>(std::function<void(const float*, qsizetype)>)>;

    explicit RecordingVoiceRecognizer(Transcribe transcribe, Microphone microphone = {}, QObject* parent = nullptr);
    ~RecordingVoiceRecognizer() override;

    void start(std::function<void(std::optional<QString> failure)> started) override;
    float level() const override;
    void finish(std::function<void(std::expected<QString, QString>)> done) override;
    void cancel() override;

    bool isRecording() const { return bool(input_); }

private:
    struct Sink;
    Transcribe transcribe_;
    Microphone microphone_;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<void> input_;
};

// A recognizer without a microphone, for sample data: a lively level and a fixed text.
class SampleVoiceRecognizer final : public VoiceRecognizer {
public:
    SampleVoiceRecognizer(QString text, Platform::MainExecutor& executor);

    void start(std::function<void(std::optional<QString>)> started) override;
    float level() const override;
    void finish(std::function<void(std::expected<QString, QString>)> done) override;
    void cancel() override {}

private:
    QString text_;
    Platform::MainExecutor& executor_;
    Platform::MainExecutor::Clock::time_point started_;
};
