/*
 * Puts the plug-in files of two agents under their configuration folders, tells whether they are
 * there and up to date, and takes them out again. The sources come from the app's resources and
 * are copied into each AgentPlugin value; installState, install and uninstall look at the disk
 * anew on every call. An agent with a registered file also gets an entry in the "plugin" list of
 * config.json, and both adding and removing it go through editPluginList. Ownership is judged by
 * content: the marker for a file, the suffix for an entry.
 */
#include "Agents/Setup/AgentPlugin.h"

#include "Platform/ApplicationSupport.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Bundle.h"
#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// A plug-in is a few kilobytes. A longer file is read up to the bound, which still shows whether
// it is ours and keeps it from being taken for missing and written over.
std::optional<QString> readText(const QString& path) {
    const auto bytes = Platform::readRegularFile(path, {.max_bytes = 4 << 20, .longer = base::Longer::cut});
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Registrations are compared as text, so a path needs one spelling: "/x/opencode/" with
// "tolva/opencode-v1.js" gives "/x/opencode/tolva/opencode-v1.js", without a doubled slash.
QString join(const QString& folder, const QString& relative) { return QDir::cleanPath(folder + u'/' + relative); }

bool isOurRegistration(const JSONValue& item) {
    return item.isString() && item.text().endsWith(AgentPlugin::registrationSuffix);
}

}  // namespace

QString AgentPlugin::PluginError::description() const {
    switch (kind) {
    case Kind::notOurs: return path + QStringLiteral(" wasn't added by Tolva, so it's left alone.");
    case Kind::missingSource: return QStringLiteral("The plugin is missing from Tolva. Reinstall Tolva.");
    }
    return {};
}

// MARK: sources and places

QString AgentPlugin::loadSource(const QString& name) {
    const auto bundle =
        Platform::Bundle::findResourceFolder(QStringLiteral("Agents"), Platform::Bundle::resourceSearchPath());
    if (!bundle) return {};
    // A resource that can't be read ends as an empty string, like a missing resource folder above.
    // The empty string is what install later reports as missingSource.
    return readText(join(*bundle, QStringLiteral("Plugins/") + name)).value_or(QString());
}

const AgentPlugin::Sources& AgentPlugin::pluginSources() {
    static const Sources sources = [] {
        Sources loaded;
        for (const char* name : {"opencode-v1.js", "opencode-v2-tui.js", "opencode-v2-server.js", "amp.ts"})
            loaded.insert(QString::fromLatin1(name), loadSource(QString::fromLatin1(name)));
        // Loaded on the first call and kept for the life of the process, empty entries included.
        return loaded;
    }();
    return sources;
}

QString AgentPlugin::configHome(const SetupEnvironment& environment, const QString& home) {
    return SetupEnvironments::nonEmpty(environment, QStringLiteral("XDG_CONFIG_HOME"))
        .and_then(Platform::xdgFolder)
        .value_or(join(home, ".config"));
}

AgentPlugin AgentPlugin::opencode(const SetupEnvironment& environment, const QString& home, const Sources& sources) {
    // The agent's own variable wins over the general configuration folder, and its value is the
    // directory itself, with no "opencode" added.
    const QString directory = SetupEnvironments::nonEmpty(environment, QStringLiteral("OPENCODE_CONFIG_DIR"))
                                  .value_or(join(configHome(environment, home), "opencode"));
    return AgentPlugin{AgentKind::opencode,
                       directory,
                       {{"tolva/opencode-v1.js", sources.value("opencode-v1.js")},
                        {"plugins/tolva/tui.js", sources.value("opencode-v2-tui.js")},
                        {"plugins/tolva/index.js", sources.value("opencode-v2-server.js")}},
                       QStringLiteral("tolva/opencode-v1.js"),
                       home};
}

AgentPlugin AgentPlugin::amp(const SetupEnvironment& environment, const QString& home, const Sources& sources) {
    return AgentPlugin{AgentKind::amp,
                       join(configHome(environment, home), "amp"),
                       {{"plugins/tolva-agent-status.ts", sources.value("amp.ts")}},
                       std::nullopt,
                       home};
}

HooksFile AgentPlugin::configFile() const { return HooksFile(join(directory, "config.json"), directory); }

QString AgentPlugin::registrationEntry() const {
    return QUrl::fromLocalFile(join(directory, registered.value_or(QString()))).toString(QUrl::FullyEncoded);
}

// MARK: install state

QList<JSONValue> AgentPlugin::pluginList() const {
    // A config that is missing, unreadable, invalid or without a "plugin" array counts as having
    // no registrations. Errors are dropped here; editPluginList reads the file again and reports
    // them.
    const auto bytes = configFile().readBytes();
    if (!bytes || !*bytes) return {};
    const auto document = HooksFile::Document::parse(*bytes);
    if (!document) return {};
    const JSONValue* list = document->value.value(QStringLiteral("plugin"));
    if (!list || !list->isArray()) return {};
    return QList<JSONValue>(list->items().begin(), list->items().end());
}

int AgentPlugin::registrationCount() const {
    int count = 0;
    for (const JSONValue& item : pluginList())
        if (isOurRegistration(item)) ++count;
    return count;
}

AgentHooksConfig::InstallState AgentPlugin::installState() const {
    using State = AgentHooksConfig::InstallState;
    QList<std::optional<QString>> texts;
    bool anyRead = false;
    for (const File& file : files) {
        texts.append(readText(join(directory, file.path)));
        anyRead = anyRead || texts.last().has_value();
    }
    // A leftover registration without any file isn't absent: the missing files fail the comparison
    // below, which makes it outdated.
    if (!anyRead && registrationCount() == 0) return State::absent;
    for (qsizetype i = 0; i < files.size(); ++i)
        if (texts[i] != files[i].source) return State::outdated;
    if (!registered) return State::current;
    // Exactly one entry of ours, and it must be the present URL. Two entries, or one that points
    // into a former directory, are outdated, and install replaces them.
    if (registrationCount() != 1) return State::outdated;
    const QString entry = registrationEntry();
    for (const JSONValue& item : pluginList())
        if (item.isString() && item.text() == entry) return State::current;
    return State::outdated;
}

// MARK: install and uninstall

std::expected<void, AgentPlugin::Failure> AgentPlugin::install() const {
    // Checked for the whole set before the first write, so a missing resource changes nothing on
    // disk.
    for (const File& file : files)
        if (file.source.isEmpty()) return std::unexpected(PluginError{PluginError::Kind::missingSource, {}});
    for (const File& file : files) {
        const QString path = join(directory, file.path);
        const auto existing = readText(path);
        if (existing && !existing->contains(marker))
            return std::unexpected(
                PluginError{PluginError::Kind::notOurs, SetupEnvironments::abbreviatingHome(path, home)});
        const QString folder = QFileInfo(path).path();
        if (!QDir().mkpath(folder))
            return std::unexpected(QStringLiteral("Couldn't create the folder %1.").arg(folder));
        if (existing == file.source) continue;
        if (auto written = Platform::AtomicFile::write(path, file.source.toUtf8()); !written)
            return std::unexpected(written.error());
    }
    // The registration comes after the files, so config.json never gets an entry for a file that
    // failed to be written.
    if (registered) return editPluginList([this](JSONValue::Items& list) { replaceRegistration(list); });
    return {};
}

std::expected<void, AgentPlugin::Failure> AgentPlugin::uninstall() const {
    for (const File& file : files) {
        const QString path = join(directory, file.path);
        const auto text = readText(path);
        if (!text || !text->contains(marker)) continue;
        if (!QFile::remove(path)) return std::unexpected(QStringLiteral("Couldn't remove %1.").arg(path));
        QDir folder = QFileInfo(path).dir();
        // Only a folder named "tolva" is removed, and only once empty, hidden entries counted.
        // After "plugins/tolva/tui.js" goes, index.js still holds the folder; removing that one
        // takes the folder too. A shared "plugins" folder stays.
        if (folder.dirName() == QStringLiteral("tolva") &&
            folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            (void)folder.rmdir(folder.path());
    }
    // editPluginList writes even when the edit changes nothing, so it is entered only if there is
    // an entry to remove.
    if (registered && registrationCount() > 0)
        return editPluginList([](JSONValue::Items& list) { removeRegistrations(list); });
    return {};
}

std::expected<void, AgentPlugin::Failure>
AgentPlugin::editPluginList(const std::function<void(JSONValue::Items&)>& edit) const {
    const HooksFile file = configFile();
    const auto bytes = file.readBytes();
    if (!bytes) return std::unexpected(bytes.error());
    auto document = HooksFile::Document::parse(*bytes);
    if (!document) return std::unexpected(document.error());
    JSONValue& root = document->value;
    if (!root.isObject()) return std::unexpected(AgentHooksConfig::SettingsError::unexpectedStructure);
    if (JSONMember* plugin = root.member(QStringLiteral("plugin"))) {
        if (!plugin->value.isArray()) return std::unexpected(AgentHooksConfig::SettingsError::unexpectedStructure);
        JSONValue::Items list = plugin->value.items();
        edit(list);
        if (list.empty()) {
            auto& members = root.members();
            // The pointer's distance from the start of the members is the index to erase. The key
            // goes with its last entry, and plugin is no longer valid afterwards.
            members.erase(members.begin() + (plugin - members.data()));
        } else {
            plugin->value = JSONValue::array(std::move(list));
        }
    } else {
        JSONValue::Items list;
        edit(list);
        if (!list.empty())
            root.members().push_back(JSONMember{"plugin", JSONValue::array(std::move(list)), std::nullopt});
    }
    if (auto written = file.write(document->rendered(), *bytes); !written) return std::unexpected(written.error());
    return {};
}

void AgentPlugin::replaceRegistration(JSONValue::Items& list) const {
    // Removing all first leaves one entry whatever stood there: a list of another plug-in and two
    // old entries of ours becomes that plug-in and the present URL.
    removeRegistrations(list);
    list.push_back(JSONValue::string(registrationEntry()));
}

void AgentPlugin::removeRegistrations(JSONValue::Items& list) { std::erase_if(list, isOurRegistration); }
