/*
 * Keeps the attachments of the draft and sends draft and attachments to the agent as typed
 * prompts. send first checks that no menu awaits an answer, then stores each attachment through
 * the connection, and types the resulting paths with the message. recordSent notes a text just
 * before it is typed, and failSend takes back the pending message and restores the draft.
 * isSending_ keeps a second send out while one is suspended.
 */
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatConversationSupport.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

using namespace std::chrono_literals;

using namespace ChatConversationSupport;

namespace {

constexpr std::size_t recentLimit = 5;

// A stored path is typed into the agent's input: a line feed or other control character
// in it would submit or garble a partial prompt.
bool isTypable(const QString& path) {
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString withoutTrailingBlanks(QString text) {
    while (text.endsWith(u' ') || text.endsWith(u'\t')) text.chop(1);
    return text;
}

}  // namespace

// Attachments.

void ChatConversation::attach(const QByteArray& data, const QString& name) {
    attach(std::vector{ChatAttachment::make(name, data)});
}

// One signal covers the whole batch.
void ChatConversation::attach(std::vector<ChatAttachment> attachments) {
    std::ranges::move(attachments, std::back_inserter(attachments_));
    emit attachmentsChanged();
}

void ChatConversation::removeAttachment(const QUuid& id) {
    std::erase_if(attachments_, [&](const ChatAttachment& attachment) { return attachment.id == id; });
    emit attachmentsChanged();
}

// Matches by id against the list taken when sending began, so attachments added in the meantime
// stay.
void ChatConversation::removeSent(const std::vector<ChatAttachment>& sent) {
    std::erase_if(attachments_, [&](const ChatAttachment& attachment) {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const ChatAttachment& each) { return each.id == attachment.id; });
    });
    emit attachmentsChanged();
}

// Sending.

ChatConversation::Task<> ChatConversation::send(bool agentWaiting) {
    // Draft and attachments are copied before the first suspension, as both can change while the
    // send is under way. The untrimmed draft is kept for restoring.
    const QString savedDraft = draft_;
    const std::vector<ChatAttachment> sent = attachments_;
    const QString message = draft_.trimmed();
    if ((message.isEmpty() && sent.empty()) || isSending_ || !connection()) co_return;
    assign(isSending_, true, &ChatConversation::isSendingChanged);
    setSendError(std::nullopt);

    if (co_await awaitsAnswer(agentWaiting)) {
        setSendError(text("The agent is waiting for your answer. Reply to that first, above or in the terminal."));
    } else {
        // Cleared only after the check above, so a send turned away by a waiting question leaves
        // the draft in place.
        setDraft(QString());
        QStringList paths;
        std::optional<QString> failed;
        for (const ChatAttachment& attachment : sent) {
            const ChatDrop unreachable = ChatDrop::failed(ChatDrop::failureMessage(QString::fromLatin1("unreachable")));
            ChatDrop drop = unreachable;
            // Fetched anew for each attachment because the connection may go away during a wait.
            // Without one, drop keeps the unreachable failure it was given.
            if (ChatConnection* connection = this->connection())
                drop = co_await Platform::awaited(
                    executor_, connection->drop(attachment.data, attachment.name, session_), unreachable);
            if (const auto* dropFailed = std::get_if<ChatDrop::Failed>(&drop.value)) {
                failed = dropFailed->message;
                break;
            }
            const QString& path = std::get<ChatDrop::Saved>(drop.value).path;
            if (!isTypable(path)) {
                failed = ChatDrop::failureMessage(QString::fromLatin1("unknown"));
                break;
            }
            paths << path;
        }
        // One failed attachment stops the whole send before anything is typed.
        if (!failed) {
            const QString pathText = ChatAttachment::pathText(paths);
            if (message.startsWith(u'/')) {
                // A slash command and its paths go in a single prompt, so that the paths become
                // its arguments: "/review" with the path text "a.png " gives "/review a.png".
                const QString combined = paths.isEmpty() ? message : message + u' ' + withoutTrailingBlanks(pathText);
                recordSent(combined);
                failed = co_await prompt(combined, true);
                if (!failed && !paths.isEmpty()) removeSent(sent);
            } else if (paths.isEmpty()) {
                recordSent(message);
                failed = co_await prompt(message, true);
            } else if (message.isEmpty()) {
                // Attachments alone are not recorded, so no pending message appears for them.
                failed = co_await prompt(pathText, true);
                if (!failed) removeSent(sent);
            } else {
                failed = co_await prompt(pathText, false);
                if (!failed) {
                    // The paths have been typed by now, so the attachments go even if the message
                    // then fails; a retry would otherwise type them twice.
                    removeSent(sent);
                    recordSent(message);
                    failed = co_await prompt(message, true);
                }
            }
        }
        if (failed) failSend(*failed, savedDraft);
    }
    assign(isSending_, false, &ChatConversation::isSendingChanged);
}

// The cheap signs come first. The screen is read only when they say no, to catch a menu that menu_
// does not show yet. An unreadable screen counts as no question.
ChatConversation::Task<bool> ChatConversation::awaitsAnswer(bool agentWaiting) {
    if (agentWaiting || menu_) co_return true;
    const auto screen = co_await readScreen();
    co_return screen&& TerminalMenu::parse(*screen);
}

void ChatConversation::failSend(const QString& message, const QString& savedDraft) {
    setSendError(message);
    setPendingMessage(std::nullopt);
    // Text typed since the send began wins over the old draft.
    if (draft_.isEmpty()) setDraft(savedDraft);
}

// Must run before the prompt is typed, so that the baselines count the user items and queued
// messages without this one.
void ChatConversation::recordSent(const QString& text) {
    recentSends_.push_back({text, executor_.now()});
    if (recentSends_.size() > recentLimit) recentSends_.erase(recentSends_.begin(), recentSends_.end() - recentLimit);
    setPendingMessage(text);
    pendingBaseline_ = userItemCount();
    pendingQueueBaseline_ = int(transcript_.queued.size());
    const QUuid token = QUuid::createUuid();
    pendingToken_ = token;
    QPointer<ChatConversation> self(this);
    // The token lets only the latest send's timer clear the pending message: after sends at 0 and
    // 20 seconds, the timer firing at 30 finds a newer token, and the message stays until 50. The
    // QPointer covers a conversation destroyed before then.
    executor_.schedule(30s, [self, token] {
        if (self && self->pendingToken_ == token) self->setPendingMessage(std::nullopt);
    });
}
