#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QThread;

namespace Platform {

// The default microphone, read on a thread of its own as 32-bit float samples at the device's
// own rate, handed over in buffers of `bufferFrames` frames (channels interleaved).
class AudioInput {
public:
    static constexpr qsizetype bufferFrames = 4096;
    // Called on the input's thread with `frames` frames of `channels` samples each.
    using Buffers = std::function<void(const float* samples, qsizetype frames)>;

    // None when there is no input device or it does not start.
    static std::unique_ptr<AudioInput> open(Buffers buffers);
    // Stops reading; no buffer is handed over once it returns.
    ~AudioInput();

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

private:
    struct Reader;
    AudioInput() = default;

    std::unique_ptr<QThread> thread_;
    Reader* reader_ = nullptr;  // lives on the thread
    int sampleRate_ = 0;
    int channels_ = 0;
};

}  // namespace Platform
