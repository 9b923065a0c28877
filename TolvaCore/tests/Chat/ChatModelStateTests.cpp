/*
 * Checks how the input mode, model and effort of an agent are found, both from the text on its
 * screen and from the rows of its transcript. Screen readers look at a few lines at the bottom and
 * prefer the lowest match; the transcript reader combines model names, effort members and the
 * output of commands. The name helpers turn identifiers into display names, and the effort tables
 * are keyed by those display names, so a change to how names are written also changes which levels
 * are offered.
 */
#include "TolvaCore/tests/ChatTestSupport.h"
#include "TolvaCore/Chat/ChatInputMode.h"
#include "TolvaCore/Chat/ChatModelState.h"

#include <gtest/gtest.h>

using Mode = ChatInputMode;

// The picker starts from four fixed modes, then adds bypassPermissions if it is available, then
// the current mode if the list lacks it. Being listed as available is not enough for dontAsk: it
// appears when it is the current mode.
TEST(ChatInputMode, RawWordsAndPickerChoices) {
    EXPECT_EQ(rawValue(Mode::auto_), "auto");

    const std::vector<Mode> base{Mode::manual, Mode::acceptEdits, Mode::plan, Mode::auto_};
    EXPECT_EQ(ChatInputModes::choices(std::nullopt, {}), base);
    EXPECT_EQ(ChatInputModes::choices(Mode::dontAsk, {Mode::bypassPermissions}),
              (std::vector<Mode>{Mode::manual, Mode::acceptEdits, Mode::plan, Mode::auto_, Mode::bypassPermissions,
                                 Mode::dontAsk}));
    EXPECT_EQ(ChatInputModes::choices(std::nullopt, {Mode::dontAsk}), base);
    EXPECT_EQ(ChatInputModes::choices(Mode::bypassPermissions, {}).back(), Mode::bypassPermissions);
}

// Blank lines do not use up the four. In the fourth row the banner is followed by a, b and c among
// blank lines, so it is still the fourth from the end; in the third row a fourth line d pushes it
// out. Matching ignores case and takes a curly apostrophe for a straight one, and the lowest
// banner wins.
TEST(ChatInputMode, BannersInTheLastFourLines) {
    const struct {
        const char* screen;
        std::optional<Mode> mode;
        const char* phrase;
    } cases[] = {
        {"output\n  ⏸ Plan Mode On (shift+tab to cycle)", Mode::plan, "plan mode on"},
        {"Don’t ask on", Mode::dontAsk, "don't ask on"},
        {"⏵⏵ accept edits on\na\nb\nc\nd", std::nullopt, ""},
        {"⏵⏵ accept edits on\na\n\n   \n\t\nb\nc\n\n  \n", Mode::acceptEdits, "accept edits on"},
        {"auto mode on\nplan mode on", Mode::plan, "plan mode on"},
        {"bypass permissions on", Mode::bypassPermissions, "bypass permissions on"},
        {"manual mode on", Mode::manual, "manual mode on"},
        {"? for shortcuts", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto banner = ChatInputModes::banner(QString::fromUtf8(c.screen));
        EXPECT_EQ(ChatInputModes::detect(QString::fromUtf8(c.screen)), c.mode) << c.screen;
        // The phrase comes back in lower case with a straight apostrophe, not as the screen shows
        // it. Rows without a mode leave banner() unchecked, so their empty phrase means nothing.
        if (c.mode) {
            EXPECT_EQ(banner, std::pair(QString::fromUtf8(c.phrase), *c.mode)) << c.screen;
        }
    }
}

// The two agents have different status lines. Claude's names the effort alone, so the model stays
// empty, and it is lost once eight lines follow it. Codex's names model and effort, must start its
// line apart from spaces, and is still found with three lines below it. Effort words are matched
// in lower case, the lowest match wins, and the codex model is the raw identifier, not a display
// name.
TEST(ChatModelState, StatusLinesNameModelAndEffort) {
    const struct {
        const char* screen;
        AgentKind agent;
        std::optional<ChatModelState> state;
    } cases[] = {
        {"out\n  ◐ xhigh · /effort\n? for shortcuts", AgentKind::claude, ChatModelState{"", "xhigh"}},
        {"high · /effort\nmedium · /effort", AgentKind::claude, ChatModelState{"", "medium"}},
        {"High · /effort", AgentKind::claude, std::nullopt},
        {"high · /effort\n1\n2\n3\n4\n5\n6\n7\n8", AgentKind::claude, std::nullopt},
        {"gpt-5.1-codex high · 42% left", AgentKind::codex, ChatModelState{"gpt-5.1-codex", "high"}},
        {"  gpt-5 low · 10% left\n1\n2\n3", AgentKind::codex, ChatModelState{"gpt-5", "low"}},
        {"gpt-5 low · \n1\n2\n3\n4", AgentKind::codex, std::nullopt},
        {"x gpt-5 low · y", AgentKind::codex, std::nullopt},
        {"high · /effort", AgentKind::gemini, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatModelState::detect(QString::fromUtf8(c.screen), c.agent), c.state) << c.screen;
}

// closest() keeps a level that is offered and otherwise steps down, never up: xhigh becomes high
// where xhigh is missing, but low finds nothing when medium is the lowest on offer. An unknown
// word or no choice at all gives no level.
TEST(ClaudeEffort, LevelsOfferedAndChosen) {
    const QStringList all = ClaudeEffort::levels(), reduced{"low", "medium", "high", "max"};
    EXPECT_EQ(all, (QStringList{"low", "medium", "high", "xhigh", "max"}));
    EXPECT_EQ(ClaudeEffort::closest(QString("xhigh"), reduced), "high");
    EXPECT_EQ(ClaudeEffort::closest(QString("max"), reduced), "max");
    EXPECT_EQ(ClaudeEffort::closest(QString("low"), {"medium"}), std::nullopt);
    EXPECT_EQ(ClaudeEffort::closest(QString("max"), {}), std::nullopt);
    EXPECT_EQ(ClaudeEffort::closest(QString("ultra"), all), std::nullopt);
    EXPECT_EQ(ClaudeEffort::closest(std::nullopt, all), std::nullopt);

    // Levels depend on family and version. Opus 4.5 has none, 4.6 lacks xhigh and 4.7 has all five
    // with xhigh as its default. Sonnet 5 defaults to high but 5.5 to medium. A name without a
    // version, or of a family the table does not know, gets all levels and high, so a new model
    // can be used before it is listed.
    const struct {
        const char* model;
        QStringList levels;
        std::optional<QString> automatic;
    } cases[] = {
        {"Opus 4.6", reduced, "high"},   {"Opus 4.5", {}, std::nullopt},  {"Opus 4.7", all, "xhigh"},
        {"Opus 4.7 (1M)", all, "xhigh"}, {"Sonnet 4.6", reduced, "high"}, {"Sonnet 5", all, "high"},
        {"Sonnet 5.5", all, "medium"},   {"Haiku 4.5", {}, std::nullopt}, {"Haiku 5.5", all, "medium"},
        {"GPT-5.1 Codex", all, "high"},  {"Opus", all, "high"},           {"Fable 1", all, "high"},
        {"Other 0.1", all, "high"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClaudeEffort::available(c.model), c.levels) << c.model;
        EXPECT_EQ(ClaudeEffort::defaultLevel(c.model), c.automatic) << c.model;
    }
    // The family is in lower case, the version is a number and the "(1M)" suffix is ignored, which
    // is why both Opus 4.7 rows above agree.
    EXPECT_EQ(ChatModelName::familyAndVersion("Opus 4.7 (1M)"), std::pair(QString("opus"), 4.7));
}

// The version may stand before or after the family, and a longer number at the end is not part of
// it: claude-opus-4-123 is "Opus 4", not 4.123. Identifiers that do not fit, such as claude-7-8
// with no family or GPT- with nothing after it, come back unchanged.
TEST(ChatModelName, DisplayNamesOfIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"claude-opus-4-7[1m]", "Opus 4.7 (1M)"},
        {"claude-sonnet-4-5-123", "Sonnet 4.5"},
        {"claude-3-5-sonnet-123", "Sonnet 3.5"},
        {"claude-opus-4-123", "Opus 4"},
        {"Claude-Opus-4-7", "Opus 4.7"},
        {"claude-7-8", "claude-7-8"},
        {"claude-haiku", "Haiku"},
        {"gpt-5.1-codex-max", "GPT-5.1 Codex Max"},
        {"gpt-5", "GPT-5"},
        {"GPT-", "GPT-"},
        {"o3", "o3"},
        {"Custom-Model", "Custom-Model"},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(ChatModelName::displayName(identifier), name) << identifier;
}

TEST(ChatModelName, CommandOutputs) {
    using Result = std::optional<std::pair<QString, std::optional<QString>>>;
    const struct {
        const char* output;
        Result result;
    } models[] = {
        {"<local-command-stdout>Set model to \x1B[1mOpus 4.7\x1B[22m and saved</local-command-stdout>",
         Result({"Opus 4.7", {}})},
        {"Set model to [1mSonnet 4.5[22m<x>", Result({"Sonnet 4.5", {}})},
        {"Set model to ` spaced ` with `high` effort", Result({" spaced ", "high"})},
        {"Set model to \\u{1B}[1mOpus\\u{1B}[22m\nnext", Result({"Opus", {}})},
        {"Set model to   \n", std::nullopt},
        {"Set model to ", std::nullopt},
        {"no model here", std::nullopt},
    };
    for (const auto& c : models) EXPECT_EQ(ChatModelName::modelCommandResult(c.output), c.result) << c.output;
    // The effort must be a known level or auto as a whole word, so "maximal" does not pass for
    // max. Text after it is ignored, and unlike the model reader this one does not accept a
    // written-out escape.
    EXPECT_EQ(ChatModelName::effortCommandResult("Set effort level to \x1B[1mmax\x1B[22m"), "max");
    EXPECT_EQ(ChatModelName::effortCommandResult("Set effort level to \\u{1B}[1mmax"), std::nullopt);
    EXPECT_EQ(ChatModelName::effortCommandResult("\x1B[2mSet effort level to max (this session)"), "max");
    EXPECT_EQ(ChatModelName::effortCommandResult("Set effort level to auto"), "auto");
    EXPECT_EQ(ChatModelName::effortCommandResult("Set effort level to maximal"), std::nullopt);

    const auto row = [](const char* line) { return JSON::decode(QByteArrayView(line)).value(); };
    // Output is taken from a system row of subtype local_command or from a user row, and must
    // carry the stdout tag. The closing tag is not required. Texts of a block list are joined by
    // line breaks, with blocks that have no text skipped.
    EXPECT_EQ(ChatModelName::localCommandOutput(
                  row(R"({"type":"system","subtype":"local_command","content":"<local-command-stdout>x"})")),
              "<local-command-stdout>x");
    EXPECT_EQ(ChatModelName::localCommandOutput(
                  row(R"({"type":"system","subtype":"other","content":"<local-command-stdout>x"})")),
              std::nullopt);
    EXPECT_EQ(
        ChatModelName::localCommandOutput(row(
            R"({"type":"user","message":{"content":[{"text":"<local-command-stdout>a"},7,{"text":"b"},{"type":"image"}]}})")),
        "<local-command-stdout>a\nb");
    EXPECT_EQ(ChatModelName::localCommandOutput(row(R"({"type":"user","message":{"content":"plain"}})")), std::nullopt);
    EXPECT_EQ(ChatModelName::localCommandOutput(row("[1]")), std::nullopt);
}

TEST(ChatModelState, TheTranscriptRecordsTheLatestModelAndEffort) {
    const char* assistant = R"({"type":"assistant","message":{"model":"claude-opus-4-7"}})";
    const char* max =
        R"({"type":"system","subtype":"local_command","content":"<local-command-stdout>Set effort level to max</local-command-stdout>"})";
    const char* automatic =
        R"({"type":"system","subtype":"local_command","content":"<local-command-stdout>Set effort level to auto</local-command-stdout>"})";
    // The order of rows decides. An effort command older than the assistant row is not reported,
    // while a newer one is. "auto" becomes the default of the model, xhigh for Opus 4.7. A model
    // command that names no effort keeps the one recorded before it, and an effort without any
    // model gives no state.
    const struct {
        const char* name;
        std::vector<TranscriptRow> rows;
        std::optional<ChatModelState> state;
    } cases[] = {
        {"older effort command", rowsOf({max, assistant}), ChatModelState{"Opus 4.7", {}}},
        {"newer effort command", rowsOf({assistant, max}), ChatModelState{"Opus 4.7", "max"}},
        {"auto", rowsOf({assistant, automatic}), ChatModelState{"Opus 4.7", "xhigh"}},
        {"effort member", rowsOf({R"({"type":"assistant","effort":"low","message":{"model":"claude-sonnet-4-5"}})"}),
         ChatModelState{"Sonnet 4.5", "low"}},
        {"synthetic model skipped", rowsOf({assistant, R"({"type":"assistant","message":{"model":"<synthetic>"}})"}),
         ChatModelState{"Opus 4.7", {}}},
        {"effort only", rowsOf({max}), std::nullopt},
        {"model command",
         rowsOf(
             {assistant,
              R"({"type":"user","message":{"content":"<local-command-stdout>Set model to Sonnet 4.5 and saved\nwith `low` effort"}})"}),
         ChatModelState{"Sonnet 4.5", "low"}},
        {"model command leaves effort open",
         rowsOf({R"({"type":"assistant","effort":"high","message":{"model":"claude-opus-4-7"}})",
                 R"({"type":"user","message":{"content":"<local-command-stdout>Set model to Sonnet 4.5"}})"}),
         ChatModelState{"Sonnet 4.5", "high"}},
        {"codex",
         rowsOf(
             {R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model":"gpt-5.1-codex","reasoning_effort":"medium"}}})"}),
         ChatModelState{"GPT-5.1 Codex", "medium"}},
        {"odd rows", rowsOf({"7", R"({"type":3})", R"({"type":"assistant","message":[]})", R"({})"}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatModelState::recorded(c.rows), c.state) << c.name;
}
