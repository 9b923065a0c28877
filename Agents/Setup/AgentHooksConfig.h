#pragma once

#include "Agents/Setup/HooksFile.h"
#include "Agents/Setup/JSONValue.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The hook entries one agent gets in its settings file, and the edits that place, test and
// remove them. Entries are ours when their command names TOLVA_AGENT_HOOK; everything else
// in the file stays as the user wrote it, in its place.
struct AgentHooksConfig {
    enum class Style { claude, copilot, cursor };
    enum class InstallState { absent, current, outdated };
    // The document's shape keeps our entries from being placed or removed; with "hooks" more
    // than once, agents differ on which one they read.
    enum class SettingsError { unexpectedStructure, repeatedHooks };

    AgentKind agent;
    QStringList events;
    QHash<QString, QString> matchers;
    std::optional<QString> hookName;
    int timeout;
    Style style;

    static const AgentHooksConfig& claude();
    static const AgentHooksConfig& codex();
    static const AgentHooksConfig& gemini();
    static const AgentHooksConfig& qwen();
    static const AgentHooksConfig& kimi();
    static const AgentHooksConfig& qoder();
    static const AgentHooksConfig& codebuddy();
    static const AgentHooksConfig& droid();
    static const AgentHooksConfig& grok();
    static const AgentHooksConfig& copilot();
    static const AgentHooksConfig& cursor();
    // Of a plug-in agent: nothing to write, only the agent counts.
    static AgentHooksConfig inert(AgentKind agent);

    static constexpr QLatin1StringView marker{"TOLVA_AGENT_HOOK"};
    // Runs the hook program of the session, or swallows the event outside our terminals.
    static QString command(AgentKind agent);
    QString command() const { return command(agent); }

    // What stands in an event's list: a group for the claude style, an entry otherwise.
    JSONValue group(const QString& event) const;
    InstallState installState(const JSONValue& document) const;
    std::expected<JSONValue, SettingsError> installing(const JSONValue& document) const;
    static std::expected<JSONValue, SettingsError> removingHooks(const JSONValue& document);
    QMap<QString, int> groupIndexes(const HooksFile::Document& document) const;
    static bool areHooksDisabled(const JSONValue& document);

    static bool isOurEntry(const JSONValue& value);
    // The element without our entries; none when nothing of it is left.
    static std::optional<JSONValue> strippingOurEntries(const JSONValue& element);

    // Kimi Code's TOML file: a block of [[hooks]] tables between two marker lines.
    struct TOMLBlock {
        QStringList lines;
        bool isHooks = false;

        static QList<TOMLBlock> blocks(const QString& text);
        bool isOurs() const;
    };
    static constexpr QLatin1StringView blockStart{"# >>> Tolva agent status"};
    static constexpr QLatin1StringView blockEnd{"# <<< Tolva agent status"};
    QStringList blockLines(const QString& event) const;
    InstallState tomlInstallState(const QString& text) const;
    QString installingBlock(const QString& text) const;
    static QStringList linesOutsideOurBlocks(const QString& text);
    static QString removingBlock(const QString& text);
};
