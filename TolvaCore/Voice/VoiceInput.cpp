/*
 * Takes a dictation from idle through starting and recording to transcribing and back, driven by
 * the three actions and the recognizer's answers. While recording, sample reschedules itself and
 * adds a smoothed level each time. Answers may come after a cancel, a new start or this object's
 * end, so each callback checks the pointer, the dictation number and the state before changing
 * anything.
 */
#include "TolvaCore/Voice/VoiceInput.h"

#include "Platform/Async/FutureWatch.h"

#include <QPointer>

#include <algorithm>

VoiceInput::VoiceInput(VoiceRecognizer& recognizer, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), recognizer_(recognizer), executor_(executor), levelsUpdatedAt_(executor.now()) {}

namespace {
bool isAsciiLetterOrDigit(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }
// A failure's words, or ours when it has none.
QString failureWords(const QString& message) { return message.trimmed().isEmpty() ? VoiceInput::didNotWork : message; }
}  // namespace

QString VoiceInput::appending(const QString& text, const QString& to) {
    if (to.isEmpty() || text.isEmpty()) return to + text;
    const QChar last = to.back();
    // "Hi" and "there" become "Hi there", while after "(" or a line break nothing is inserted.
    const bool afterWord = isAsciiLetterOrDigit(last) || QStringView(u".,!?;:").contains(last);
    return to + (afterWord && isAsciiLetterOrDigit(text.front()) ? QStringLiteral(" ") : QString()) + text;
}

// The scheduled sample holds a plain this, so it must not outlive the object.
VoiceInput::~VoiceInput() { sampling_.cancel(); }

void VoiceInput::setState(State state) {
    // An unchanged state emits nothing, so other fields are set before the call for listeners to
    // find them current.
    if (state == state_) return;
    state_ = state;
    emit changed();
}

void VoiceInput::dismissFailure() {
    if (failureText_.isEmpty()) return;
    failureText_.clear();
    emit changed();
}

void VoiceInput::start() {
    if (isActive()) return;
    const quint64 dictation = ++dictation_;
    failureText_.clear();
    levels_.clear();
    // Set before the recognizer is called, so that an answer given at once finds the state it
    // expects.
    setState({State::Kind::starting});
    recognizer_.start([self = QPointer(this), dictation](std::optional<QString> failure) {
        if (!self || self->dictation_ != dictation || self->state_.kind != State::Kind::starting) return;
        if (failure) {
            self->failureText_ = failureWords(*failure);
            self->setState({});
            return;
        }
        self->setState(State::recording(self->executor_.now()));
        self->scheduleSample();
    });
}

void VoiceInput::scheduleSample() {
    sampling_ = executor_.schedule(levelInterval, [this] { sample(); });
}

void VoiceInput::sample() {
    const float level = std::clamp(recognizer_.level(), 0.0f, 1.0f);
    const float previous = levels_.isEmpty() ? 0.0f : levels_.last();
    // Rises faster than it falls: from 0, a level of 1 gives 0.7, and silence after it 0.455.
    const float rate = level > previous ? 0.7f : 0.35f;
    levels_.append(previous + rate * (level - previous));
    // Drops the oldest levels; 120 at 70 ms apart cover about 8.4 seconds.
    if (levels_.size() > keptLevels) levels_.remove(0, levels_.size() - keptLevels);
    levelsUpdatedAt_ = executor_.now();
    emit changed();
    scheduleSample();
}

void VoiceInput::stopSampling() { sampling_.cancel(); }

QFuture<std::optional<QString>> VoiceInput::stop() {
    if (!isRecording()) return Platform::finished(std::optional<QString>());
    stopSampling();
    setState({State::Kind::transcribing});
    auto [future, fulfil] = Platform::promised<std::optional<QString>>();
    recognizer_.finish([self = QPointer(this), dictation = dictation_, fulfil](std::expected<QString, QString> heard) {
        // A late answer still fulfils the future, with nothing, but leaves the state to the newer
        // dictation.
        if (!self || self->dictation_ != dictation || !self->isTranscribing()) return fulfil(std::nullopt);
        self->failureText_ = heard ? QString() : failureWords(heard.error());
        const QString text = heard ? heard->trimmed() : QString();
        if (heard && text.isEmpty()) self->failureText_ = nothingHeard;
        // Idle comes before the result, so whoever waits for the text can start again straight
        // away.
        self->setState({});
        fulfil(text.isEmpty() ? std::nullopt : std::optional(text));
    });
    // A recognizer that drops its answer unsent cancels the future: that is no text.
    return future.onCanceled([] { return std::optional<QString>(); });
}

void VoiceInput::cancel() {
    if (!isActive()) return;
    // Counted up before the recognizer is told, so an answer it gives during its cancel is already
    // outdated.
    ++dictation_;
    stopSampling();
    recognizer_.cancel();
    levels_.clear();
    setState({});
}
