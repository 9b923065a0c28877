/*
 * Reads Claude transcript rows, oldest first, into chat items, and separately follows the prompts
 * waiting in the queue. Each row is sent by its type to a function that appends items or reaches
 * back to an earlier tool when its result, shell output or notification arrives. Those tools are
 * remembered by index in the caller's list, so the same list must come with each row, and between
 * rows it may grow at the end but not be cut or reordered. Each read returns the lowest index it
 * touched. The queue reader shares no state with the item reader.
 */
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/TranscriptReading.h"
#include "TolvaCore/Chat/TranscriptTags.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <set>

using namespace TranscriptReading;

namespace {

// Removes escape sequences of the form ESC, "[", parameters, final character: the colour codes
// "[31m" and "[0m" go together with their ESC, the text between them stays.
QString strippedAnsi(QString text) {
    static const QRegularExpression sequence(QStringLiteral("\\x{1B}\\[[0-9;?]*[ -/]*[@-~]"));
    return text.remove(sequence);
}

}  // namespace

namespace ClaudeTranscript {

// Carries what one row leaves for later ones: where tools stand, which still lack a result and
// which shell inputs await output. Copying it copies all of that.
class ReadState {
public:
    explicit ReadState(bool isSubagent) : isSubagent(isSubagent) {}

    std::size_t read(const TranscriptRow& row) {
        // New items begin at this index; toolAt lowers it when the row reaches an earlier one.
        firstChanged_ = items.size();
        readRecord(row);
        return firstChanged_;
    }

    const bool isSubagent;
    std::vector<ChatItem> items;

private:
    void readRecord(const TranscriptRow& row) {
        const JSON& record = row.row;
        // In a main transcript sidechain rows belong to a sub-agent and are skipped; a sub-agent's
        // own transcript has to read them.
        if (!isSubagent && isTrue(record[u"isSidechain"])) return;
        // Derived from the row's position, so a second read gives the same ids. ChatTranscript
        // needs that to match old items with new ones.
        id_ = rowID(row.at);
        date_ = ChatItem::date(optionalText(record[u"timestamp"]));
        const QString type = text(record[u"type"]);
        if (type == u"user")
            readUser(record);
        else if (type == u"assistant")
            readAssistant(record);
        else if (type == u"system")
            readSystem(record);
        else if (type == u"attachment")
            readAttachment(record);
    }

    void append(ChatItem::Kind kind) { appendWithID(id_, std::move(kind)); }
    void appendWithID(QString id, ChatItem::Kind kind) { items.push_back({std::move(id), std::move(kind), date_}); }

    // Every change to an earlier item goes through here.
    ChatTool* toolAt(qsizetype index) {
        // Lowered on access, even if the caller then changes nothing; the reported index may be
        // too low but not too high.
        firstChanged_ = std::min(firstChanged_, std::size_t(index));
        return items[index].tool();
    }
    // Gives null without an id or when the id is unknown, as for a result whose call lies before
    // the held rows. Callers then drop the row or show a notice.
    ChatTool* toolWithID(const std::optional<QString>& id, qsizetype* index = nullptr) {
        if (!id) return nullptr;
        const auto found = toolIndex_.constFind(*id);
        if (found == toolIndex_.cend()) return nullptr;
        if (index) *index = *found;
        return toolAt(*found);
    }

    // Marks tools that got no result as interrupted once something shows that the turn is over.
    // They stay in toolIndex_, so a late result can still update them.
    void interruptOpenTools() {
        for (qsizetype index : openTools_)
            if (ChatTool* tool = toolAt(index); tool && tool->status == ChatTool::Status::running)
                tool->status = ChatTool::Status::interrupted;
        openTools_.clear();
    }

    void readUser(const JSON& record) {
        // Rows marked as meta or as a compaction summary are not the user's own words.
        if (isTrue(record[u"isMeta"]) || isTrue(record[u"isCompactSummary"])) return;
        const std::optional<JSON> content = member(record[u"message"], u"content");
        if (auto string = optionalText(content)) {
            readUserText(*string, 0);
            return;
        }
        QStringList parts;
        int images = 0;
        // Numbers the row's base64 images across tool results and the message itself, so that row
        // id and number together name one. After one base64 image in the message, a result with
        // two gets 1 and 2. Images from other sources count for the message but take no number.
        int imageNumber = 0;
        for (const JSON& block : elements(content)) {
            const QString type = text(block[u"type"]);
            if (type == u"tool_result") {
                std::vector<ChatImageRef> refs;
                for (const JSON& element : elements(block[u"content"]))
                    if (text(element[u"type"]) == u"image" && text(member(element[u"source"], u"type")) == u"base64")
                        refs.push_back({id_, imageNumber++});
                // Results are applied within the loop, before the row's own text, which may
                // interrupt the tools still open.
                readResult(block, record[u"toolUseResult"], std::move(refs));
            } else if (type == u"text") {
                parts << text(block[u"text"]);
            } else if (type == u"image") {
                ++images;
                if (text(member(block[u"source"], u"type")) == u"base64") ++imageNumber;
            }
        }
        const QString joined = parts.join(u'\n');
        // A row with only tool results has neither text nor images and adds no user message.
        if (!joined.trimmed().isEmpty() || images > 0) readUserText(joined, images);
    }

    void readUserText(const QString& text, int images) {
        // The order of the tests matters: known forms come first, then other tagged text is
        // dropped by isTagElement, and only what is left counts as typed by the user.
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u"[Request interrupted by user")) {
            interruptOpenTools();
            append(ChatNotice::interrupted());
        } else if (auto name = taggedText(u"command-name", text)) {
            const QString args = taggedText(u"command-args", text).value_or(QString()).trimmed();
            // A command, like a typed message, starts something new, so tools still open are
            // closed first; "/clear" does only that and leaves no item.
            interruptOpenTools();
            if (name->trimmed() == u"/clear") return;
            append(ChatUserMessage{{}, 0, args.isEmpty() ? *name : *name + u' ' + args, false});
        } else if (auto output = taggedText(u"local-command-stdout", text)) {
            // Codes go before trimming, so output made only of codes and blanks adds nothing.
            const QString shown = strippedAnsi(*output).trimmed();
            if (!shown.isEmpty()) append(ChatNotice::commandOutput(ClaudeTranscript::truncatedOutput(shown)));
        } else if (auto command = taggedText(u"bash-input", text)) {
            interruptOpenTools();
            ChatTool tool;
            tool.id = id_;
            tool.name = QStringLiteral("!");
            tool.kind = ChatTool::Kind::userShell;
            tool.subject = command->trimmed();
            // Taken before the append, so it is the index the tool is about to get. The tool
            // enters neither toolIndex_ nor openTools_: an interruption leaves it alone, and only
            // shell output completes it.
            pendingShells_.push_back(items.size());
            append(std::move(tool));
        } else if (text.contains(u"<bash-stdout>") || text.contains(u"<bash-stderr>")) {
            readShellOutput(text);
        } else if (trimmed.startsWith(u"<task-notification>")) {
            readNotification(text);
        } else if (!isTagElement(text)) {
            interruptOpenTools();
            append(ChatUserMessage{trimmed, images, std::nullopt, false});
        }
    }

    void readShellOutput(const QString& text) {
        // Output without a pending input, for instance because the input lies before the held
        // rows, is dropped.
        if (pendingShells_.empty()) return;
        // Output goes to the latest input still waiting, which is then no longer pending.
        const qsizetype index = pendingShells_.back();
        pendingShells_.pop_back();
        ChatTool* tool = toolAt(index);
        if (!tool) return;
        const QString err = taggedText(u"bash-stderr", text).value_or(QString());
        const QString out = taggedText(u"bash-stdout", text).value_or(QString());
        tool->output = ClaudeTranscript::truncatedOutput(nonBlankJoined({strippedAnsi(out), strippedAnsi(err)}));
        // Any stderr text means failed; no exit code is consulted.
        tool->status = err.isEmpty() ? ChatTool::Status::done : ChatTool::Status::failed;
    }

    // Updates the tool the notification names. If that tool is not known, the summary, when there
    // is one, becomes a notice of its own.
    void readNotification(const QString& text) {
        const std::optional<QString> toolID = taggedText(u"tool-use-id", text);
        if (ChatTool* tool = toolWithID(toolID ? std::optional(toolID->trimmed()) : std::nullopt)) {
            *tool = ClaudeTranscript::applyNotification(text, std::move(*tool));
            return;
        }
        const QString summary = taggedText(u"summary", text).value_or(QString()).trimmed();
        if (!summary.isEmpty()) append(ChatNotice::info(summary));
    }

    void readResult(const JSON& block, const std::optional<JSON>& structured, std::vector<ChatImageRef> images) {
        qsizetype index = 0;
        ChatTool* tool = toolWithID(optionalText(block[u"tool_use_id"]), &index);
        if (!tool) return;
        // Erased even when the result only reports a background launch. Such a tool stays running
        // but is no longer open, so a later interruption does not touch it and its notification
        // can finish it.
        openTools_.erase(index);
        *tool = ClaudeTranscript::applyResult(block, std::move(*tool), structured, std::move(images));
    }

    void readAssistant(const JSON& record) {
        const JSON::Array& blocks = elements(member(record[u"message"], u"content"));
        // The text of such a row tells of a failed request, not a reply, so it becomes an error
        // notice and ends the open tools.
        if (isTrue(record[u"isApiErrorMessage"])) {
            interruptOpenTools();
            append(ChatNotice::error(texts(blocks).join(u'\n').trimmed()));
            return;
        }
        for (std::size_t position = 0; position < blocks.size(); ++position) {
            const JSON& block = blocks[position];
            // Uses the place in the block list, so blocks that show nothing still count: the third
            // block of a row gets ".2" whatever came before it.
            const QString blockID = id_ + u'.' + QString::number(position);
            const QString type = text(block[u"type"]);
            if (type == u"text") {
                const QString reply = text(block[u"text"]).trimmed();
                if (!reply.isEmpty() && reply != u"No response requested.")
                    appendWithID(blockID, ChatAssistantText{reply});
            } else if (type == u"thinking") {
                const QString thinking = text(block[u"thinking"]).trimmed();
                if (!thinking.isEmpty()) appendWithID(blockID, ChatThinking{thinking});
            } else if (type == u"tool_use" && text(block[u"name"]) == u"SubagentHandback") {
                // Shown as a reply and not entered as a tool, so a result for this call finds
                // nothing and is dropped.
                const QString message = text(member(block[u"input"], u"message")).trimmed();
                if (!message.isEmpty()) appendWithID(blockID, ChatAssistantText{message});
            } else if (type == u"tool_use") {
                ChatTool tool = ClaudeTranscript::makeTool(block, blockID);
                // The index the tool will have after the append below; both records need it.
                const qsizetype index = items.size();
                toolIndex_.insert(tool.id, index);
                openTools_.insert(index);
                // Copied first, because the tool itself is moved away in the same call.
                QString toolID = tool.id;
                appendWithID(std::move(toolID), std::move(tool));
            }
        }
    }

    void readSystem(const JSON& record) {
        const QString content = text(record[u"content"]).trimmed();
        const std::optional<QString> subtype = optionalText(record[u"subtype"]);
        const auto appendUnlessEmpty = [&](ChatNotice notice) {
            if (!content.isEmpty()) append(std::move(notice));
        };
        // Ends the turn: tools still open will be shown as interrupted even if no duration can be
        // read.
        if (subtype == u"turn_duration") {
            interruptOpenTools();
            if (auto seconds = workedSeconds(record[u"durationMs"])) append(ChatNotice::worked(*seconds));
        } else if (subtype == u"compact_boundary") {
            append(ChatNotice::compacted());
        } else if (subtype == u"away_summary") {
            appendUnlessEmpty(ChatNotice::recap(content));
        } else if (subtype == u"local_command") {
            const QString output =
                strippedAnsi(taggedText(u"local-command-stdout", content).value_or(QString())).trimmed();
            if (!output.isEmpty()) append(ChatNotice::commandOutput(ClaudeTranscript::truncatedOutput(output)));
        } else if (subtype == u"informational" || subtype == u"scheduled_task_fire") {
            appendUnlessEmpty(ChatNotice::info(content));
        } else if (subtype != u"stop_hook_summary" && text(record[u"level"]) == u"error") {
            // Other subtypes, and rows without one, show only at level "error"; a stop hook
            // summary does not show even then.
            appendUnlessEmpty(ChatNotice::error(content));
        }
    }

    // Takes a prompt that was queued while the agent worked. Open tools are left alone, unlike
    // with a typed message, as the turn goes on.
    void readAttachment(const JSON& record) {
        const std::optional<JSON> attachment = record[u"attachment"];
        if (!attachment || !attachment->object() || text(member(attachment, u"type")) != u"queued_command") return;
        const std::optional<JSON> prompt = member(attachment, u"prompt");
        QString promptText = optionalText(prompt).value_or(QString());
        int images = 0;
        // A list holds text and image blocks; the images are only counted, the texts joined by
        // line.
        if (prompt && prompt->array()) {
            for (const JSON& element : *prompt->array())
                if (text(element[u"type"]) == u"image") ++images;
            promptText = texts(*prompt->array()).join(u'\n');
        }
        // Tested before the general "<" check below, which would drop it.
        if (promptText.startsWith(u"<task-notification>")) {
            readNotification(promptText);
            return;
        }
        promptText = promptText.trimmed();
        if (promptText.startsWith(u'<')) return;
        append(ChatUserMessage{promptText, images, std::nullopt, true});
    }

    QString id_;
    std::optional<QDateTime> date_;
    // Tool id to index in items; a later call with the same id takes the entry over.
    QHash<QString, qsizetype> toolIndex_;
    // Used as a stack: the last input is the first to get output.
    std::vector<qsizetype> pendingShells_;
    // Tools still without a result block. Ordered, though only membership matters.
    std::set<qsizetype> openTools_;
    std::size_t firstChanged_ = 0;
};

}  // namespace ClaudeTranscript

namespace {

// The text of a user row that took a prompt off the queue, if any.
std::optional<QString> dequeuedText(const JSON& record) {
    const std::optional<JSON> content = member(record[u"message"], u"content");
    if (auto string = optionalText(content)) return string->trimmed();
    const JSON::Array& blocks = elements(content);
    // A row with a tool result answers the agent and took nothing off the queue, even if it also
    // holds text.
    for (const JSON& block : blocks)
        if (text(block[u"type"]) == u"tool_result") return std::nullopt;
    const QString joined = texts(blocks).join(u'\n');
    if (joined.isEmpty()) return std::nullopt;
    return joined.trimmed();
}

}  // namespace

namespace ClaudeTranscript {

Reader::Reader(bool isSubagent) : state_(std::make_unique<ReadState>(isSubagent)) {}
// Copies the whole state, so two copies of a transcript read on without disturbing each other.
Reader::Reader(const Reader& other) : state_(std::make_unique<ReadState>(*other.state_)) {}
Reader& Reader::operator=(const Reader& other) {
    if (this != &other) state_ = std::make_unique<ReadState>(*other.state_);
    return *this;
}
// Defined here, where ReadState is complete, as deleting it requires.
Reader::~Reader() = default;

std::size_t Reader::read(const TranscriptRow& row, std::vector<ChatItem>& items) {
    // Lends the caller's list to the state without copying; the second swap hands it back. Between
    // rows the state's own list is empty, so copying a reader does not copy the items.
    state_->items.swap(items);
    const std::size_t changed = state_->read(row);
    state_->items.swap(items);
    return changed;
}

std::vector<ChatItem> items(const std::vector<TranscriptRow>& rows, bool isSubagent) {
    Reader reader(isSubagent);
    std::vector<ChatItem> result;
    for (const TranscriptRow& row : rows) reader.read(row, result);
    return result;
}

// Follows the queue from its operation rows and from user rows that show a queued prompt was
// taken.
void QueueReader::read(const TranscriptRow& row) {
    const JSON& record = row.row;
    const QString type = text(record[u"type"]);
    if (type == u"queue-operation") {
        const QString content = text(record[u"content"]);
        const QString operation = text(record[u"operation"]);
        // A dequeue with nothing held is ignored, as its enqueue may lie before the held rows.
        // "remove" takes out the first equal entry only.
        if (operation == u"enqueue")
            queue_ << content;
        else if (operation == u"dequeue" && !queue_.isEmpty())
            queue_.removeFirst();
        else if (operation == u"remove")
            queue_.removeOne(content);
        else if (operation == u"popAll")
            queue_.clear();
    } else if (type == u"user" && !isTrue(record[u"isSidechain"])) {
        if (auto taken = dequeuedText(record)) {
            // Both sides are trimmed before comparing, and only the first match goes. A prompt
            // that was never queued changes nothing.
            const auto found =
                std::ranges::find_if(queue_, [&](const QString& entry) { return entry.trimmed() == *taken; });
            if (found != queue_.end()) queue_.erase(found);
        }
    }
}

// Entries that are blank or begin with "<" are left out here but stay in queue_; removing them
// there would make a later dequeue take the wrong entry.
QStringList QueueReader::waiting() const {
    QStringList waiting;
    for (const QString& entry : queue_)
        if (const QString trimmed = entry.trimmed(); !trimmed.isEmpty() && !trimmed.startsWith(u'<'))
            waiting << trimmed;
    return waiting;
}

QStringList queued(const std::vector<TranscriptRow>& rows) {
    QueueReader reader;
    for (const TranscriptRow& row : rows) reader.read(row);
    return reader.waiting();
}

}  // namespace ClaudeTranscript
