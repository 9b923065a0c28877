/*
 * Converts microphone buffers to PCM as they arrive, measures their level and wraps PCM as a WAV
 * file. The resampler's sum and boundary outlive each append, so one output sample can span two
 * buffers. The mutex guards what append shares with the readers, which get copies.
 */
#include "TolvaCore/Voice/VoiceCapture.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

std::unique_ptr<VoiceCapture> VoiceCapture::make(int inputRate, int channels, double maxSeconds) {
    if (inputRate <= 0 || channels <= 0) return nullptr;
    // Rounding down to whole samples before doubling keeps the cap even: 60 seconds give 1,920,000
    // bytes.
    const auto maxBytes = qsizetype(maxSeconds * sampleRate) * 2;
    return std::unique_ptr<VoiceCapture>(new VoiceCapture(inputRate, channels, maxBytes));
}

VoiceCapture::VoiceCapture(int inputRate, int channels, qsizetype maxBytes)
    : step_(double(inputRate) / sampleRate), channels_(channels), maxBytes_(maxBytes), toBoundary_(step_) {}

float VoiceCapture::level(const float* samples, qsizetype frames, int channels) {
    if (!samples || frames <= 0 || channels <= 0) return 0;
    double squares = 0;
    for (qsizetype i = 0; i < frames; ++i) squares += double(samples[i * channels]) * samples[i * channels];
    const double rms = std::sqrt(squares / double(frames));
    // The floor keeps silence from reaching log10(0); it is -140 dB, which clamps to level 0. At
    // -25 dB the level is 0.5.
    const double decibels = 20 * std::log10(std::max(rms, 1e-7));
    return float(std::clamp((decibels + 50) / 50, 0.0, 1.0));
}

void VoiceCapture::append(const float* samples, qsizetype frames) {
    const float heard = level(samples, frames, channels_);
    std::lock_guard lock(mutex_);
    // Set before the cap is checked, so the level keeps following the microphone once the
    // recording is full.
    level_ = heard;
    if (pcm_.size() >= maxBytes_) return;
    // Each output sample is the mean of the input it spans, channels mixed down.
    QByteArray converted;
    converted.reserve(qsizetype(double(frames) / step_ + 2) * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        double mixed = 0;
        for (int c = 0; c < channels_; ++c) mixed += samples[i * channels_ + c];
        mixed /= channels_;
        // The share of this frame not yet used. At 44100 Hz a step is 2.75625 frames, so the third
        // frame gives 0.75625 to the first sample and 0.24375 to the next. Below 16 kHz one frame
        // can complete several samples.
        double left = 1.0;
        while (left > 0) {
            const double take = std::min(left, toBoundary_);
            sum_ += mixed * take;
            toBoundary_ -= take;
            left -= take;
            // Allows for rounding left over from the subtractions, which would otherwise delay a
            // sample.
            if (toBoundary_ > 1e-9) continue;
            const double value = std::clamp(sum_ / step_, -1.0, 1.0);
            const qint16 sample = qint16(std::lround(value * 32767));
            char bytes[2];
            qToLittleEndian(sample, bytes);
            converted.append(bytes, 2);
            sum_ = 0;
            // Adding the step, not assigning it, carries that remainder on, so the error doesn't
            // build up.
            toBoundary_ += step_;
        }
    }
    const qsizetype room = maxBytes_ - pcm_.size();
    // Cuts at the cap and to an even count, so no sample is split.
    const qsizetype count = std::min(room, converted.size()) & ~qsizetype(1);
    if (count >= 2) pcm_.append(converted.constData(), count);
}

float VoiceCapture::level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

QByteArray VoiceCapture::pcm() const {
    std::lock_guard lock(mutex_);
    return pcm_;
}

QByteArray VoiceCapture::wav(const QByteArray& pcm, quint32 sampleRate, quint16 channels) {
    QByteArray file;
    file.reserve(44 + pcm.size());
    const auto u32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        file.append(bytes, 4);
    };
    const auto u16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        file.append(bytes, 2);
    };
    const auto size = quint32(pcm.size());
    file.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
    u32(size + 36);
    file.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(sampleRate);
    u32(channels * 2u * sampleRate);
    u16(quint16(channels * 2));
    u16(16);
    file.append("data");
    u32(size);
    file.append(pcm);
    return file;
}
