/*
 * Turns the failure words of image drops, key presses and prompts into translated messages, and
 * reports an unavailable transcript. Each message function ends in a general text, so an unknown
 * word still gives the user something to read.
 */
#include "TolvaCore/Chat/ChatConnection.h"

#include <QCoreApplication>

namespace {

QString text(const char* english) { return QCoreApplication::translate("ChatConnection", english); }

}  // namespace

// "no-session" and "ended" share one message, here as in the other two functions.
QString ChatDrop::failureMessage(const QString& word) {
    if (word == u"too-large") return text("The image is too large to send.");
    if (word == u"no-directory") return text("Couldn't tell which folder the agent is working in.");
    if (word == u"no-session" || word == u"ended") return text("The terminal has ended.");
    if (word == u"unavailable") return text("This machine's Tolva is too old to receive images. Update it first.");
    return text("Couldn't send the image.");
}

QString ChatKeysFailure::message(const QString& word) {
    if (word == u"no-session" || word == u"ended") return text("The terminal has ended.");
    if (word == u"screen-changed") return text("The prompt on screen has changed. Answer in the terminal.");
    if (word == u"foreground-changed") return text("The agent isn't running in that terminal anymore.");
    return text("Couldn't reach the terminal.");
}

// Unlike the key failures, this covers text that can't be delivered as it is: multi-line text the
// program won't take, or nothing at all.
QString promptFailureMessage(const QString& word) {
    if (word == u"foreground-changed") return text("The agent isn't running in that terminal anymore.");
    if (word == u"not-bracketed") return text("The program in that terminal can't take multi-line text.");
    if (word == u"no-session" || word == u"ended") return text("The terminal has ended.");
    if (word == u"empty") return text("There's nothing to send.");
    return text("Couldn't reach the terminal.");
}

// The failure is posted to the executor instead of being delivered inline; the closure owns the
// handler, so it outlives this call.
void ChatConnection::failUnavailable(TranscriptHandler handler, Platform::MainExecutor& executor) {
    executor.post(
        [handler = std::move(handler)] { handler(ChatTranscriptEvent::failed(QStringLiteral("unavailable"))); });
}
