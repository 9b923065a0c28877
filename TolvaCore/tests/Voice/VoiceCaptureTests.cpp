// The recording's conversion to 16 kHz mono, its level, its cap and its WAV form, and the
// recording recognizer over a microphone the test plays.

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Voice/VoiceCapture.h"
#include "TolvaCore/Voice/VoiceRecognizers.h"
#include "TolvaCore/Voice/VoiceRecordingError.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds interleaved samples with the same value in every channel of a frame, so that mixing to
// mono or taking one channel both keep the amplitude.
std::vector<float> tone(int rate, int channels, qsizetype frames, double amplitude, double hertz = 440) {
    std::vector<float> samples(size_t(frames * channels));
    for (qsizetype i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i * channels + c)] = float(amplitude * std::sin(2 * M_PI * hertz * double(i) / rate));
    return samples;
}

// WAV numbers are little-endian whatever the host is. The offset counts bytes and is not checked
// against the length.
quint32 u32(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 u16(const QByteArray& bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

}  // namespace

TEST(VoiceCapture, MeasuresTheLevelOfTheFirstChannel) {
    const std::vector<float> silence(4096 * 2, 0.0f);
    std::vector<float> square(4096);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 1.0f : -1.0f;
    // rms 0.1 is -20 dB; the second channel is not looked at.
    std::vector<float> tenth(4096 * 2);
    // The second channel is at full scale on purpose: if it were mixed in, the result would rise
    // well above the expected 0.6.
    for (size_t i = 0; i < 4096; ++i) {
        tenth[2 * i] = i % 2 ? 0.1f : -0.1f;
        tenth[2 * i + 1] = 1.0f;
    }
    // The level is a decibel scale, not the rms itself: -20 dB gives 0.6 and 0 dB gives 1, which
    // fits a straight line starting from 0 at -50 dB. Zero frames and a null pointer must both
    // read as silence.
    const struct {
        const char* name;
        const float* samples;
        qsizetype frames;
        int channels;
        float expected;
    } cases[] = {
        {"silence", silence.data(), 4096, 2, 0.0f},   {"-20 dB", tenth.data(), 4096, 2, 0.6f},
        {"full scale", square.data(), 4096, 1, 1.0f}, {"no frames", square.data(), 0, 1, 0.0f},
        {"no samples", nullptr, 4096, 1, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VoiceCapture::level(c.samples, c.frames, c.channels), c.expected, 1e-4) << c.name;
}

TEST(VoiceCapture, ConvertsToSixteenKilohertzMono) {
    const struct {
        int rate;
        int channels;
    } formats[] = {{48000, 2}, {44100, 1}, {16000, 1}, {8000, 2}};
    for (const auto& f : formats) {
        const auto capture = VoiceCapture::make(f.rate, f.channels, 300);
        ASSERT_TRUE(capture);
        // One second in buffers of 4,096 frames and a rest.
        const std::vector<float> second = tone(f.rate, f.channels, f.rate, 0.5);
        // The position counts frames, so it is multiplied by the channel count to find the sample.
        // At 44,100 Hz this makes ten full buffers and a last one of 3,140 frames.
        for (qsizetype at = 0; at < f.rate; at += 4096)
            capture->append(second.data() + at * f.channels, std::min<qsizetype>(4096, f.rate - at));
        const QByteArray pcm = capture->pcm();
        // One second is 16,000 samples of two bytes whatever the input rate; the tolerance allows
        // resampling to be one sample off.
        EXPECT_NEAR(double(pcm.size()), 32000.0, 2.0) << f.rate;
        // Still the tone: its peak near half scale.
        qint16 peak = 0;
        for (int i = 0; i + 1 < pcm.size(); i += 2)
            peak = std::max(peak, qFromLittleEndian<qint16>(pcm.constData() + i));
        EXPECT_NEAR(peak / 32767.0, 0.5, 0.03) << f.rate;
    }
    // A format without a rate or without channels yields no capture, so callers must test the
    // result before using it.
    EXPECT_FALSE(VoiceCapture::make(0, 1, 300));
    EXPECT_FALSE(VoiceCapture::make(48000, 0, 300));
}

TEST(VoiceCapture, StopsAtItsCapWhileTheLevelFollows) {
    const auto capture = VoiceCapture::make(16000, 1, 300);
    // 300 seconds x 16,000 samples x 2 bytes.
    EXPECT_EQ(capture->maxBytes(), 9'600'000);
    const std::vector<float> loud = tone(16000, 1, 16000, 1.0);
    for (int second = 0; second < 300; ++second) capture->append(loud.data(), 16000);
    // A buffer larger than the room left adds only the room.
    const auto small = VoiceCapture::make(16000, 1, 0.1);
    // The cap of 0.1 seconds is 3,200 bytes, or 1,600 frames. The first call takes 1,000 frames
    // and the second has room for 600 of its 1,000.
    small->append(loud.data(), 1000);
    small->append(loud.data(), 1000);
    EXPECT_EQ(small->pcm().size(), 3200);

    EXPECT_EQ(capture->pcm().size(), 9'600'000);
    const std::vector<float> quiet(4096, 0.0f);
    // The recording is already full, so these samples are dropped, yet the level must still fall
    // to 0 with them.
    capture->append(quiet.data(), 4096);
    EXPECT_EQ(capture->pcm().size(), 9'600'000);
    EXPECT_EQ(capture->level(), 0.0f);
    const QByteArray wav = VoiceCapture::wav(capture->pcm(), 16000, 1);
    // The RIFF size leaves out its own first 8 bytes, so it is the data size plus 36, while the
    // field at 40 holds the data size alone.
    EXPECT_EQ(u32(wav, 4), 9'600'036u);
    EXPECT_EQ(u32(wav, 40), 9'600'000u);
    // No frames add nothing.
    small->append(loud.data(), 0);
    EXPECT_EQ(small->pcm().size(), 3200);
}

TEST(VoiceCapture, WritesTheWavHeader) {
    const QByteArray wav = VoiceCapture::wav(QByteArray(32000, '\1'), 16000, 1);
    EXPECT_EQ(wav.size(), 32044);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 32036u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 1u);
    EXPECT_EQ(u32(wav, 24), 16000u);
    EXPECT_EQ(u32(wav, 28), 32000u);
    EXPECT_EQ(u16(wav, 32), 2u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 32000u);
    // Covers two channels, where both derived fields change: 44,100 x 2 x 2 = 176,400 bytes per
    // second is 0x0002b110, stored as 10 b1 02 00, followed by the frame size 4 as 04 00.
    EXPECT_EQ(VoiceCapture::wav(QByteArray(8, '\0'), 44100, 2).mid(28, 6), QByteArray::fromHex("10b10200"
                                                                                               "0400"));
}

namespace {

// A microphone the test speaks into at 16 kHz mono.
struct PlayedMicrophone {
    std::function<void(const float*, qsizetype)> buffers;
    bool opens = true;
    // The returned function keeps a pointer to this object, so the microphone must outlive the
    // recognizer and stay where it is. `opens` is read at each call, which lets a test refuse a
    // later start.
    RecordingVoiceRecognizer::Microphone open() {
        return [this](std::function<void(const float*, qsizetype)> handler)
                   -> std::optional<RecordingVoiceRecognizer::Opened> {
            // Kept so that the test can push samples by hand, directly from its own thread.
            buffers = std::move(handler);
            if (!opens) return std::nullopt;
            return RecordingVoiceRecognizer::Opened{std::make_shared<int>(0), 16000, 1};
        };
    }
};

std::expected<QString, QString> finished(RecordingVoiceRecognizer& recognizer) {
    std::optional<std::expected<QString, QString>> result;
    // The result may arrive through the event loop, so events are processed until the callback has
    // run. The callback writes to a local variable, which stays valid because the function does
    // not return before that; a callback that never came would keep it here forever.
    recognizer.finish([&](std::expected<QString, QString> heard) { result = heard; });
    while (!result) QCoreApplication::processEvents();
    return *result;
}

}  // namespace

TEST(RecordingVoiceRecognizer, SendsHalfASecondOrMore) {
    PlayedMicrophone microphone;
    QList<QByteArray> sent;
    RecordingVoiceRecognizer recognizer(
        [&](const QByteArray& wav) {
            sent << wav;
            return Platform::finished(std::expected<QString, QString>(QStringLiteral("heard")));
        },
        microphone.open());
    // Finishing without a start must still answer, with an error, and the cancel after it must
    // leave the recognizer able to start.
    EXPECT_EQ(finished(recognizer), std::unexpected(description(VoiceRecordingError::failed))) << "no recording";
    recognizer.cancel();

    const std::vector<float> speech = tone(16000, 1, 8000, 0.3);
    const struct {
        qsizetype frames;
        // At 16 kHz, 8,000 frames are exactly half a second and are accepted; one frame less is
        // too short. The second case also shows that a new start drops the earlier samples, as the
        // two together would be long enough.
        std::expected<QString, QString> expected;
    } cases[] = {
        {8000, QString("heard")},
        {7999, std::unexpected(description(VoiceRecordingError::tooShort))},
    };
    for (const auto& c : cases) {
        // The outer optional tells whether the callback ran, the inner one whether it carried a
        // failure. It is checked right after start(), so the callback has to run before that call
        // returns.
        std::optional<std::optional<QString>> started;
        recognizer.start([&](std::optional<QString> failure) { started = failure; });
        ASSERT_TRUE(started.has_value());
        ASSERT_FALSE(started->has_value());
        microphone.buffers(speech.data(), c.frames);
        EXPECT_GT(recognizer.level(), 0.0f);
        EXPECT_EQ(finished(recognizer), c.expected) << c.frames;
        EXPECT_FALSE(recognizer.isRecording());
    }
    // Only the accepted recording reached the sender: a 44-byte header and 8,000 samples of two
    // bytes.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].size(), 44 + 16000);

    microphone.opens = false;
    std::optional<std::optional<QString>> started;
    recognizer.start([&](std::optional<QString> failure) { started = failure; });
    // A microphone that does not open is reported through the same callback and must not leave the
    // recognizer in the recording state.
    EXPECT_EQ(started, std::optional(std::optional(description(VoiceRecordingError::noMicrophone))));
    EXPECT_FALSE(recognizer.isRecording());
}

TEST(VoiceRecordingError, MapsTheBackEndsErrors) {
    using Account::Error;
    // Among the server answers, 403 and 503 mean the service is unavailable, while 429 and 500
    // count as plain failures, like a network error.
    const struct {
        Error error;
        VoiceRecordingError expected;
    } cases[] = {
        {Error::server(503, ""), VoiceRecordingError::unavailable},
        {Error::server(403, ""), VoiceRecordingError::unavailable},
        {Error::server(500, ""), VoiceRecordingError::failed},
        {Error::server(429, ""), VoiceRecordingError::failed},
        {Error::unauthorized(), VoiceRecordingError::signInRequired},
        {Error::network("x"), VoiceRecordingError::failed},
    };
    for (const auto& c : cases) EXPECT_EQ(voiceRecordingError(c.error), c.expected) << c.error.status;
}
