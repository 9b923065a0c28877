/*
 * Lets a test play the microphone and the transcriber by storing the callbacks and running them on
 * demand.
 */
#pragma once

#include "TolvaCore/Voice/VoiceInput.h"

#include <utility>

// A recognizer the test answers: the microphone starts, and the text comes, when told.
class ScriptedVoiceRecognizer final : public VoiceRecognizer {
public:
    float microphone = 0;
    int cancels = 0;

    void start(std::function<void(std::optional<QString>)> started) override { started_ = std::move(started); }
    float level() const override { return microphone; }
    void finish(std::function<void(std::expected<QString, QString>)> done) override { done_ = std::move(done); }
    // Only counts; callbacks already stored stay pending.
    void cancel() override { ++cancels; }

    bool isStarting() const { return bool(started_); }
    bool isTranscribing() const { return bool(done_); }
    // The stored callback is emptied before it runs, so it may call start again without its new
    // callback being lost. No message means success. Call this only while isStarting() holds,
    // since an empty std::function throws.
    void microphoneRuns() { std::exchange(started_, {})(std::nullopt); }
    void microphoneFails(const QString& message) { std::exchange(started_, {})(message); }
    void hears(const QString& text) { std::exchange(done_, {})(text); }
    void fails(const QString& message) { std::exchange(done_, {})(std::unexpected(message)); }
    // Forgets the recording without ever answering.
    void dropsTheAnswer() { done_ = {}; }

private:
    std::function<void(std::optional<QString>)> started_;
    std::function<void(std::expected<QString, QString>)> done_;
};
