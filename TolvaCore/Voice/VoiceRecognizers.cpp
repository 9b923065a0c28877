/*
 * Records speech through an injected microphone and passes it on as a WAV for transcription, or
 * imitates that with a moving level and a fixed text. In the recording case, start opens the
 * microphone and then publishes a capture in a shared sink, which the buffer handler fills and
 * level reads under the sink's mutex. finish or cancel ends the recording by letting go of both
 * the input and the sink. Failures reach the callbacks as words ready to show.
 */
#include "TolvaCore/Voice/VoiceRecognizers.h"

#include "Platform/Desktop/AudioInput.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Voice/VoiceRecordingError.h"

#include <QPointer>
#include <QRandomGenerator>

#include <cmath>
#include <mutex>

// Where the microphone's thread puts its buffers: the capture, once there is one.
struct RecordingVoiceRecognizer::Sink {
    std::mutex mutex;
    std::shared_ptr<VoiceCapture> capture;
};

RecordingVoiceRecognizer::RecordingVoiceRecognizer(Transcribe transcribe, Microphone microphone, QObject* parent)
    : QObject(parent), transcribe_(std::move(transcribe)), microphone_(std::move(microphone)) {
    if (!microphone_)
        microphone_ = [](std::function<void(const float*, qsizetype)> buffers) -> std::optional<Opened> {
            std::shared_ptr<Platform::AudioInput> input = Platform::AudioInput::open(std::move(buffers));
            if (!input) return std::nullopt;
            return Opened{input, input->sampleRate(), input->channels()};
        };
}

RecordingVoiceRecognizer::~RecordingVoiceRecognizer() = default;

void RecordingVoiceRecognizer::start(std::function<void(std::optional<QString>)> started) {
    auto sink = std::make_shared<Sink>();
    // The handler owns a share of the sink, not of the recognizer, so a late buffer still finds
    // valid memory. Buffers that come before the capture is set are dropped.
    auto opened = microphone_([sink](const float* samples, qsizetype frames) {
        std::shared_ptr<VoiceCapture> capture;
        {
            std::lock_guard lock(sink->mutex);
            capture = sink->capture;
        }
        // Appending happens outside the lock, which covers only the copying of the pointer.
        if (capture) capture->append(samples, frames);
    });
    // The capture needs the rate and channel count of the opened device, so it can't exist before
    // the microphone does.
    std::shared_ptr<VoiceCapture> capture =
        opened ? VoiceCapture::make(opened->sampleRate, opened->channels, maxSeconds) : nullptr;
    if (!capture) return started(description(VoiceRecordingError::noMicrophone));
    {
        std::lock_guard lock(sink->mutex);
        sink->capture = std::move(capture);
    }
    sink_ = std::move(sink);
    input_ = std::move(opened->input);
    started(std::nullopt);
}

float RecordingVoiceRecognizer::level() const {
    if (!sink_) return 0;
    std::lock_guard lock(sink_->mutex);
    return sink_->capture ? sink_->capture->level() : 0;
}

void RecordingVoiceRecognizer::finish(std::function<void(std::expected<QString, QString>)> done) {
    // The microphone stops first: no buffer comes after this.
    input_.reset();
    const std::shared_ptr<Sink> sink = std::exchange(sink_, nullptr);
    // Nothing to finish: start failed or never ran, or the recording was already finished or
    // cancelled.
    if (!sink) return done(std::unexpected(description(VoiceRecordingError::failed)));
    const QByteArray pcm = sink->capture->pcm();
    // At 16,000 samples a second and two bytes each, the 16,000 byte minimum is half a second.
    if (pcm.size() < shortestBytes) return done(std::unexpected(description(VoiceRecordingError::tooShort)));
    Platform::whenFinished(transcribe_(VoiceCapture::wav(pcm, VoiceCapture::sampleRate, 1)), this, std::move(done));
}

void RecordingVoiceRecognizer::cancel() {
    input_.reset();
    sink_.reset();
}

SampleVoiceRecognizer::SampleVoiceRecognizer(QString text, Platform::MainExecutor& executor)
    : text_(std::move(text)), executor_(executor), started_(executor.now()) {}

void SampleVoiceRecognizer::start(std::function<void(std::optional<QString>)> started) {
    started_ = executor_.now();
    started(std::nullopt);
}

float SampleVoiceRecognizer::level() const {
    const double t = std::chrono::duration<double>(executor_.now() - started_).count();
    const double pulse = std::pow(std::abs(std::sin(6.5 * t)), 3);
    const double swell = std::pow(std::abs(std::sin(1.1 * t)), 1.5);
    // For about 2.3 of every 7.9 seconds the gate drops the level to 4%, like a pause between
    // sentences.
    const double gate = std::sin(0.8 * t) < -0.6 ? 0.04 : 1;
    const double jitter = 0.6 + 0.4 * QRandomGenerator::global()->generateDouble();
    return float(gate * pulse * (0.35 + 0.65 * swell) * jitter);
}

void SampleVoiceRecognizer::finish(std::function<void(std::expected<QString, QString>)> done) {
    // The task holds its own copies of the text and callback, so it doesn't need the recognizer.
    executor_.schedule(std::chrono::milliseconds(900), [done = std::move(done), text = text_] { done(text); });
}
