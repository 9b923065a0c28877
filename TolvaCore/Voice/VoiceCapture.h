#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <mutex>

// One recording: the microphone's float samples, converted as they come to 16 kHz mono
// 16-bit little-endian PCM and kept up to a cap, with the level of the latest buffer. The
// audio thread appends; the main thread reads.
class VoiceCapture {
public:
    static constexpr int sampleRate = 16000;

    // None for a format without a rate or a channel.
    static std::unique_ptr<VoiceCapture> make(int sampleRate, int channels, double maxSeconds);

    // Interleaved frames of the input's channels; called on the audio thread.
    void append(const float* samples, qsizetype frames);
    float level() const;
    QByteArray pcm() const;
    qsizetype maxBytes() const { return maxBytes_; }

    // The level of one buffer, 0 to 1 over -50 to 0 dB of its first channel's rms.
    static float level(const float* samples, qsizetype frames, int channels);
    // A WAV file of 16-bit PCM samples.
    static QByteArray wav(const QByteArray& pcm, quint32 sampleRate, quint16 channels);

private:
    VoiceCapture(int inputRate, int channels, qsizetype maxBytes);

    const double step_;  // input frames per output sample
    const int channels_;
    const qsizetype maxBytes_;
    mutable std::mutex mutex_;
    // Area-averaging resampler: the input still owed to the next output sample.
    double toBoundary_;
    double sum_ = 0;
    QByteArray pcm_;
    float level_ = 0;
};
