// The microphone's buffers as the recording converts them, against the 85 ms one buffer of
// 4,096 frames at 48 kHz lasts, and the WAV of a whole 300-second recording.
#include "TolvaCore/Voice/VoiceCapture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void appendBuffer(benchmark::State& state) {
    const int channels = int(state.range(0));
    std::vector<float> buffer(size_t(4096 * channels));
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = float(0.3 * std::sin(double(i) * 0.05));
    auto capture = VoiceCapture::make(48000, channels, 300);
    for (auto _ : state) {
        capture->append(buffer.data(), 4096);
        // A fresh capture once full, so every round converts and stores.
        if (capture->pcm().size() >= capture->maxBytes()) capture = VoiceCapture::make(48000, channels, 300);
    }
    state.counters["buffer_ms"] = 4096.0 / 48.0;
}

void wholeRecording(benchmark::State& state) {
    const QByteArray pcm(9'600'000, '\x11');
    for (auto _ : state) benchmark::DoNotOptimize(VoiceCapture::wav(pcm, 16000, 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * pcm.size());
}

}  // namespace

BENCHMARK(appendBuffer)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeRecording)->Unit(benchmark::kMillisecond);
