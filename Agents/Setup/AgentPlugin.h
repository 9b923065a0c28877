#pragma once

#include "Agents/Setup/AgentHooksConfig.h"
#include "Agents/Setup/HooksFile.h"
#include "Agents/Setup/JSONValue.h"
#include "Agents/Setup/SetupEnvironment.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

// The plug-in files OpenCode and Amp load from their configuration folders, and OpenCode's
// "config.json" entry that points at the first one. A file at a plug-in path is ours exactly
// when it holds the marker; anything else there is left alone.
struct AgentPlugin {
    struct File {
        QString path;  // relative to the directory, "/" separated
        QString source;
    };

    struct PluginError {
        enum class Kind { notOurs, missingSource };
        Kind kind;
        QString path;  // notOurs: the file, with the home folder as "~"
        QString description() const;
    };
    // What install and uninstall fail with.
    using Failure = std::variant<PluginError, JSONValue::ParseError, AgentHooksConfig::SettingsError, QString>;

    AgentKind agent;
    QString directory;
    QList<File> files;
    std::optional<QString> registered;
    QString home;  // for the paths in messages

    static constexpr QLatin1StringView marker{"Managed by Tolva"};
    // Every registration of ours ends so, wherever it points.
    static constexpr QLatin1StringView registrationSuffix{"/tolva/opencode-v1.js"};

    // The shipped sources by resource name; read once from share/tolva/Agents/Plugins.
    using Sources = QHash<QString, QString>;
    static const Sources& pluginSources();
    static QString loadSource(const QString& name);

    static QString configHome(const SetupEnvironment& environment, const QString& home);
    static AgentPlugin opencode(const SetupEnvironment& environment, const QString& home, const Sources& sources);
    static AgentPlugin amp(const SetupEnvironment& environment, const QString& home, const Sources& sources);

    HooksFile configFile() const;
    // The file URL of the registered file.
    QString registrationEntry() const;

    AgentHooksConfig::InstallState installState() const;
    std::expected<void, Failure> install() const;
    std::expected<void, Failure> uninstall() const;

private:
    QList<JSONValue> pluginList() const;
    int registrationCount() const;
    std::expected<void, Failure> editPluginList(const std::function<void(JSONValue::Items&)>& edit) const;
    void replaceRegistration(JSONValue::Items& list) const;
    static void removeRegistrations(JSONValue::Items& list);
};
