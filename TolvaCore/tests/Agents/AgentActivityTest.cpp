/*
 * Feeds events and typed keys to AgentActivity and checks the state that results. Most cases are
 * rows in one table: a starting activity or none, a list of steps, and the fields to compare at
 * the end. Events go through the static reduce(), which returns the next activity or nothing when
 * it ended, while keys change the activity in place through handleSignal(). The later tests cover
 * what the table can't show well: which events are ignored, which fields survive, and the methods
 * called directly.
 */
#include "TolvaCore/Agents/AgentActivity.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace agent_test;
using S = AgentStatus;
using Ask = AgentActivity::Ask;
using Waiter = AgentActivity::Waiter;

// One thing that happens to the activity: an event (seen while focused or not) or a typed key.
struct Step {
    // Empty for a typed key; the test picks the path by this field, so key is read only then.
    std::optional<AgentEvent> event;
    QString key{};
    // Passed to reduce() with the event and of no effect for keys. It decides whether a finished
    // turn counts as unread.
    bool focused = false;
};

// The default conversation is the one working(), waiting() and done() start with. An event of
// another conversation would be ignored, and a scenario would then test nothing.
AgentEvent claude(AgentEvent::Kind kind, const char* conversation = "c1") {
    return AgentEvent{.agent = K::claude, .kind = std::move(kind), .conversationID = QString(conversation)};
}

// An event of the main agent, which is one without a sub-agent ID, arriving while the user looks
// elsewhere.
Step main(AgentEvent::Kind kind) { return {claude(std::move(kind))}; }

// The same event as from main(), but arriving while the user is looking, so a turn that ends this
// way is read at once.
Step seen(AgentEvent::Kind kind) { return {claude(std::move(kind)), {}, true}; }

// The event carries the same conversation as the main agent's; only the sub-agent ID tells them
// apart.
Step sub(const char* id, AgentEvent::Kind kind) {
    AgentEvent event = claude(std::move(kind));
    event.subagentID = QString(id);
    return {event};
}

// Takes the characters the terminal would receive, so escape is "\x1b" and return is "\r".
Step key(const char* typed) { return {std::nullopt, QString(typed)}; }

// Fields left unset are not checked.
struct Expected {
    // Compared in each scenario, unlike the rest: unless a row says otherwise, an activity must be
    // left at the end.
    bool ends = false;
    std::optional<S> status{};
    // The outer optional says whether to check, the inner one is the value expected. So
    // std::optional<D>() demands that there is no detail, while leaving the field out demands
    // nothing.
    std::optional<std::optional<D>> detail{};
    std::optional<std::vector<Ask>> asks{};
    std::optional<std::vector<Subagent>> subagents{};
    std::optional<bool> isUnread{};
    std::optional<std::optional<QString>> title{};
    std::optional<std::optional<QString>> prompt{};
    std::optional<std::optional<QString>> conversationID{};
};

struct Scenario {
    const char* name;
    // Empty when no agent has been seen yet, so the first event has to create the activity.
    std::optional<AgentActivity> start;
    std::vector<Step> steps;
    Expected expected;
};

// Defined above the table because globals in one file are initialised from top to bottom, and the
// rows copy these two actions.
const A shell = A::command("make", std::nullopt);
const A readme = A::read("README.md");

// The agent can be chosen because the same key means different things to different agents.
AgentActivity working(K agent = K::claude) {
    return AgentActivity(agent, std::nullopt, std::nullopt, S::working, D::thinking(), {}, false, QString("c1"));
}

// Waits on a question without an open ask, so an answering key leads straight back to work.
AgentActivity waiting(K agent) {
    return AgentActivity(agent, std::nullopt, std::nullopt, S::needsInput, D::question("?"), {}, false, QString("c1"));
}

// Starts out unread with a summary, so a row can show both being cleared or kept.
AgentActivity done() {
    return AgentActivity(K::claude, std::nullopt, std::nullopt, S::done, D::message("ok"), {}, true, QString("c1"));
}

// Open asks form a queue whose first entry is shown. An answer takes off the first ask of whoever
// answered, a finished tool the ask for that same tool; the agent is back at work when none is
// left. A main agent's question gives way to its next tool, but a sub-agent's question doesn't
// give way to the main agent's tool. A new sub-agent takes its task from a waiting delegation of
// its type, or else from the oldest one, and each delegation is used once.
const Scenario scenarios[] = {
    // Beginnings and endings.
    {"nothing, then a switching end", std::nullopt, {main(E::SessionEnded{true})}, {.ends = true}},
    {"nothing, then a prompt",
     std::nullopt,
     {main(E::PromptSubmitted{})},
     {.status = S::working, .detail = D::thinking(), .conversationID = QString("c1")}},
    {"end of the same conversation", working(), {main(E::SessionEnded{false})}, {.ends = true}},
    {"end without a conversation id",
     AgentActivity(K::claude, std::nullopt, std::nullopt, S::working),
     {main(E::SessionEnded{false})},
     {.ends = true}},
    {"sub-agent's end changes nothing",
     working(),
     {sub("s", E::SessionEnded{false})},
     {.status = S::working, .detail = D::thinking()}},
    {"switching end keeps a reset activity",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::SessionEnded{true})},
     {.status = S::idle,
      .detail = std::optional<D>(),
      .asks = std::vector<Ask>{},
      .conversationID = std::optional<QString>()}},
    {"session start resets the turn",
     working(),
     {main(E::SubagentStarted{"s", "x"}), main(E::PermissionRequested{shell, "Bash"}), main(E::SessionStarted{})},
     {.status = S::idle,
      .detail = std::optional<D>(),
      .asks = std::vector<Ask>{},
      .subagents = std::vector<Subagent>{},
      .isUnread = false}},

    // Permission asks, one after another.
    {"two asks show the first",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::PermissionRequested{readme, "Read"})},
     {.status = S::needsInput,
      .detail = D::permission(shell, "Bash"),
      .asks = std::vector<Ask>{{Waiter::main(), shell, "Bash"}, {Waiter::main(), readme, "Read"}}}},
    {"an answer shows the second ask",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::PermissionRequested{readme, "Read"}),
      main(E::InputReceived{})},
     {.status = S::needsInput,
      .detail = D::permission(readme, "Read"),
      .asks = std::vector<Ask>{{Waiter::main(), readme, "Read"}}}},
    {"two answers return to work",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::PermissionRequested{readme, "Read"}),
      main(E::InputReceived{}), main(E::InputReceived{})},
     {.status = S::working, .detail = D::thinking(), .asks = std::vector<Ask>{}}},
    {"the finished tool closes its ask",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::ToolFinished{shell, true})},
     {.status = S::working, .detail = D::thinking(), .asks = std::vector<Ask>{}}},
    {"another tool's end leaves the ask",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::ToolFinished{readme, true})},
     {.status = S::needsInput, .detail = D::permission(shell, "Bash")}},
    {"a tool start waits while asks are open",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::ToolStarted{readme})},
     {.status = S::needsInput, .detail = D::permission(shell, "Bash")}},
    {"a sub-agent's question holds off the main agent's tool",
     working(),
     {sub("s", E::InputRequested{D::question("Which?")}), main(E::ToolStarted{readme})},
     {.status = S::needsInput, .detail = D::question("Which?")}},
    {"the main agent's question gives way to its next tool",
     working(),
     {main(E::InputRequested{D::question("Which?")}), main(E::ToolStarted{readme})},
     {.status = S::working, .detail = D::action(readme)}},
    {"a sub-agent's ask, then its next tool",
     working(),
     {sub("s", E::PermissionRequested{shell, "Bash"}), main(E::PermissionRequested{readme, "Read"}),
      sub("s", E::ToolStarted{shell})},
     {.status = S::needsInput,
      .detail = D::permission(readme, "Read"),
      .asks = std::vector<Ask>{{Waiter::main(), readme, "Read"}}}},
    {"another sub-agent's answer changes nothing",
     working(),
     {sub("s", E::PermissionRequested{shell, "Bash"}), sub("t", E::InputReceived{})},
     {.status = S::needsInput, .asks = std::vector<Ask>{{Waiter::subagent("s"), shell, "Bash"}}}},
    {"a sub-agent's finished tool",
     working(),
     {sub("s", E::PermissionRequested{shell, "Bash"}), sub("s", E::ToolFinished{shell, false})},
     {.status = S::working, .detail = D::thinking(), .asks = std::vector<Ask>{}}},
    {"sub-agents' turn events are ignored",
     working(),
     {sub("s", E::TurnFinished{"x"}), sub("s", E::PromptSubmitted{})},
     {.status = S::working, .detail = D::thinking()}},
    {"attention while waiting changes nothing",
     working(),
     {main(E::InputRequested{D::planReady()}), main(E::AttentionNeeded{"Look"})},
     {.status = S::needsInput, .detail = D::planReady()}},
    {"attention without a message",
     working(),
     {main(E::AttentionNeeded{})},
     {.status = S::needsInput, .detail = D::question("")}},

    // Delegations and sub-agents.
    {"the oldest delegation when no type matches",
     working(),
     {main(E::ToolStarted{A::delegate("T", "X")}), main(E::SubagentStarted{"S", "Y"})},
     {.subagents = std::vector<Subagent>{{"S", "Y", "T", S::working}}}},
    {"the delegation of the same type",
     working(),
     {main(E::ToolStarted{A::delegate("old", "Z")}), main(E::ToolStarted{A::delegate("T", "X")}),
      main(E::SubagentStarted{"S", "X"}), main(E::SubagentStarted{"R", "Q"})},
     {.subagents = std::vector<Subagent>{{"S", "X", "T", S::working}, {"R", "Q", "old", S::working}}}},
    {"no delegation",
     working(),
     {main(E::SubagentStarted{"S", "Y"}), main(E::SubagentStarted{"S", "Z"})},
     {.subagents = std::vector<Subagent>{{"S", "Y", "", S::working}}}},
    {"a failed delegation fails the latest live sub-agent",
     working(),
     {main(E::ToolStarted{A::delegate("T", "X")}), main(E::ToolStarted{A::delegate("T", "X")}),
      main(E::ToolStarted{A::delegate("T", "X")}), main(E::SubagentStarted{"a", "X"}),
      main(E::SubagentStarted{"b", "X"}), main(E::ToolFinished{A::delegate("T", "X"), false}),
      main(E::ToolFinished{A::delegate("T", "X"), false})},
     {.subagents = std::vector<Subagent>{{"a", "X", "T", S::failed}, {"b", "X", "T", S::failed}}}},
    {"a successful delegation fails nothing",
     working(),
     {main(E::ToolStarted{A::delegate("T", "X")}), main(E::SubagentStarted{"a", "X"}),
      main(E::ToolFinished{A::delegate("T", "X"), true}), main(E::SubagentFinished{"a"}),
      main(E::SubagentFinished{"a"})},
     {.subagents = std::vector<Subagent>{{"a", "X", "T", S::done}}}},
    {"a turn's end keeps only running sub-agents",
     working(),
     {main(E::SubagentStarted{"run", "x"}), main(E::SubagentStarted{"fin", "x"}), main(E::SubagentFinished{"fin"}),
      main(E::ToolStarted{A::delegate("T", "y")}), main(E::SubagentStarted{"bad", "y"}),
      main(E::ToolFinished{A::delegate("T", "y"), false}), main(E::TurnFinished{})},
     {.status = S::done, .subagents = std::vector<Subagent>{{"run", "x", "", S::working}}}},

    // Turns and their summaries.
    {"a markdown summary",
     working(),
     {main(E::TurnFinished{"## Done\n\n**`code`** here"})},
     {.status = S::done, .detail = D::message("Done"), .asks = std::vector<Ask>{}, .isUnread = true}},
    {"a summary of dashes only",
     working(),
     {main(E::TurnFinished{"---\n - \n"})},
     {.status = S::done, .detail = std::optional<D>()}},
    {"a long first line",
     working(),
     {main(E::TurnFinished{QString(400, u'a')})},
     {.detail = D::message(QString(300, u'a'))}},
    {"quotes and lists lose their marks",
     working(),
     {main(E::TurnFinished{"\n> * - **Shipped** `v2`\t\nmore"})},
     {.detail = D::message("Shipped v2")}},
    {"a seen turn is read", working(), {seen(E::TurnFinished{})}, {.status = S::done, .isUnread = false}},
    {"a prompt clears unread", done(), {main(E::PromptSubmitted{})}, {.status = S::working, .isUnread = false}},
    {"a failed turn",
     working(),
     {main(E::TurnFailed{"rate limited\nretry later"})},
     {.status = S::failed, .detail = D::error("rate limited"), .isUnread = true}},
    {"a prompt without text keeps the old prompt",
     AgentActivity(K::claude, std::nullopt, QString("old"), S::done, std::nullopt, {}, false, QString("c1")),
     {main(E::PromptSubmitted{})},
     {.prompt = QString("old")}},
    {"a prompt with text replaces it",
     AgentActivity(K::claude, std::nullopt, QString("old"), S::done, std::nullopt, {}, false, QString("c1")),
     {[] {
         // The submitted text is a field of the event and not of its kind, so the step is built
         // first and then changed in place.
         Step s = main(E::PromptSubmitted{});
         s.event->prompt = QString("new");
         return s;
     }()},
     {.prompt = QString("new")}},
    {"interrupted",
     working(),
     {main(E::SubagentStarted{"s", "x"}), main(E::TurnInterrupted{})},
     {.status = S::idle, .detail = D::interrupted(), .subagents = std::vector<Subagent>{}}},
    {"an interrupt after the turn ended",
     done(),
     {main(E::TurnInterrupted{})},
     {.status = S::done, .detail = D::message("ok")}},

    // Compaction.
    {"compaction",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::CompactionStarted{})},
     {.status = S::working, .detail = D::compacting(), .asks = std::vector<Ask>{}}},
    {"automatic compaction ends in thought",
     working(),
     {main(E::CompactionStarted{}), main(E::CompactionFinished{false})},
     {.status = S::working, .detail = D::thinking()}},
    {"automatic compaction while waiting",
     waiting(K::claude),
     {main(E::CompactionFinished{false})},
     {.status = S::needsInput, .detail = D::question("?")}},
    {"manual compaction ends in idleness",
     done(),
     {main(E::CompactionStarted{}), main(E::CompactionFinished{true})},
     {.status = S::idle, .detail = std::optional<D>()}},

    // Typed keys.
    {"escape on claude", working(), {key("\x1b")}, {.status = S::working, .detail = D::thinking()}},
    {"escape on gemini", working(K::gemini), {key("\x1b")}, {.status = S::idle, .detail = D::interrupted()}},
    {"y answers codex", waiting(K::codex), {key("y")}, {.status = S::working, .detail = D::thinking()}},
    {"y does not answer claude", waiting(K::claude), {key("y")}, {.status = S::needsInput}},
    {"0 answers nobody", waiting(K::codex), {key("0")}, {.status = S::needsInput}},
    {"space answers gemini", waiting(K::gemini), {key(" ")}, {.status = S::working}},
    {"return resumes the permitted action",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), key("\r")},
     {.status = S::working, .detail = D::action(shell), .asks = std::vector<Ask>{}}},
    {"a digit answers the first of two asks",
     working(),
     {main(E::PermissionRequested{shell, "Bash"}), main(E::PermissionRequested{readme, "Read"}), key("1")},
     {.status = S::needsInput, .detail = D::permission(readme, "Read")}},
    {"an answer key while working", working(), {key("1")}, {.status = S::working, .detail = D::thinking()}},
};

// Replays each row from its own start, so rows don't depend on one another and can be added or
// moved freely.
TEST(AgentActivity, ReducesEachScenarioAsExpected) {
    for (const Scenario& scenario : scenarios) {
        // The checks are the same lines for all rows; the trace adds the row's name to a failure.
        SCOPED_TRACE(scenario.name);
        // A copy, as the steps change it and the table is constant.
        std::optional<AgentActivity> activity = scenario.start;
        for (const Step& step : scenario.steps) {
            if (step.event) {
                // Each result is the next step's input. An end gives nothing, and a following
                // event would then begin from nothing, as in the rows that start that way.
                activity = AgentActivity::reduce(activity, *step.event, step.focused);
            } else {
                // Keys need an activity to act on, so a key can't be a row's first step without a
                // start, nor follow an end.
                ASSERT_TRUE(activity);
                // With asks for the shell and then the readme, typing 1 closes the shell's ask and
                // the readme's is shown, so the status stays needsInput. Return on a single ask
                // goes on to the permitted action rather than to thinking.
                activity->handleSignal(step.key);
            }
        }
        const Expected& expected = scenario.expected;
        // Stops here on a mismatch, because the checks below would read an activity that may not
        // exist.
        ASSERT_EQ(!activity, expected.ends);
        if (!activity) continue;
        if (expected.status) {
            // Keys depend on the agent: escape makes gemini idle but leaves claude working, and y
            // answers codex but not claude. Comparing the raw values gives readable text in a
            // failure.
            EXPECT_EQ(rawValue(activity->status), rawValue(*expected.status));
        }
        if (expected.detail) {
            // A turn's summary is its first line with content, without its marks and at most 300
            // characters long: "\n> * - **Shipped** `v2`\t\nmore" gives "Shipped v2", 400 letters
            // give 300, and a text of dashes alone gives no detail.
            EXPECT_EQ(activity->detail, *expected.detail);
        }
        if (expected.asks) {
            // The order matters, since the first ask is the one shown; each ask also carries who
            // waits, so another sub-agent's answer leaves it open.
            EXPECT_EQ(activity->asks(), *expected.asks);
        }
        if (expected.subagents) {
            // Listed in order of their start. With the delegations old/Z and T/X waiting, S of
            // type X takes T, and R of type Q, which matches none, gets what is left, old. Two
            // failed delegations fail two sub-agents, as one that has already failed isn't picked
            // again. A repeated start of the same ID adds nothing.
            EXPECT_EQ(activity->subagents, *expected.subagents);
        }
        if (expected.isUnread) {
            // A turn that ends unseen sets the flag, in failure as in success; the next prompt
            // clears it.
            EXPECT_EQ(activity->isUnread, *expected.isUnread);
        }
        if (expected.title) {
            EXPECT_EQ(activity->title, *expected.title);
        }
        if (expected.prompt) {
            // A prompt event without text says only that a turn began, so the earlier prompt is
            // kept.
            EXPECT_EQ(activity->prompt, *expected.prompt);
        }
        if (expected.conversationID) {
            // A switching end leaves an activity without a conversation, free to take up the next
            // one; a first prompt brings its own ID along.
            EXPECT_EQ(activity->conversationID, *expected.conversationID);
        }
    }
}

TEST(AgentActivity, IgnoresEventsOfOtherAgentsAndConversations) {
    const AgentActivity activity(K::claude, QString("T"), QString("p"), S::working, D::thinking(), {}, false,
                                 QString("A"), 10, QString("/w"));
    // Each call starts again from the same constant activity, so one event can't influence the
    // check of the next.
    const auto reduced = [&](AgentEvent event) { return AgentActivity::reduce(activity, event, false); };

    AgentEvent codex = claude(E::TurnFinished{}, "A");
    // Only the agent differs here, so it is the agent that gets the event ignored, not the
    // conversation.
    codex.agent = K::codex;
    EXPECT_EQ(reduced(codex), activity);
    // Conversation B is unknown to the activity. Neither its tool nor its end may touch
    // conversation A; only a session start can move the activity to another conversation, as
    // tested below.
    EXPECT_EQ(reduced(claude(E::ToolStarted{shell}, "B")), activity);
    EXPECT_EQ(reduced(claude(E::SessionEnded{false}, "B")), activity);

    AgentEvent otherProcess = claude(E::SessionStarted{}, "B");
    // Process 11 isn't the one this activity follows, so even its session start is ignored.
    otherProcess.processID = 11;
    EXPECT_EQ(reduced(otherProcess), activity);

    // A session start from the same process, or from one that isn't named, takes over with the new
    // conversation.
    for (const std::optional<qint32> pid : {std::optional<qint32>(10), std::optional<qint32>()}) {
        AgentEvent restart = claude(E::SessionStarted{}, "B");
        restart.processID = pid;
        const auto fresh = reduced(restart);
        ASSERT_TRUE(fresh);
        // Title, prompt, detail and directory of the old conversation are gone. The process ID
        // stays 10, also when the event named none.
        EXPECT_EQ(*fresh, AgentActivity(K::claude, std::nullopt, std::nullopt, S::idle, std::nullopt, {}, false,
                                        QString("B"), 10));
    }
}

TEST(AgentActivity, KeepsTheFirstDirectoryAndTheLastPathModelAndTitle) {
    std::optional<AgentActivity> activity;
    AgentEvent first = claude(E::SessionStarted{});
    first.processID = 5;
    first.directory = "/one";
    first.transcriptPath = "/t1";
    first.model = "m1";
    // The blanks around the title are taken off before it is kept.
    first.title = "  Fix login\n";
    activity = AgentActivity::reduce(activity, first, false);

    AgentEvent second = claude(E::PromptSubmitted{});
    second.directory = "/two";
    second.transcriptPath = "/t2";
    // Nothing is left of this title once trimmed, so it must not replace the earlier one.
    second.title = " \n ";
    activity = AgentActivity::reduce(activity, second, false);
    // The directory stays where the agent started, while the transcript path follows the latest
    // event. The model is kept because the second event names none.
    EXPECT_EQ(activity->directory, "/one");
    EXPECT_EQ(activity->transcriptPath, "/t2");
    EXPECT_EQ(activity->model, "m1");
    EXPECT_EQ(activity->title, "Fix login");
    EXPECT_EQ(activity->processID, 5);

    // Belongs to the same conversation, so it isn't ignored as a whole; but its title, transcript
    // and model describe the sub-agent and must not overwrite the main agent's.
    AgentEvent fromSubagent = claude(E::ToolStarted{shell});
    fromSubagent.subagentID = "s";
    fromSubagent.title = "Sub title";
    fromSubagent.transcriptPath = "/sub";
    fromSubagent.model = "m2";
    activity = AgentActivity::reduce(activity, fromSubagent, false);
    EXPECT_EQ(activity->title, "Fix login");
    EXPECT_EQ(activity->transcriptPath, "/t2");
    EXPECT_EQ(activity->model, "m1");
    EXPECT_EQ(activity->conversation(), (AgentConversation{K::claude, "c1", "Fix login", "/one"}));
    // Still unset although the second event was a prompt, a kind that stampsActivity() accepts:
    // reduce() itself doesn't set the time.
    EXPECT_FALSE(activity->lastActivity);
}

// A stored conversation comes back idle, with ID, title and directory in place, and conversation()
// returns the same record, so storing and loading lose nothing.
TEST(AgentActivity, StartsFromAStoredConversation) {
    const AgentActivity activity(AgentConversation{K::codex, "t9", "Port it", "/src"});
    EXPECT_EQ(activity.status, S::idle);
    EXPECT_EQ(activity.conversationID, "t9");
    EXPECT_EQ(activity.title, "Port it");
    EXPECT_EQ(activity.directory, "/src");
    EXPECT_EQ(activity.conversation(), (AgentConversation{K::codex, "t9", "Port it", "/src"}));
    // With only an agent and no conversation ID there is nothing to go back to, so no record is
    // given.
    EXPECT_FALSE(AgentActivity(K::codex).conversation());
}

TEST(AgentActivity, SettleAndResumeOnlyActWhereTheyMayAndMarkReadClears) {
    AgentActivity finished = done();
    // A finished turn is past settling and resuming: both calls must leave the whole activity as
    // it was, the unread flag included.
    finished.settle();
    EXPECT_EQ(finished, done());
    finished.resume();
    EXPECT_EQ(finished, done());
    finished.markRead();
    EXPECT_FALSE(finished.isUnread);
    // Done isn't active, while waiting for input, checked below, still is.
    EXPECT_FALSE(finished.isActive());

    AgentActivity asking = waiting(K::claude);
    EXPECT_TRUE(asking.isActive());
    // From waiting, resuming leads back to work with a plain thinking detail, and nobody is waited
    // for any more.
    asking.resume();
    EXPECT_EQ(asking.status, S::working);
    EXPECT_EQ(asking.detail, D::thinking());
    EXPECT_EQ(asking.waiter(), std::nullopt);
}

TEST(AgentEventKind, StampsOnlyTheMomentsThatMatterToTheUser) {
    // Has a row for each kind that describe() handles, so a new kind needs a row too. Asking the
    // user for something stamps, but the answer, InputReceived, doesn't; a turn's end or failure
    // stamps, but an interruption doesn't.
    const std::pair<AgentEvent::Kind, bool> cases[] = {
        {E::PermissionRequested{shell, "Bash"}, true},
        {E::InputRequested{D::planReady()}, true},
        {E::AttentionNeeded{}, true},
        {E::TurnFinished{}, true},
        {E::TurnFailed{}, true},
        {E::PromptSubmitted{}, true},
        {E::SessionEnded{false}, false},
        {E::ToolStarted{shell}, false},
        {E::ToolFinished{shell, true}, false},
        {E::SubagentStarted{"a", "b"}, false},
        {E::SubagentFinished{"a"}, false},
        {E::CompactionFinished{true}, false},
        {E::SessionStarted{}, false},
        {E::InputReceived{}, false},
        {E::TurnInterrupted{}, false},
        {E::CompactionStarted{}, false},
    };
    // The kind's text is added to the message because the line is the same for all rows.
    for (const auto& [kind, stamps] : cases) EXPECT_EQ(stampsActivity(kind), stamps) << describe(kind);
}

}  // namespace
