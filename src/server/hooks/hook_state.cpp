#include "server/hooks/hook_state.h"

#include "base/base64.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <set>

namespace server::hooks {

namespace {

const char* kind_word(RecordKind kind) {
    switch (kind) {
    case RecordKind::start: return "start";
    case RecordKind::compaction: return "compaction";
    case RecordKind::open: return "open";
    case RecordKind::close: return "close";
    case RecordKind::other: break;
    }
    return "other";
}

bool is_kind(const LogRecord& record, RecordKind kind) {
    return record.identity && record.identity->first == kind_word(kind);
}

// Keeps the last start and the subagents still open: what rebuilds the agent's state.
void compact(EventLog& log) {
    const auto& records = log.records();
    std::optional<std::size_t> last_start;
    std::map<std::string, std::size_t> open;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LogRecord& record = *records[i];
        if (is_kind(record, RecordKind::start))
            last_start = i;
        else if (is_kind(record, RecordKind::open))
            open[record.identity->second] = i;
        else if (is_kind(record, RecordKind::close))
            open.erase(record.identity->second);
    }
    std::set<std::size_t> kept;
    if (last_start) kept.insert(*last_start);
    for (const auto& [key, position] : open) kept.insert(position);
    EventLog::Records remaining;
    for (std::size_t position : kept) remaining.push_back(records[position]);
    log.keep(std::move(remaining));
}

bool same_or_unknown(const std::optional<std::int32_t>& a, const std::optional<std::int32_t>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

MessageIdentity message_identity(const HookMessage& message, const HookIdentity& identity) {
    MessageIdentity result;
    result.identity.conversation = identity.agent_session;
    result.identity.pid = identity.pid;
    auto subagent = first_string(message.payload, {"agent_id", "agentId"});
    if (subagent && *subagent != "main") result.identity.subagent = subagent;
    if (identity.end_resume_or_clear.value_or(false))
        result.retention = Retention::forget;
    else if (result.identity.subagent)
        result.retention = Retention::drop_subagent;
    return result;
}

HookRecord hook_record(PreparedHook prepared) {
    HookRecord record;
    record.data = std::move(prepared.data);
    std::visit(
        [&](auto& activity) {
            using A = std::decay_t<decltype(activity)>;
            if constexpr (std::is_same_v<A, SessionStarted>) record.kind = RecordKind::start;
            // A new prompt starts a turn: what earlier turns recorded is no longer needed.
            else if constexpr (std::is_same_v<A, PromptSubmitted>)
                record.kind = RecordKind::compaction;
            else if constexpr (std::is_same_v<A, SubagentStarted>) {
                record.kind = RecordKind::open;
                record.key = activity.name;
            } else if constexpr (std::is_same_v<A, SubagentStopped>) {
                record.kind = RecordKind::close;
                record.key = activity.name;
            }
        },
        prepared.activity);
    return record;
}

bool process_alive(std::int32_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool apply_to_session(EventLog& log, std::optional<ReportingIdentity>& current, const MessageIdentity& message,
                      const HookRecord& record, std::optional<std::uint64_t> time, const AliveTest& alive) {
    const ReportingIdentity& incoming = message.identity;
    bool start = record.kind == RecordKind::start;
    bool other_conversation = false;
    if (!current) {
        current = incoming;
    } else if (current->conversation == incoming.conversation) {
        bool agree = !current->subagent || !incoming.subagent || *current->subagent == *incoming.subagent;
        if (agree) {
            if (!current->subagent) current->subagent = incoming.subagent;
            if (!current->pid) current->pid = incoming.pid;
        } else if (start && same_or_unknown(current->pid, incoming.pid)) {
            current->subagent = incoming.subagent;
            if (!current->pid) current->pid = incoming.pid;
        } else {
            other_conversation = true;
        }
    } else {
        other_conversation = true;
    }
    if (other_conversation) {
        // The agent that reports here stays in charge while it lives.
        if (current->pid && alive(*current->pid)) return false;
        if (!current->pid && !start) return false;
        log.clear();
        current = incoming;
    }
    if (message.retention == Retention::drop_subagent) current->subagent.reset();
    if (message.retention == Retention::forget) current.reset();

    if (start) log.clear();
    if (record.kind == RecordKind::compaction) compact(log);
    log.push(
        LogRecord{time, std::pair{std::string(kind_word(record.kind)), record.key}, base::base64_encode(record.data)});
    return true;
}

}  // namespace server::hooks
