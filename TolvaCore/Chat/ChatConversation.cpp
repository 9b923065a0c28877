/*
 * Follows an agent's transcript and completes the word being typed in the draft. start()
 * subscribes through the connection; the handler pushes events into the inbox, takeIn() drains it
 * a limited number of rows per event-loop turn, and handle() applies each one and signals the
 * change. A failure drops the subscription, and the word "unavailable" also schedules another
 * start(). open() moves to another file by stopping, replacing the transcript and starting again
 * if it had been started. Code that resumes later checks first whether the conversation, the draft
 * or the connection has changed meanwhile.
 */
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatConversationSupport.h"

#include "Platform/Async/Background.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

using namespace ChatConversationSupport;

namespace {

QString failureMessage(const QString& word) {
    if (word == u"unavailable") return text("Chat isn't available for this terminal right now.");
    if (word == u"no-session") return text("The terminal has ended.");
    if (word == u"unknown-agent") return text("Chat doesn't support this agent yet.");
    return text("Couldn't read the conversation.");
}

// An unsigned 64-bit decimal number, a leading "+" allowed.
std::optional<quint64> position(QStringView row) {
    // One plus sign is dropped and the digits are checked by hand, since toULongLong() would also
    // take a sign or surrounding spaces. "+42" gives 42, while "", "++4" and "4a" give none, as
    // does 18446744073709551616, one more than fits.
    if (row.startsWith(u'+')) row = row.sliced(1);
    if (row.isEmpty() || !std::all_of(row.begin(), row.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = row.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Kept out of the coroutine: g++ 12 evaluates both arms of a conditional inside co_await.
QFuture<std::optional<QString>> typed(ChatConnection& connection, const QString& text, const QUuid& session,
                                      bool submit) {
    return submit ? connection.sendPrompt(text, session) : connection.typeText(text, session);
}

}  // namespace

ChatConversation::ChatConversation(const QUuid& session, AgentKind agent, const QString& path,
                                   ChatConnection* connection, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), session_(session), agent_(agent), path_(path),
      transcript_(agent, ChatTranscript::isSubagentPath(path)),
      connection_(connection ? connection->weak() : ChatConnection::Weak()), executor_(executor) {}

ChatConversation::~ChatConversation() {
    retry_.cancel();
    olderTimeout_.cancel();
    cancelCompleting();
}

void ChatConversation::setDraft(const QString& draft) { assign(draft_, draft, &ChatConversation::draftChanged); }

void ChatConversation::see(ChatInputMode mode) {
    if (seenModes_.contains(mode)) return;
    seenModes_.insert(mode);
    emit seenModesChanged();
}

// Following the transcript.

void ChatConversation::start() {
    isStarted_ = true;
    if (subscription_) return;
    ChatConnection* connection = this->connection();
    if (!connection) return;
    retry_.cancel();
    retry_ = {};
    if (!path_.isEmpty()) {
        QPointer<ChatConversation> self(this);
        // The token is stored once openTranscript() returns, so a failure has to arrive after
        // that; handled earlier, its reset of subscription_ would be overwritten with the token of
        // a subscription that has ended.
        subscription_ = connection->openTranscript(session_, agent_, path_, [self](const ChatTranscriptEvent& event) {
            if (!self) return;
            self->inbox_.push(event);
            self->takeIn();
        });
    } else if (!transcript_.isLoaded) {
        transcript_.apply({TranscriptBatch::Kind::backlog, 0, {}, 0, false});
        emit transcriptChanged();
    }
}

void ChatConversation::stop() {
    isStarted_ = false;
    retry_.cancel();
    retry_ = {};
    olderTimeout_.cancel();
    setLoadingOlder(false);
    if (ChatConnection* connection = this->connection(); subscription_ && connection)
        connection->closeTranscript(*subscription_);
    subscription_.reset();
    inbox_.clear();
    letGoLeftOut();
}

void ChatConversation::takeIn() {
    // With a limit of 100 rows and 70 taken this turn, the next take() is asked for at most 30.
    while (takenThisTurn_ < TranscriptInbox::turnRows) {
        const auto entry = inbox_.take(TranscriptInbox::turnRows - takenThisTurn_);
        if (!entry) break;
        // An event whose row count is zero still counts as one, so a long run of them cannot keep
        // the loop going past the limit.
        takenThisTurn_ += std::max<std::size_t>(1, TranscriptInbox::rowsOf(entry->event));
        handle(*entry);
    }
    // One turn end is posted at a time; later calls in the same turn find the flag set and return.
    // A call that took nothing posts none, which ends the chain once the inbox is empty.
    if (takenThisTurn_ == 0 || std::exchange(turnEndPosted_, true)) return;
    // Behind whatever waits, so input and painting come first; the rest is taken next turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            turnEndPosted_ = false;
            takenThisTurn_ = 0;
            letGoLeftOut();
            takeIn();
        },
        Qt::QueuedConnection);
}

void ChatConversation::letGoLeftOut() {
    if (auto leftOut = inbox_.takeLeftOut(); !leftOut.empty()) Platform::letGoInBackground(std::move(leftOut));
}

void ChatConversation::handle(const TranscriptInbox::Entry& entry) {
    const ChatTranscriptEvent& event = entry.event;
    if (const auto* failed = event.failure()) {
        subscription_.reset();
        setLoadingOlder(false);
        assign(failure_, std::optional(failureMessage(failed->word)), &ChatConversation::failureChanged);
        // Other failures stay until start() or open() is called again; this one is tried again
        // after three seconds, and again after each further "unavailable".
        if (failed->word == u"unavailable") {
            QPointer<ChatConversation> self(this);
            retry_ = executor_.schedule(3s, [self] {
                if (!self) return;
                self->retry_ = {};
                self->start();
            });
        }
        return;
    }
    const TranscriptBatch& batch = *event.batch();
    assign(failure_, std::optional<QString>(), &ChatConversation::failureChanged);
    if (batch.kind == TranscriptBatch::Kind::older) {
        setLoadingOlder(false);
        olderTimeout_.cancel();
    }
    if (entry.leavesOut)
        transcript_.applyAfterGap(batch);
    else
        transcript_.apply(batch);
    emit transcriptChanged();
    settlePending();
}

// Drops the pending message once the transcript shows that it arrived: more user messages than at
// the baseline, a longer queue, or the text itself in the queue. With a baseline of 4, the fifth
// user message settles it, whatever its text.
void ChatConversation::settlePending() {
    if (!pendingMessage_) return;
    if (userItemCount() > pendingBaseline_ || transcript_.queued.size() > pendingQueueBaseline_ ||
        transcript_.queued.contains(pendingMessage_->trimmed()))
        setPendingMessage(std::nullopt);
}

int ChatConversation::userItemCount() const {
    return int(std::count_if(transcript_.items.begin(), transcript_.items.end(),
                             [](const ChatItem& item) { return std::holds_alternative<ChatUserMessage>(item.kind); }));
}

void ChatConversation::open(const QString& path, AgentKind agent) {
    if (path == path_ && agent == agent_) return;
    // After newConversation() a late report of the old file must not bring the left conversation
    // back; the same path under another agent is let through.
    if (!path.isEmpty() && path == abandonedPath_ && agent == agent_) return;
    if (agent == agent_) {
        // Read before the transcript is replaced below, as the recorded model comes from its rows.
        // When none is recorded, the earlier value stays.
        if (auto model = ChatModelState::recorded(transcript_.rows))
            assign(previousModel_, std::move(model), &ChatConversation::previousModelChanged);
    } else {
        setMode(std::nullopt);
        assign(screenModel_, std::optional<ChatModelState>(), &ChatConversation::screenModelChanged);
        assign(previousModel_, std::optional<ChatModelState>(), &ChatConversation::previousModelChanged);
        assign(seenModes_, QSet<ChatInputMode>(), &ChatConversation::seenModesChanged);
    }
    // Opening a real path lifts the ban on the abandoned one, so that one can be opened again
    // later; an empty path leaves the ban in place.
    if (!path.isEmpty()) abandonedPath_.reset();
    // Taken before stop(), which clears isStarted_.
    const bool wasStarted = isStarted_;
    stop();
    assign(path_, path, &ChatConversation::pathChanged);
    assign(agent_, agent, &ChatConversation::agentChanged);
    transcript_ = ChatTranscript(agent, ChatTranscript::isSubagentPath(path));
    emit transcriptChanged();
    pendingBaseline_ = 0;
    pendingQueueBaseline_ = 0;
    assign(failure_, std::optional<QString>(), &ChatConversation::failureChanged);
    // The last send's error spoke of the conversation left.
    setSendError(std::nullopt);
    if (wasStarted) start();
}

void ChatConversation::loadOlder() {
    if (!subscription_ || !transcript_.hasOlder || isLoadingOlder_) return;
    setLoadingOlder(true);
    if (ChatConnection* connection = this->connection())
        connection->loadOlder(*subscription_, transcript_.epoch, transcript_.start);
    olderTimeout_.cancel();
    QPointer<ChatConversation> self(this);
    // The timeout merely lowers the flag so that another request can be made; an older batch that
    // arrives after the ten seconds is still applied.
    olderTimeout_ = executor_.schedule(10s, [self] {
        if (self) self->setLoadingOlder(false);
    });
}

ChatConversation::Task<std::optional<QByteArray>> ChatConversation::loadImage(ChatImageRef image) {
    const QString key = image.row + u':' + QString::number(image.index);
    if (auto cached = images_.find(key)) co_return cached;
    const auto at = position(image.row);
    ChatConnection* connection = this->connection();
    if (!at || !connection) co_return std::nullopt;
    auto data = co_await Platform::awaited(executor_, connection->transcriptImage(session_, path_, *at, image.index),
                                           std::optional<QByteArray>());
    if (data) images_.insert(key, *data);
    co_return data;
}

// Null when the agent is not Claude, the task has no agent ID, the connection is gone or no path
// can be formed. The new conversation shares this one's session, connection and executor; the
// caller owns it and has to start it.
std::unique_ptr<ChatConversation> ChatConversation::subagentConversation(const ChatTool& tool) const {
    ChatConnection* connection = this->connection();
    if (agent_ != AgentKind::claude || !tool.agentID || !connection) return nullptr;
    const auto path = ChatTranscript::subagentPath(path_, *tool.agentID);
    if (!path) return nullptr;
    return std::make_unique<ChatConversation>(session_, agent_, *path, connection, executor_);
}

// The connection's operations.

ChatConversation::Task<std::optional<QString>> ChatConversation::readScreen() {
    ChatConnection* connection = this->connection();
    if (!connection) co_return std::nullopt;
    co_return co_await Platform::awaited(executor_, connection->readScreen(session_), std::optional<QString>());
}

ChatConversation::Task<std::optional<QString>> ChatConversation::keys(QStringList keys, QStringList screen) {
    const std::optional<QString> noAnswer = QStringLiteral("no-answer");
    ChatConnection* connection = this->connection();
    if (!connection) co_return noAnswer;
    co_return co_await Platform::awaited(executor_, connection->sendKeys(keys, session_, screen), noAnswer);
}

ChatConversation::Task<std::optional<QString>> ChatConversation::prompt(QString text, bool submit) {
    const std::optional<QString> noAnswer = promptFailureMessage(QStringLiteral("no-answer"));
    ChatConnection* connection = this->connection();
    if (!connection) co_return noAnswer;
    co_return co_await Platform::awaited(executor_, typed(*connection, text, session_, submit), noAnswer);
}

// Completion.

void ChatConversation::cancelCompleting() {
    if (completing_) *completing_ = true;
    completing_.reset();
}

void ChatConversation::updateSuggestions() {
    cancelCompleting();
    const auto word = ChatCompletion::word(draft_);
    if (!word) {
        setSuggestions({});
        return;
    }
    std::vector<ChatCompletion> local;
    // The agent's own commands are known here and appear at once; for other kinds the old list
    // stays until the lookup answers.
    if (word->kind == ChatCompletion::Kind::command) {
        local = ChatCompletion::ranked(ChatCompletion::commands(agent_), word->query);
        setSuggestions(local);
    }
    completing_ = std::make_shared<bool>(false);
    Platform::launch(this, lookUp(*word, std::move(local), completing_));
}

ChatConversation::Task<> ChatConversation::lookUp(ChatCompletion::Word word, std::vector<ChatCompletion> local,
                                                  std::shared_ptr<bool> cancelled) {
    // A further updateSuggestions() within 120 ms cancels this lookup before the connection is
    // asked, so fast typing costs one request.
    co_await Platform::pause(executor_, 120ms);
    ChatConnection* connection = this->connection();
    if (*cancelled || !connection) co_return;
    const auto found = co_await Platform::awaited(
        executor_, connection->complete(word.kind, word.query, agent_, session_), std::vector<ChatCompletion>());
    // The mark misses a draft changed through setDraft() alone, so the word is compared as well,
    // and an answer for another word is dropped.
    if (*cancelled || ChatCompletion::word(draft_) != word) co_return;
    std::vector<ChatCompletion> merged = std::move(local);
    // Entries already held win over found ones with the same text: if /clear and /model are held
    // and /model and /deploy are found, three remain. Commands are then ranked anew, while other
    // kinds keep the connection's order.
    for (const ChatCompletion& completion : found)
        if (std::none_of(merged.begin(), merged.end(),
                         [&](const ChatCompletion& held) { return held.text == completion.text; }))
            merged.push_back(completion);
    setSuggestions(word.kind == ChatCompletion::Kind::command ? ChatCompletion::ranked(merged, word.query) : merged);
}

void ChatConversation::accept(const ChatCompletion& completion) {
    // The draft changes first, because updateSuggestions() reads the word from it. A folder keeps
    // the completion going, so that something inside it can be picked next.
    setDraft(completion.applied(draft_));
    if (completion.isFolder()) return updateSuggestions();
    cancelCompleting();
    setSuggestions({});
}

void ChatConversation::dismissSuggestions() {
    cancelCompleting();
    setSuggestions({});
}
