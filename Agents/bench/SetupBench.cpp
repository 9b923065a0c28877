/*
 * Measures parsing plus printing of JSON, ours beside nlohmann's on the same generated input, and
 * a refresh of the setup with every agent folder present. Two makers supply the input through a
 * function pointer: one gives many small nested values with escapes, the other one long plain
 * string. The input is made before the timed loop, and throughput counts its bytes, not those
 * printed.
 */
#include "Agents/Setup/AgentSetup.h"
#include "Agents/Setup/JSONValue.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

// A settings file of many hook groups with escaped strings, about `bytes` long.
QByteArray settingsFile(qsizetype bytes) {
    QByteArray text = "{\n  \"model\": \"opus\",\n  \"hooks\": {\n";
    // Adds whole events until the size is reached, so the result runs over by less than one event
    // plus the closing lines.
    for (int event = 0; text.size() < bytes; ++event) {
        text += "    \"Event" + QByteArray::number(event) + "\": [\n";
        // The command holds escaped quotes and a Unicode escape, so each group has the parser
        // decode a string and keep its spelling too.
        for (int group = 0; group < 8; ++group)
            text += "      {\"matcher\": \"Bash|Edit\", \"hooks\": [{\"type\": \"command\", \"command\": \"~/bin/audit "
                    "\\\"$TOOL\\\" "
                    "\\u00e9 " +
                    QByteArray::number(group) + "\", \"timeout\": 10.5}]},\n";
        // Each group line ends in a comma, which JSON allows only before another item; the null is
        // that item, as "last" is for the object.
        text += "      null\n    ],\n";
    }
    text += "    \"last\": true\n  }\n}\n";
    return text;
}

// One transcript line: a long message text in a small object.
QByteArray transcriptLine(qsizetype bytes) {
    // `bytes` counts only the run of x, so the line is slightly longer.
    return "{\"type\":\"assistant\",\"session_id\":\"0197a1b2\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":"
           "\"" +
           QByteArray(bytes, 'x') + "\"}]}}";
}

void JSONValueParseAndRender(benchmark::State& state, QByteArray (*make)(qsizetype)) {
    const QByteArray data = make(state.range(0));
    for (auto _ : state) {
        const auto value = JSONValue::parse(data);
        QString out;
        value->render(out, QStringLiteral("  "));
        benchmark::DoNotOptimize(out.toUtf8());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void NlohmannParseAndDump(benchmark::State& state, QByteArray (*make)(qsizetype)) {
    const QByteArray data = make(state.range(0));
    for (auto _ : state) {
        // ordered_json keeps members in file order, as our value does, where the default type
        // would sort them; dump(2) likewise indents by two spaces.
        const auto value = nlohmann::ordered_json::parse(data.begin(), data.end());
        benchmark::DoNotOptimize(value.dump(2));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

// 10 << 20 is 10 × 1,048,576 = 10,485,760 bytes.
BENCHMARK_CAPTURE(JSONValueParseAndRender, settings, settingsFile)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParseAndDump, settings, settingsFile)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JSONValueParseAndRender, transcriptLine, transcriptLine)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
// With sizes ten times apart, an equal throughput means the time grows in step with the length.
BENCHMARK_CAPTURE(NlohmannParseAndDump, transcriptLine, transcriptLine)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// Every agent present with our entries current: what each activation of the application costs.
void AgentSetupRefreshAll(benchmark::State& state) {
    QTemporaryDir dir;
    const QString home = dir.path();
    for (const char* folder : {".claude", ".codex", ".gemini", ".qwen", ".kimi-code", ".qoder", ".codebuddy",
                               ".factory", ".grok", ".copilot", ".cursor", ".config/opencode", ".config/amp"})
        QDir().mkpath(home + "/" + folder);
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    // Built once, ahead of the loop, so the cost of construction stays out of the figure.
    AgentSetup setup(
        AgentSetup::defaultTargets({}, home, AgentPlugin::pluginSources()), defaults, true,
        [](const QString&, const QString&, std::function<void(CodexHookTrust::Outcome)>) {}, home);
    for (auto _ : state) setup.refreshAll();
}
BENCHMARK(AgentSetupRefreshAll)->Unit(benchmark::kMillisecond);

}  // namespace
