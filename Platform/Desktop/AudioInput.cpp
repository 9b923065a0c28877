/*
 * Captures the default microphone on a thread of its own and passes the samples on in blocks of
 * one fixed size. The audio source is created, read and destroyed on that thread by a helper
 * object, and the opening thread waits while it starts and while it stops. Format figures are
 * copied out once the start has succeeded, so they can be asked for later without touching the
 * thread.
 */
#include "Platform/Desktop/AudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <cstring>
#include <vector>

namespace Platform {

struct AudioInput::Reader : QObject {
    std::unique_ptr<QAudioSource> source;
    QIODevice* device = nullptr;
    Buffers buffers;
    int channels = 1;
    std::vector<float> pending;

    bool start() {
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        if (input.isNull()) return false;
        QAudioFormat format = input.preferredFormat();
        format.setSampleFormat(QAudioFormat::Float);
        if (format.sampleRate() <= 0 || format.channelCount() <= 0) return false;
        channels = format.channelCount();
        source = std::make_unique<QAudioSource>(input, format);
        // The size is in bytes: 4096 stereo frames make 4096 * 2 * 4 = 32768.
        source->setBufferSize(int(bufferFrames * channels * sizeof(float)));
        device = source->start();
        if (!device || source->error() != QAudio::NoError) return false;
        QObject::connect(device, &QIODevice::readyRead, device, [this] { read(); });
        return true;
    }

    // Device reads come in any length, so what doesn't fill a block waits in `pending`. With
    // stereo, 10000 samples give one block of 8192 and leave 1808 for the next call.
    void read() {
        const QByteArray bytes = device->readAll();
        const qsizetype samples = bytes.size() / qsizetype(sizeof(float));
        const qsizetype old = qsizetype(pending.size());
        pending.resize(size_t(old + samples));
        std::memcpy(pending.data() + old, bytes.constData(), size_t(samples) * sizeof(float));
        const qsizetype chunk = bufferFrames * channels;
        qsizetype offset = 0;
        for (; qsizetype(pending.size()) - offset >= chunk; offset += chunk)
            buffers(pending.data() + offset, bufferFrames);
        pending.erase(pending.begin(), pending.begin() + offset);
    }

    void stop() {
        if (source) source->stop();
        source.reset();
    }
};

std::unique_ptr<AudioInput> AudioInput::open(Buffers buffers) {
    std::unique_ptr<AudioInput> input(new AudioInput());
    input->thread_ = std::make_unique<QThread>();
    input->thread_->setObjectName(QStringLiteral("microphone"));
    input->thread_->start();
    auto* reader = new Reader();
    reader->buffers = std::move(buffers);
    reader->moveToThread(input->thread_.get());
    // Ends with its thread, where it lives.
    QObject::connect(input->thread_.get(), &QThread::finished, reader, &QObject::deleteLater);
    input->reader_ = reader;
    bool started = false;
    // Blocking keeps `started` and the captured references valid until the reader has run. On
    // failure the returning `input` is destroyed, which also ends the thread.
    QMetaObject::invokeMethod(reader, [&] { started = reader->start(); }, Qt::BlockingQueuedConnection);
    if (!started) return nullptr;
    input->sampleRate_ = reader->source->format().sampleRate();
    input->channels_ = reader->channels;
    return input;
}

// The source has to go before the thread's event loop quits, since the blocking call needs that
// loop to run it.
AudioInput::~AudioInput() {
    if (thread_) {
        Reader* reader = reader_;
        QMetaObject::invokeMethod(reader, [reader] { reader->stop(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
    }
}

}  // namespace Platform
