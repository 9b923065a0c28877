/*
 * Folds one terminal's agent events and typed keys into a single activity value. reduce decides
 * whether an event belongs to the activity, creates or replaces it, records the metadata, then
 * hands the kind to applyMain or applySubagent, depending on whether the event names a sub-agent.
 * Both work on the same state: status, detail, waiter_ and the asks_ queue of open permission
 * requests. handleSignal is the second way in and turns keys into settle or resume without an
 * event. The free functions at the end derive a turn's summary line and a session's folder.
 */
#include "TolvaCore/Agents/AgentActivity.h"

#include "TolvaCore/Agents/AgentRecognition.h"
#include "TolvaCore/Agents/AgentText.h"

namespace {

// Joins several lambdas into one visitor for std::visit; the using declaration puts their call
// operators into one overload set.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// turnSummary strips these from the front of a line one by one, in any mix, so "## - Done" becomes
// "Done". Digits are not among them, so "1. Done" keeps its number.
bool isMarkdownLead(QChar c) {
    return AgentText::isWhitespace(c) || c == u'#' || c == u'>' || c == u'*' || c == u'-' || c == u'+';
}

}  // namespace

// model, lastActivity and the private waiting state have no parameter here and start empty.
AgentActivity::AgentActivity(AgentKind agent, std::optional<QString> title, std::optional<QString> prompt,
                             AgentStatus status, std::optional<Detail> detail, std::vector<Subagent> subagents,
                             bool isUnread, std::optional<QString> conversationID, std::optional<qint32> processID,
                             std::optional<QString> directory, std::optional<QString> transcriptPath)
    : agent(agent), title(std::move(title)), prompt(std::move(prompt)), status(status), detail(std::move(detail)),
      subagents(std::move(subagents)), isUnread(isUnread), conversationID(std::move(conversationID)),
      processID(processID), directory(std::move(directory)), transcriptPath(std::move(transcriptPath)) {}

// processID stays empty, so accepts does not turn away a later SessionStarted because of its
// process.
AgentActivity::AgentActivity(const AgentConversation& conversation)
    : AgentActivity(conversation.agent, conversation.title, std::nullopt, AgentStatus::idle, std::nullopt, {}, false,
                    conversation.id, std::nullopt, conversation.directory) {}

// Without an id there is nothing to resume, so an activity that has not learned its id yields
// none.
std::optional<AgentConversation> AgentActivity::conversation() const {
    if (!conversationID) return std::nullopt;
    return AgentConversation{agent, *conversationID, title, directory};
}

// An id missing on either side counts as a match. Two different ids pass only for SessionStarted,
// and only when the process ids do not contradict each other. With id "a" and process 10 held, a
// ToolStarted for "b" is refused, a SessionStarted for "b" from process 10 or with no process is
// accepted, and one from process 11 is refused.
bool AgentActivity::accepts(const AgentEvent& event) const {
    if (event.agent != agent) return false;
    if (!conversationID || !event.conversationID || *conversationID == *event.conversationID) return true;
    return std::holds_alternative<AgentEvent::SessionStarted>(event.kind) &&
           (!processID || !event.processID || *processID == *event.processID);
}

std::optional<AgentActivity> AgentActivity::reduce(std::optional<AgentActivity> previous, const AgentEvent& event,
                                                   bool focused) {
    std::optional<AgentActivity> activity;
    if (!previous) {
        // There is no activity to end, and a late end event must not create one.
        if (std::holds_alternative<AgentEvent::SessionEnded>(event.kind)) return std::nullopt;
        activity.emplace(event.agent);
        activity->conversationID = event.conversationID;
        activity->processID = event.processID;
    } else {
        // An event from elsewhere returns the activity unchanged; returning none here would tell
        // the caller that the session ended.
        if (!previous->accepts(event)) return previous;
        // Only a SessionStarted gets this far with two different ids, because accepts refuses the
        // other kinds.
        if (previous->conversationID && event.conversationID && *previous->conversationID != *event.conversationID) {
            // Another conversation starts in the same terminal: nothing of the old one carries over.
            activity.emplace(event.agent);
            activity->conversationID = event.conversationID;
            // The event may lack a process id; accepts has already checked that it does not
            // conflict with the known one.
            activity->processID = event.processID ? event.processID : previous->processID;
        } else {
            // Ids already held stay as they are and only gaps are filled, which is how an activity
            // without an id adopts its conversation.
            activity = std::move(previous);
            if (!activity->conversationID) activity->conversationID = event.conversationID;
            if (!activity->processID) activity->processID = event.processID;
        }
    }

    // Only the main agent's events update the metadata, so a sub-agent's folder, transcript or
    // model does not replace the main agent's.
    if (!event.subagentID) {
        if (!activity->directory) activity->directory = event.directory;
        if (event.transcriptPath) activity->transcriptPath = event.transcriptPath;
        if (event.model) activity->model = event.model;
        // This has to come before applyMain, whose SessionEnded handler treats every end as a
        // switch and would keep the activity alive.
        if (const auto* ended = std::get_if<AgentEvent::SessionEnded>(&event.kind); ended && !ended->switching)
            return std::nullopt;
        activity->applyMain(event.kind, event, focused);
        // Taken after applyMain because a switch clears the title there; a title set earlier would
        // be lost. A blank title leaves the old one in place.
        if (event.title) {
            if (QString title = AgentText::trimmed(*event.title); !title.isEmpty()) activity->title = std::move(title);
        }
    } else {
        activity->applySubagent(event.kind, *event.subagentID);
    }
    return activity;
}

// The visitor has no catch-all, so a new alternative in AgentEvent::Kind does not compile until it
// gets a handler here. kind is event.kind; event is passed as well for the prompt text.
void AgentActivity::applyMain(const AgentEvent::Kind& kind, const AgentEvent& event, bool focused) {
    std::visit(
        Overloaded{
            [&](const AgentEvent::SessionStarted&) { reset(); },
            [&](const AgentEvent::SessionEnded&) {  // only a switch reaches here
                // The agent and processID survive the switch. With conversationID empty, accepts
                // lets in the next event of the same agent whatever its id, and reduce then adopts
                // that id.
                reset();
                conversationID.reset();
                title.reset();
                prompt.reset();
                directory.reset();
                transcriptPath.reset();
                model.reset();
            },
            [&](const AgentEvent::ToolStarted& started) {
                // Recorded before the early return below, so a delegation announced while
                // something else waits can still label its sub-agent.
                if (const auto* delegate = std::get_if<AgentAction::Delegate>(&started.action.value))
                    pendingDelegations_.push_back({delegate->task, delegate->type});
                // A tool start ends the main agent's own input wait, but it must not hide a
                // sub-agent's wait or a permission request that is still queued.
                const bool waitsForOther = status == AgentStatus::needsInput && waiter_ != Waiter::main();
                if (waitsForOther || !asks_.empty()) return;
                status = AgentStatus::working;
                detail = Detail::action(started.action);
                waiter_.reset();
            },
            [&](const AgentEvent::ToolFinished& finished) {
                const auto* delegate = std::get_if<AgentAction::Delegate>(&finished.action.value);
                // The event carries no sub-agent id, so the entry is found by its task text,
                // newest first. Entries already failed are skipped, so a second failure with the
                // same task marks the next older entry.
                if (delegate && !finished.succeeded) {
                    const auto failed = std::find_if(subagents.rbegin(), subagents.rend(), [&](const Subagent& s) {
                        return s.summary == delegate->task && s.status != AgentStatus::failed;
                    });
                    if (failed != subagents.rend()) failed->status = AgentStatus::failed;
                }
                // A finished action no longer waits for permission, so its ask goes even when it
                // is not at the front of the queue.
                removeFirstAsk(Waiter::main(), finished.action);
                // When a sub-agent's wait is on display, it stays there.
                if (status == AgentStatus::needsInput && waiter_ == Waiter::main()) advanceAsks();
            },
            [&](const AgentEvent::PermissionRequested& requested) {
                addAsk({Waiter::main(), requested.action, requested.tool});
            },
            [&](const AgentEvent::InputRequested& requested) {
                // Takes over the display at once, even from a permission request; asks_ is left as
                // it is.
                status = AgentStatus::needsInput;
                detail = requested.detail;
                waiter_ = Waiter::main();
            },
            [&](const AgentEvent::AttentionNeeded& needed) {
                // A general notice must not overwrite the more specific question or permission
                // already shown.
                if (status == AgentStatus::needsInput) return;
                status = AgentStatus::needsInput;
                detail = Detail::question(needed.message.value_or(QString()));
                waiter_ = Waiter::main();
            },
            [&](const AgentEvent::TurnFinished& finished) {
                // A message made only of blanks and markdown marks has no summary, and the turn
                // then ends without a detail.
                const auto summary = finished.message ? turnSummary(*finished.message) : std::nullopt;
                finishTurn(AgentStatus::done, summary ? std::optional(Detail::message(*summary)) : std::nullopt,
                           focused);
            },
            [&](const AgentEvent::TurnFailed& failed) {
                const auto summary = failed.message ? turnSummary(*failed.message) : std::nullopt;
                finishTurn(AgentStatus::failed, summary ? std::optional(Detail::error(*summary)) : std::nullopt,
                           focused);
            },
            [&](const AgentEvent::SubagentStarted& started) {
                const auto listed = std::find_if(subagents.begin(), subagents.end(),
                                                 [&](const Subagent& s) { return s.id == started.id; });
                // A known id that starts again goes back to working and keeps its summary, so the
                // list holds no second entry for it.
                if (listed != subagents.end()) {
                    listed->status = AgentStatus::working;
                } else {
                    subagents.push_back({started.id, started.type, takeDelegation(started.type), AgentStatus::working});
                }
            },
            [&](const AgentEvent::SubagentFinished& finished) {
                const auto listed = std::find_if(subagents.begin(), subagents.end(),
                                                 [&](const Subagent& s) { return s.id == finished.id; });
                // A sub-agent already marked failed stays failed when its finish event arrives
                // afterwards.
                if (listed != subagents.end() && listed->status == AgentStatus::working)
                    listed->status = AgentStatus::done;
            },
            [&](const AgentEvent::CompactionStarted&) {
                status = AgentStatus::working;
                detail = Detail::compacting();
                waiter_.reset();
                asks_.clear();
            },
            [&](const AgentEvent::CompactionFinished& finished) {
                // After a manual compaction the agent is idle. An automatic one returns to
                // thinking, but only if the status is still working, so a wait or a finished turn
                // that came in between is kept.
                if (finished.manual) {
                    status = AgentStatus::idle;
                    detail.reset();
                    waiter_.reset();
                    asks_.clear();
                } else if (status == AgentStatus::working) {
                    detail = Detail::thinking();
                }
            },
            [&](const AgentEvent::PromptSubmitted&) {
                // A new prompt makes earlier waits obsolete. Sub-agents still running from the
                // last turn stay listed, and the old prompt text stays when the event brings none.
                status = AgentStatus::working;
                detail = Detail::thinking();
                waiter_.reset();
                asks_.clear();
                isUnread = false;
                keepWorkingSubagents();
                if (event.prompt) prompt = event.prompt;
            },
            [&](const AgentEvent::InputReceived&) {
                if (status != AgentStatus::needsInput) return;
                // The front ask is the one answered. With asks A and B queued, the first input
                // removes A and shows B with the status still needsInput; the second removes B and
                // returns to thinking.
                if (!asks_.empty()) asks_.erase(asks_.begin());
                if (showNextAsk()) return;
                status = AgentStatus::working;
                detail = Detail::thinking();
                waiter_.reset();
                asks_.clear();
            },
            [&](const AgentEvent::TurnInterrupted&) { settle(); },
        },
        kind);
}

// Handles only the kinds that open or close a wait. The empty generic lambda swallows the rest, so
// a sub-agent's SessionEnded or TurnFinished does not end the main agent's session or turn.
void AgentActivity::applySubagent(const AgentEvent::Kind& kind, const QString& subagent) {
    const Waiter self = Waiter::subagent(subagent);
    const auto waitsForSelf = [&] { return status == AgentStatus::needsInput && waiter_ == self; };
    // A sub-agent that moves on has had its wait answered. The front ask is removed only if it is
    // its own, since an InputRequested wait is not in the queue and the front may then belong to
    // another agent.
    const auto answered = [&] {
        if (!waitsForSelf()) return;
        if (!asks_.empty() && asks_.front().waiter == self) asks_.erase(asks_.begin());
        advanceAsks();
    };
    std::visit(
        Overloaded{
            [&](const AgentEvent::PermissionRequested& requested) { addAsk({self, requested.action, requested.tool}); },
            [&](const AgentEvent::InputRequested& requested) {
                status = AgentStatus::needsInput;
                detail = requested.detail;
                waiter_ = self;
            },
            [&](const AgentEvent::AttentionNeeded& needed) {
                if (status == AgentStatus::needsInput) return;
                status = AgentStatus::needsInput;
                detail = Detail::question(needed.message.value_or(QString()));
                waiter_ = self;
            },
            [&](const AgentEvent::ToolFinished& finished) {
                // Matches on the waiter too, so the same action asked for by another agent keeps
                // its ask.
                removeFirstAsk(self, finished.action);
                if (waitsForSelf()) advanceAsks();
            },
            [&](const AgentEvent::ToolStarted&) { answered(); },
            [&](const AgentEvent::InputReceived&) { answered(); },
            [](const auto&) {},
        },
        kind);
}

// Clears the state of the run but not the identity or metadata, so a SessionStarted for the same
// conversation keeps its title, prompt and folder.
void AgentActivity::reset() {
    status = AgentStatus::idle;
    detail.reset();
    waiter_.reset();
    asks_.clear();
    subagents.clear();
    pendingDelegations_.clear();
    isUnread = false;
}

// Only an ask that enters an empty queue is shown at once. While A is shown, B just lines up
// behind it, so the user's answer still refers to A.
void AgentActivity::addAsk(Ask ask) {
    asks_.push_back(std::move(ask));
    if (asks_.size() == 1) showNextAsk();
}

// Returns false and changes nothing when the queue is empty, which leaves the fallback state to
// the caller.
bool AgentActivity::showNextAsk() {
    if (asks_.empty()) return false;
    const Ask& first = asks_.front();
    status = AgentStatus::needsInput;
    detail = Detail::permission(first.action, first.tool);
    waiter_ = first.waiter;
    return true;
}

// Call it after the answered ask has been removed, otherwise the same ask is shown again.
void AgentActivity::advanceAsks() {
    if (showNextAsk()) return;
    status = AgentStatus::working;
    detail = Detail::thinking();
    waiter_.reset();
}

// Removes the oldest match only, so two identical asks need two finished actions. Finding none is
// fine, as for an action that never asked.
void AgentActivity::removeFirstAsk(const Waiter& waiter, const AgentAction& action) {
    const auto found = std::find_if(asks_.begin(), asks_.end(),
                                    [&](const Ask& a) { return a.waiter == waiter && a.action == action; });
    if (found != asks_.end()) asks_.erase(found);
}

// Sub-agents still working outlive the turn. Delegations not yet matched are dropped, or a
// sub-agent of a later turn could take over an old task text.
void AgentActivity::finishTurn(AgentStatus finished, std::optional<Detail> finalDetail, bool focused) {
    status = finished;
    detail = std::move(finalDetail);
    waiter_.reset();
    asks_.clear();
    isUnread = !focused;
    keepWorkingSubagents();
    pendingDelegations_.clear();
}

// Prefers the oldest delegation of the same type, else the oldest of any type. With "fix tests"
// for type "coder" and then "read docs" for type "explorer" pending, an "explorer" takes "read
// docs", while an unlisted type takes "fix tests". With none pending the summary is empty.
QString AgentActivity::takeDelegation(const QString& type) {
    if (pendingDelegations_.empty()) return QString();
    auto taken = std::find_if(pendingDelegations_.begin(), pendingDelegations_.end(),
                              [&](const Delegation& d) { return d.type == type; });
    if (taken == pendingDelegations_.end()) taken = pendingDelegations_.begin();
    // Moved out before the erase, which invalidates the iterator.
    QString task = std::move(taken->task);
    pendingDelegations_.erase(taken);
    return task;
}

void AgentActivity::keepWorkingSubagents() {
    std::erase_if(subagents, [](const Subagent& s) { return s.status != AgentStatus::working; });
}

// Does nothing unless the agent is working or waiting, so a cancel key pressed after a turn has
// ended keeps its result on display.
void AgentActivity::settle() {
    if (!isActive()) return;
    status = AgentStatus::idle;
    detail = Detail::interrupted();
    waiter_.reset();
    asks_.clear();
    subagents.clear();
    pendingDelegations_.clear();
}

void AgentActivity::resume() {
    if (status != AgentStatus::needsInput) return;
    if (!asks_.empty()) asks_.erase(asks_.begin());
    if (showNextAsk()) return;
    // Unlike the InputReceived handler, an answered permission goes on to show the permitted
    // action instead of thinking. showNextAsk left detail untouched when it returned false, so the
    // old permission can still be read here.
    const auto* permission = detail ? std::get_if<Detail::Permission>(&detail->value) : nullptr;
    detail = permission ? Detail::action(permission->action) : Detail::thinking();
    status = AgentStatus::working;
    waiter_.reset();
    asks_.clear();
}

// Cancel keys are checked first, so a key in both sets cancels. Answer keys count only during a
// wait; otherwise they are ordinary typing.
void AgentActivity::handleSignal(QStringView key) {
    const QString typed = key.toString();
    if (AgentRecognition::cancelKeys(agent).contains(typed)) {
        settle();
    } else if (status == AgentStatus::needsInput && AgentRecognition::answerKeys(agent).contains(typed)) {
        resume();
    }
}

// Uses the first line that still has text once its marks are gone, so a line of only "---" or
// backticks is skipped. "**Done:** fixed `main.cpp`" gives "Done: fixed main.cpp": the leading
// stars go as lead characters, the inner ones and the backticks by removal.
std::optional<QString> turnSummary(QStringView message) {
    for (const QString& line : AgentText::lines(message)) {
        QStringView rest(line);
        while (!rest.isEmpty() && isMarkdownLead(rest.front())) rest = rest.sliced(1);
        QString plain = rest.toString();
        plain.remove(QStringLiteral("**"));
        plain.remove(u'`');
        plain = AgentText::trimmedBlanks(plain);
        if (!plain.isEmpty()) return AgentText::graphemePrefix(plain, 300).toString();
    }
    return std::nullopt;
}

// An empty reported directory counts as unknown.
QString workingFolder(const std::optional<AgentActivity>& activity, const QString& sessionDirectory) {
    return activity && activity->directory && !activity->directory->isEmpty() ? *activity->directory : sessionDirectory;
}
