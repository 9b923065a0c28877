/*
 * Checks how a process is matched to an agent kind from its executable path, arguments and process
 * name, and how values describing a foreground process compare. Rows of a table go through
 * AgentRecognition::agent as a path with arguments, other tests pass a ProcessCommandLine, and
 * candidateNames, isShell and the key sets are checked by themselves. The last tests compare local
 * and remote ForegroundProcess values and read back the command line of the running test process.
 * The tests share no state and can run in any order.
 */
#include "TolvaCore/Agents/AgentRecognition.h"
#include "TolvaCore/Agents/ForegroundProcess.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using K = AgentKind;

// Behind an interpreter such as node, options are skipped and the first script decides. With the
// arguments node, server.js, /x/claude the search ends at server.js, so the row expects no agent
// although claude follows.
TEST(AgentRecognition, RecognisesAgentsFromCommandLines) {
    const struct {
        const char* name;
        QString executable;
        QStringList arguments;
        // Empty for a program that is no agent, such as a shell or an interpreter without a
        // script.
        std::optional<K> expected;
    } cases[] = {
        {"executable name", "/usr/local/bin/claude", {"claude"}, K::claude},
        {"start name alone", "/opt/x/bin/launcher", {"/home/u/.local/bin/codex", "exec"}, K::codex},
        {"one folder per version", "/home/u/.local/share/claude/versions/2.0.14", {"2.0.14"}, K::claude},
        {"script under a scoped package",
         "/usr/bin/node",
         {"node", "--no-warnings", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"},
         K::claude},
        {"script package", "/usr/bin/node", {"node", "/x/node_modules/opencode-ai/bin/opencode.js"}, K::opencode},
        {"only the last node_modules counts",
         "/usr/bin/node",
         {"node", "/a/node_modules/gemini/node_modules/amp/index.js"},
         K::amp},
        {"script with extension", "/usr/bin/bun", {"bun", "/home/u/bin/droid.ts"}, K::droid},
        {"versioned python", "/usr/bin/python3.12", {"python3.12", "/home/u/.local/bin/qwen"}, K::qwen},
        {"interpreter alone", "/usr/bin/node", {"node"}, std::nullopt},
        {"interpreter with options only", "/usr/bin/node", {"node", "--inspect"}, std::nullopt},
        {"only the first script is looked at", "/usr/bin/node", {"node", "server.js", "/x/claude"}, std::nullopt},
        {"entry point in lib", "/usr/bin/python3", {"python3", "/opt/kimi/lib/cli_main.py"}, K::kimi},
        {"cursor runs as cursor-agent", "/home/u/.local/bin/cursor-agent", {"cursor-agent"}, K::cursor},
        {"cursor is no program name", "/usr/bin/cursor", {"cursor"}, std::nullopt},
        {"qoder's program", "/usr/local/bin/qoderclicn", {"qoderclicn"}, K::qoder},
        {"qoder's raw word is no program", "/usr/local/bin/qoder", {"qoder"}, std::nullopt},
        {"opencode2", "/usr/bin/opencode2", {"opencode2"}, K::opencode},
        {"a shell", "/bin/zsh", {"-zsh"}, std::nullopt},
        {"nothing", "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The row's name is printed on failure, and EXPECT_EQ lets the remaining rows run.
        EXPECT_EQ(AgentRecognition::agent(c.executable, c.arguments), c.expected) << c.name;
    }
}

TEST(AgentRecognition, FallsBackToTheProcessName) {
    // With no executable path and no arguments, the process name is all there is to go by.
    EXPECT_EQ(AgentRecognition::agent(ProcessCommandLine{"gemini", std::nullopt, {}}), K::gemini);
    EXPECT_EQ(
        AgentRecognition::agent(ProcessCommandLine{"node", std::nullopt, {"node", "/n/node_modules/@x/grok/a.js"}}),
        K::grok);
    // MainThread names no agent, so the match has to come from the executable path or the
    // arguments.
    EXPECT_EQ(AgentRecognition::agent(ProcessCommandLine{"MainThread", QString("/usr/bin/copilot"), {"copilot"}}),
              K::copilot);
}

TEST(AgentRecognition, CandidateNames) {
    EXPECT_EQ(AgentRecognition::candidateNames(u""), QStringList());
    EXPECT_EQ(AgentRecognition::candidateNames(u"///"), QStringList());
    // The last part has no extension and no package below the scope, so the same word fills all
    // three places. Duplicates are kept.
    EXPECT_EQ(AgentRecognition::candidateNames(u"a/node_modules/@scope"), (QStringList{"@scope", "@scope", "@scope"}));
    EXPECT_EQ(AgentRecognition::candidateNames(u"lib/cli.mjs"), (QStringList{"cli.mjs", "cli"}));
    // A lib folder gives way to the folder above it, here kimi. In lib/cli.mjs nothing stands
    // above lib, so two names remain.
    EXPECT_EQ(AgentRecognition::candidateNames(u"/p/kimi/lib/cli.py"), (QStringList{"cli.py", "cli", "kimi"}));
}

TEST(AgentRecognition, RecognisesShells) {
    EXPECT_TRUE(AgentRecognition::isShell({"-zsh"}));
    EXPECT_TRUE(AgentRecognition::isShell({"/usr/bin/fish", "-l"}));
    EXPECT_TRUE(AgentRecognition::isShell({"pwsh"}));
    // One leading dash, the mark of a login shell, is dropped. Nothing is left of "-", and "--zsh"
    // still keeps a dash.
    EXPECT_FALSE(AgentRecognition::isShell({"-"}));
    EXPECT_FALSE(AgentRecognition::isShell({"zsh5"}));
    EXPECT_FALSE(AgentRecognition::isShell({"--zsh"}));
    EXPECT_FALSE(AgentRecognition::isShell({}));
}

TEST(AgentRecognition, AnswerAndCancelKeys) {
    // Return and the digits 1 to 9; 0 is not among them.
    const QSet<QString> common = {"\r", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    EXPECT_EQ(AgentRecognition::answerKeys(K::claude), common);
    EXPECT_EQ(AgentRecognition::answerKeys(K::gemini), common + QSet<QString>{" "});
    EXPECT_EQ(AgentRecognition::answerKeys(K::codex), (common + QSet<QString>{"y", "a", "p", "d", "n", "c"}));
    // The character 0x1b is Escape.
    EXPECT_EQ(AgentRecognition::cancelKeys(K::gemini), QSet<QString>{"\x1b"});
    EXPECT_TRUE(AgentRecognition::cancelKeys(K::claude).isEmpty());
}

TEST(ForegroundProcess, EqualityCoversCaseAndEveryField) {
    const ProcessCommandLine line{"node", QString("/usr/bin/node"), {"node", "a.js"}};
    // The last three values each differ from remote(line) in one field: no executable, swapped
    // arguments, another name.
    const ForegroundProcess values[] = {
        ForegroundProcess::local(100),
        ForegroundProcess::local(101),
        ForegroundProcess::remote(line),
        ForegroundProcess::remote({"node", std::nullopt, {"node", "a.js"}}),
        ForegroundProcess::remote({"node", QString("/usr/bin/node"), {"a.js", "node"}}),
        ForegroundProcess::remote({"nodejs", QString("/usr/bin/node"), {"node", "a.js"}}),
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Compares all 36 ordered pairs, so both directions are covered and a value may equal
        // itself alone.
        for (std::size_t j = 0; j < std::size(values); ++j) EXPECT_EQ(values[i] == values[j], i == j) << i << j;
    }
    EXPECT_EQ(ForegroundProcess::local(100), ForegroundProcess::local(100));
    // QSet needs equal values to have equal hashes, or the duplicate below could be stored twice.
    EXPECT_EQ(qHash(ForegroundProcess::remote(line)), qHash(ForegroundProcess::remote(line)));
    const QSet<ForegroundProcess> set{ForegroundProcess::local(1), ForegroundProcess::local(1)};
    EXPECT_EQ(set.size(), 1);
}

TEST(ForegroundProcess, ReadsALocalCommandLineFromProc) {
    const auto self = ProcessCommandLine::read(qint32(getpid()));
    ASSERT_TRUE(self);
    // Stops the test here, since first() must not be called on an empty list.
    ASSERT_FALSE(self->arguments.isEmpty());
    // Holds as long as the test binary is called TolvaCore_tests.
    EXPECT_TRUE(self->arguments.first().endsWith("TolvaCore_tests"));
    EXPECT_TRUE(self->executable && self->executable->endsWith("TolvaCore_tests"));
    EXPECT_FALSE(self->name.isEmpty());
    // The kernel ends /proc/<pid>/comm with a newline, which must not get into the name.
    EXPECT_FALSE(self->name.endsWith('\n'));
    // Neither 0 nor a negative number has a process folder under /proc, so the result is empty.
    EXPECT_FALSE(ProcessCommandLine::read(0));
    EXPECT_FALSE(ProcessCommandLine::read(-1));
}

}  // namespace
