/*
 * Keeps each agent's hooks or plug-in in step with the user's choice and reports the outcome as
 * one Integration record per Target. The two lists share their indexes. After construction,
 * records change only in refresh, which picks the hooks, TOML or plug-in path, writes if allowed,
 * and signals a difference. Folder changes, switching an agent on or off, and a finished Codex
 * trust request all lead back to it. Remote files are handled apart, one after another, without
 * touching the records. The trust and remote callbacks check a shared flag before using the
 * object.
 */
#include "Agents/Setup/AgentSetup.h"

#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/TolvaLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

using State = AgentSetup::Integration::State;
using InstallState = AgentHooksConfig::InstallState;

State installed() { return State{State::Kind::installed, {}}; }

State unreadable(const QString& message) { return State{State::Kind::unreadable, message}; }

// Whether to write, and what the record then says.
struct Decision {
    bool write;
    State state;
};

// The state returned with a write assumes that the write succeeds, so the caller must replace it
// on failure. An outdated entry that may not be written still counts as installed. A current one
// is never written, which keeps repeated refreshes from rewriting the file.
Decision decide(InstallState found, bool install) {
    if (found == InstallState::absent)
        return install ? Decision{true, installed()} : Decision{false, State{State::Kind::notInstalled, {}}};
    return Decision{install && found == InstallState::outdated, installed()};
}

void logInfo(const QString& line) { qCInfo(TolvaLog::agents()).noquote() << line; }

void logError(const QString& line) { qCCritical(TolvaLog::agents()).noquote() << line; }

}  // namespace

// MARK: targets

AgentSetup::Target AgentSetup::Target::hooks(const AgentHooksConfig& config, HooksFile file,
                                             std::optional<CodexConfig> codex) {
    return Target{config, std::move(file), std::move(codex), std::nullopt};
}

// For a plug-in, the file only lends its path for display and its agent directory for the test of
// whether the agent is found. Reading and writing go through the plug-in, so code that handles
// targets must check for it before using the file.
AgentSetup::Target AgentSetup::Target::ofPlugin(AgentPlugin plugin) {
    const QString first = plugin.files.isEmpty() ? QString() : plugin.files.first().path;
    HooksFile file(QDir::cleanPath(plugin.directory + u'/' + first), plugin.directory);
    return Target{AgentHooksConfig::inert(plugin.agent), std::move(file), std::nullopt, std::move(plugin)};
}

QList<AgentSetup::Target> AgentSetup::defaultTargets(const SetupEnvironment& environment, const QString& home,
                                                     const AgentPlugin::Sources& sources) {
    // Codex needs two files: our entries stand in its hooks file, while trust and feature flags
    // are read from this one. Having a codexConfig is also how trustCodexHooksIfNeeded finds its
    // target.
    const CodexConfig codex{QDir(CodexConfig::directory(environment, home)).filePath(QStringLiteral("config.toml"))};
    return {
        Target::hooks(AgentHooksConfig::claude(), HooksFile::claude(environment, home)),
        Target::hooks(AgentHooksConfig::codex(), HooksFile::codex(environment, home), codex),
        Target::hooks(AgentHooksConfig::gemini(), HooksFile::gemini(environment, home)),
        Target::hooks(AgentHooksConfig::qwen(), HooksFile::qwen(environment, home)),
        Target::hooks(AgentHooksConfig::kimi(), HooksFile::kimi(environment, home)),
        Target::hooks(AgentHooksConfig::qoder(), HooksFile::qoder(home)),
        Target::hooks(AgentHooksConfig::codebuddy(), HooksFile::codebuddy(home)),
        Target::hooks(AgentHooksConfig::droid(), HooksFile::droid(home)),
        Target::hooks(AgentHooksConfig::grok(), HooksFile::grok(environment, home)),
        Target::hooks(AgentHooksConfig::copilot(), HooksFile::copilot(environment, home)),
        Target::hooks(AgentHooksConfig::cursor(), HooksFile::cursor(home)),
        Target::ofPlugin(AgentPlugin::opencode(environment, home, sources)),
        Target::ofPlugin(AgentPlugin::amp(environment, home, sources)),
    };
}

// MARK: construction

AgentSetup::AgentSetup(bool managesHooks, QObject* parent)
    : AgentSetup(
          defaultTargets(SetupEnvironments::ofProcess(), QDir::homePath(), AgentPlugin::pluginSources()),
          Platform::UserDefaults::standard(), managesHooks,
          [](const QString& hooksPath, const QString& command, std::function<void(CodexHookTrust::Outcome)> done) {
              CodexHookTrust::grant(hooksPath, command, SetupEnvironments::ofProcess(), QDir::homePath(),
                                    std::chrono::seconds(15), std::move(done));
          },
          QDir::homePath(), parent) {}

AgentSetup::AgentSetup(QList<Target> targets, Platform::UserDefaults& defaults, bool managesHooks,
                       TrustOperation trustCodexHooks, QString home, QObject* parent)
    : QObject(parent), targets_(std::move(targets)), defaults_(defaults), managesHooks_(managesHooks),
      trustCodexHooks_(std::move(trustCodexHooks)), home_(std::move(home)) {
    // One record per target in the same order, before any refresh, since refresh indexes both
    // lists. The values are placeholders, except the agent and the shortened path.
    for (const Target& target : targets_)
        integrations_.append(Integration{target.config.agent, true, State{State::Kind::notInstalled, {}}, false, false,
                                         false, false, SetupEnvironments::abbreviatingHome(target.file.path, home_)});
    refreshAll();
    if (managesHooks_) {
        // The handler only queues foldersChanged, so the work runs later in this object's thread
        // and not inside the watcher's call.
        folders_ = Platform::DirectoryWatcher::start(home_, std::chrono::milliseconds(200), [this](const QStringList&) {
            QMetaObject::invokeMethod(this, &AgentSetup::foldersChanged, Qt::QueuedConnection);
        });
        // The call within refreshAll above returned at once because folders_ wasn't set yet, so
        // the folders are handed over here.
        watchMissingFolders();
    }
}

// Pending callbacks hold their own reference to this flag, so they can still read it once the
// object is gone.
AgentSetup::~AgentSetup() { *alive_ = false; }

std::optional<AgentSetup::Integration> AgentSetup::integration(AgentKind agent) const {
    for (const Integration& record : integrations_)
        if (record.agent == agent) return record;
    return std::nullopt;
}

qsizetype AgentSetup::indexOf(AgentKind agent) const {
    for (qsizetype i = 0; i < targets_.size(); ++i)
        if (targets_[i].config.agent == agent) return i;
    return -1;
}

void AgentSetup::clearError() {
    if (!error_) return;
    error_.reset();
    emit errorChanged();
}

QString AgentSetup::message(const AgentPlugin::Failure& failure) {
    // std::visit needs an overload that accepts each alternative of Failure; a new alternative
    // without one doesn't compile.
    struct Describe {
        QString operator()(const AgentPlugin::PluginError& error) const { return error.description(); }
        QString operator()(const JSONValue::ParseError&) const { return QStringLiteral("The file isn't valid JSON."); }
        QString operator()(const AgentHooksConfig::SettingsError& error) const {
            if (error == AgentHooksConfig::SettingsError::repeatedHooks)
                return QStringLiteral("The file has more than one “hooks” section.");
            return QStringLiteral("The file's “hooks” section has an unexpected format.");
        }
        QString operator()(const QString& description) const { return description; }
    };
    return std::visit(Describe{}, failure);
}

// MARK: refreshing

void AgentSetup::refreshAll() {
    for (qsizetype i = 0; i < targets_.size(); ++i) refresh(i);
    // Comes after the refreshes, which work out needsTrust from the files as they now stand.
    trustCodexHooksIfNeeded();
    watchMissingFolders();
}

void AgentSetup::watchMissingFolders() {
    if (!folders_) return;
    QSet<QString> nearest;
    for (qsizetype i = 0; i < targets_.size(); ++i) {
        if (integrations_[i].isFound) continue;
        // Climbs to the nearest folder that exists, since one that isn't there can't show a
        // change. With only "/opt" present, an agent directory "/opt/a/b" starts at "/opt/a" and
        // ends at "/opt". The second test stops the climb at the root, which is its own parent.
        QString folder = QFileInfo(targets_[i].file.agentDirectory).absolutePath();
        while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).path()) folder = QFileInfo(folder).path();
        // The watcher was started on the home folder, so only folders elsewhere are added. The set
        // merges agents that share a parent.
        if (folder != home_) nearest.insert(folder);
    }
    folders_->watchFolders(QStringList(nearest.cbegin(), nearest.cend()));
}

void AgentSetup::foldersChanged() {
    // Followed before the look: a folder made meanwhile is seen either way.
    watchMissingFolders();
    bool appeared = false;
    for (qsizetype i = 0; i < targets_.size(); ++i) {
        // Only agents that weren't found before and whose directory now exists are refreshed.
        // Changes to agents already found, our own writes among them, cause no work here.
        if (integrations_[i].isFound || !QFileInfo(targets_[i].file.agentDirectory).isDir()) continue;
        refresh(i);
        appeared = true;
    }
    if (!appeared) return;
    trustCodexHooksIfNeeded();
    // The agents just found drop out of the list, so their parents are no longer asked for on
    // their account.
    watchMissingFolders();
}

void AgentSetup::refresh(qsizetype index) {
    const Target& target = targets_[index];
    // Worked on as a copy and compared at the end, so listeners hear of real changes only. Fields
    // that a path doesn't set, or doesn't reach because of an error, keep their earlier values.
    Integration record = integrations_[index];
    record.isEnabled = isEnabled(target.config.agent);
    record.isFound = QFileInfo(target.file.agentDirectory).isDir();
    // All three must hold before anything is written. An enabled agent without its directory is
    // still read and reported, but no directory is made for it.
    const bool install = record.isEnabled && record.isFound && managesHooks_;
    // The plug-in test comes first because a plug-in target carries an inert config and a file
    // that is only for display.
    if (target.plugin)
        refreshPlugin(target, record, install);
    else if (target.file.isTOML)
        refreshTOML(target, record, install);
    else
        refreshHooks(target, record, install);
    if (record == integrations_[index]) return;
    integrations_[index] = record;
    emit integrationsChanged();
}

void AgentSetup::refreshHooks(const Target& target, Integration& record, bool install) {
    const QString agent = rawValue(target.config.agent);
    // Ends the refresh with the reason in the record and the log. Nothing is thrown, so the other
    // agents are still refreshed.
    auto fail = [&](const AgentPlugin::Failure& failure) {
        record.state = unreadable(message(failure));
        logError(QStringLiteral("读不了 %1 的配置：%2").arg(agent, message(failure)));
    };
    const auto bytes = target.file.readBytes();
    if (!bytes) return fail(bytes.error());
    auto document = HooksFile::Document::parse(*bytes);
    if (!document) return fail(document.error());
    // Set before any write, so the switch is reported even when our entries can't be placed.
    record.areHooksDisabled = AgentHooksConfig::areHooksDisabled(document->value);
    const InstallState found = target.config.installState(document->value);
    const Decision decision = decide(found, install);
    if (decision.write) {
        auto updated = target.config.installing(document->value);
        if (!updated) return fail(updated.error());
        document->value = std::move(*updated);
        // The bytes the document was parsed from go along with the new text, so the write knows
        // which content the edit was based on.
        if (auto written = target.file.write(document->rendered(), document->original); !written)
            return fail(written.error());
        logInfo(found == InstallState::absent ? QStringLiteral("在 %1 的配置里装上了 hooks").arg(agent)
                                              : QStringLiteral("更新了 %1 配置里的 hooks").arg(agent));
    }
    // The state must be set before refreshCodex, which skips the trust check when nothing is
    // installed.
    record.state = decision.state;
    if (target.codexConfig) refreshCodex(target, record);
}

void AgentSetup::refreshCodex(const Target& target, Integration& record) {
    // Read as the settings are: a FIFO or a device there is unreadable, not a wait.
    const auto config = HooksFile(target.codexConfig->path, std::nullopt, true).readText();
    // A config that can't be read is treated as empty text, so the checks below run on no settings
    // instead of failing the refresh.
    const QString text = config ? config->text : QString();
    record.areHooksDisabled = CodexConfig::hooksDisabled(text);
    // Without the flag in the file, the shared server counts as in use.
    record.usesSharedServer = CodexConfig::featureFlag(QStringLiteral("daemon_auto_start"), text).value_or(true);
    if (record.state.kind == State::Kind::notInstalled) {
        // With no entry of ours there is nothing to trust, and an earlier true must not linger in
        // the copied record.
        record.needsTrust = false;
        return;
    }
    // Our entries stand in the file, so one that can't be read back still needs trust.
    std::optional<HooksFile::Document> document;
    // Read again instead of reusing the caller's document, so that the positions below are those
    // in the file after a write.
    if (const auto bytes = target.file.readBytes())
        if (auto parsed = HooksFile::Document::parse(*bytes)) document = std::move(*parsed);
    if (!document) {
        record.needsTrust = true;
        return;
    }
    QStringList keys;
    const QMap<QString, int> indexes = target.config.groupIndexes(*document);
    // A key is made from the file's path, the event and the position of our group in that event's
    // list. If the user adds a group before ours, the position changes and the trust has to be
    // looked up under another key.
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it)
        keys.append(CodexConfig::hookKey(target.file.path, it.key(), it.value()));
    record.needsTrust = !CodexConfig::hasTrustState(keys, text);
}

void AgentSetup::refreshTOML(const Target& target, Integration& record, bool install) {
    const QString agent = rawValue(target.config.agent);
    auto fail = [&](const QString& description) {
        record.state = unreadable(description);
        logError(QStringLiteral("读不了 %1 的配置：%2").arg(agent, description));
    };
    const auto read = target.file.readText();
    if (!read) return fail(read.error());
    // Here the state is found in the text itself, with no parse step that could fail, so reading
    // and writing are the only sources of errors.
    const Decision decision = decide(target.config.tomlInstallState(read->text), install);
    if (decision.write) {
        if (auto written = target.file.write(target.config.installingBlock(read->text), read->bytes); !written)
            return fail(written.error());
        logInfo(QStringLiteral("在 %1 的配置里装上了 hooks").arg(agent));
    }
    record.state = decision.state;
}

void AgentSetup::refreshPlugin(const Target& target, Integration& record, bool install) {
    const QString agent = rawValue(target.config.agent);
    const Decision decision = decide(target.plugin->installState(), install);
    if (decision.write) {
        // Failure replaces the state that decide gave in advance; the success message and that
        // state are reached only after a complete install.
        if (auto done = target.plugin->install(); !done) {
            record.state = unreadable(message(done.error()));
            logError(QStringLiteral("给 %1 装插件失败：%2").arg(agent, message(done.error())));
            return;
        }
        logInfo(QStringLiteral("给 %1 装上了插件").arg(agent));
    }
    record.state = decision.state;
}

// MARK: Codex trust

void AgentSetup::trustCodexHooksIfNeeded() {
    // One request at a time, and none after a failure until setEnabled turns an agent on.
    // Otherwise each refresh would start a failing request again.
    if (!managesHooks_ || trusting_ || trustFailed_) return;
    const auto codex =
        std::find_if(targets_.cbegin(), targets_.cend(), [](const Target& t) { return t.codexConfig.has_value(); });
    if (codex == targets_.cend()) return;
    const qsizetype index = codex - targets_.cbegin();
    if (!integrations_[index].isEnabled || !integrations_[index].needsTrust) return;
    // Set before the call because the callback clears it. Set afterwards, it would stay true for
    // good if the callback ran within the call.
    trusting_ = true;
    trustCodexHooks_(codex->file.path, AgentHooksConfig::command(codex->config.agent),
                     [this, alive = alive_, index](CodexHookTrust::Outcome outcome) {
                         // Must stay ahead of any use of a member, the log lines aside: the object
                         // may have been destroyed while the request ran.
                         if (!*alive) return;
                         switch (outcome.kind) {
                         case CodexHookTrust::Outcome::Kind::trusted:
                             logInfo(QStringLiteral("在 Codex 里信任了 Tolva 的 hooks"));
                             break;
                         case CodexHookTrust::Outcome::Kind::codexNotFound:
                             trustFailed_ = true;
                             logInfo(QStringLiteral("找不到 codex 命令，Tolva 的 hooks 等 Codex 启动时让用户信任"));
                             break;
                         case CodexHookTrust::Outcome::Kind::failed:
                             trustFailed_ = true;
                             logError(QStringLiteral("在 Codex 里信任 Tolva 的 hooks 没成：%1").arg(outcome.message));
                             break;
                         }
                         trusting_ = false;
                         // Reads the trust back from the files instead of assuming it from the
                         // outcome. refresh doesn't start a request itself, so hooks that remain
                         // untrusted don't loop here.
                         refresh(index);
                     });
}

// MARK: turning agents on and off

QStringList AgentSetup::disabledAgents() const { return defaults_.value(disabledKey).toStringList(); }

// The stored list names the agents that are off, so an agent the user never touched, or one added
// later, is on.
bool AgentSetup::isEnabled(AgentKind agent) const { return !disabledAgents().contains(rawValue(agent)); }

void AgentSetup::setEnabled(bool enabled, AgentKind agent) {
    const QStringList stored = disabledAgents();
    QSet<QString> off(stored.cbegin(), stored.cend());
    if (enabled)
        off.remove(rawValue(agent));
    else
        off.insert(rawValue(agent));
    // A set has no fixed order; sorting stores the same value for the same choice every time.
    QStringList sorted(off.cbegin(), off.cend());
    sorted.sort();
    // Must be stored before the steps below, as both end in refresh, which reads it. If the agent
    // still counted as enabled, removeIntegration would have its entries put straight back.
    defaults_.setValue(disabledKey, sorted);
    if (enabled) {
        // Turning on any agent, not only Codex, allows one more trust attempt, made by refreshAll
        // if trust is still needed.
        trustFailed_ = false;
        refreshAll();
    } else {
        removeIntegration(agent);
    }
}

void AgentSetup::removeIntegration(AgentKind agent) {
    const qsizetype index = indexOf(agent);
    if (index < 0) return;
    const Target& target = targets_[index];
    auto remove = [&]() -> std::expected<void, AgentPlugin::Failure> {
        if (target.plugin) return target.plugin->uninstall();
        // A file that isn't there holds nothing of ours, and none is made to say so.
        if (target.file.isTOML) {
            const auto read = target.file.readText();
            if (!read) return std::unexpected(read.error());
            // Readable but without bytes means that there is no file, which is a success with
            // nothing to do, unlike the read error above.
            if (!read->bytes) return {};
            if (auto written = target.file.write(AgentHooksConfig::removingBlock(read->text), read->bytes); !written)
                return std::unexpected(written.error());
            return {};
        }
        const auto bytes = target.file.readBytes();
        if (!bytes) return std::unexpected(bytes.error());
        if (!*bytes) return {};
        auto document = HooksFile::Document::parse(*bytes);
        if (!document) return std::unexpected(document.error());
        // Removal works on the document alone and needs no agent config. A structure it can't edit
        // comes back as an error before anything is written.
        auto removed = AgentHooksConfig::removingHooks(document->value);
        if (!removed) return std::unexpected(removed.error());
        document->value = std::move(*removed);
        if (auto written = target.file.write(document->rendered(), document->original); !written)
            return std::unexpected(written.error());
        return {};
    };
    // A failed removal doesn't undo the choice: the agent stays disabled, and the error is kept
    // until clearError.
    if (auto removed = remove(); !removed) {
        error_ = message(removed.error());
        logError(QStringLiteral("改 %1 的配置失败：%2").arg(rawValue(agent), *error_));
        emit errorChanged();
    }
    // Runs after failure too, so the record shows what is in the file. If the removal failed, it
    // can read as disabled and still installed.
    refresh(index);
}

// MARK: remote machines

std::optional<QString> AgentSetup::remotePath(AgentKind agent) {
    // Fixed default places under the remote home; variables of this machine that move a local file
    // have no bearing there. The plug-in agents have no path, so installNextRemote passes over
    // them.
    switch (agent) {
    case AgentKind::claude: return QStringLiteral("~/.claude/settings.json");
    case AgentKind::codex: return QStringLiteral("~/.codex/hooks.json");
    case AgentKind::gemini: return QStringLiteral("~/.gemini/settings.json");
    case AgentKind::qwen: return QStringLiteral("~/.qwen/settings.json");
    case AgentKind::kimi: return QStringLiteral("~/.kimi-code/config.toml");
    case AgentKind::qoder: return QStringLiteral("~/.qoder/settings.json");
    case AgentKind::codebuddy: return QStringLiteral("~/.codebuddy/settings.json");
    case AgentKind::droid: return QStringLiteral("~/.factory/settings.json");
    case AgentKind::grok: return QStringLiteral("~/.grok/hooks/tolva.json");
    case AgentKind::copilot: return QStringLiteral("~/.copilot/hooks/tolva.json");
    case AgentKind::cursor: return QStringLiteral("~/.cursor/hooks.json");
    case AgentKind::opencode:
    case AgentKind::amp: return std::nullopt;
    }
    return std::nullopt;
}

// The progress of one remote pass. The pending callback shares ownership of it, so it lives from
// one step to the next without the object keeping track, and several passes can run side by side.
struct AgentSetup::RemoteRun {
    RemoteHookFiles files;
    std::function<void(QList<AgentKind>)> done;
    qsizetype next = 0;
    QList<AgentKind> written;
};

void AgentSetup::installRemoteHooks(RemoteHookFiles files, std::function<void(QList<AgentKind>)> done) {
    // The callback is still called, with an empty list, so a caller waiting for it isn't left
    // hanging.
    if (!managesHooks_) return done({});
    installNextRemote(std::make_shared<RemoteRun>(RemoteRun{std::move(files), std::move(done), 0, {}}));
}

void AgentSetup::installNextRemote(std::shared_ptr<RemoteRun> run) {
    // Passes over agents that need no work, starts one read and returns; the callbacks come back
    // in here for the next. Advancing next before the read means that a failed agent isn't tried
    // twice.
    while (run->next < targets_.size()) {
        const qsizetype index = run->next++;
        const Target& target = targets_[index];
        const AgentKind agent = target.config.agent;
        const auto path = remotePath(agent);
        if (!isEnabled(agent) || !path || target.plugin) continue;
        run->files.read(*path, [this, alive = alive_, run, index, path = *path](RemoteFileRead read) {
            if (!*alive) return;
            const Target& target = targets_[index];
            // Without the agent's directory the agent isn't set up there, and after a failed read
            // its content is unknown. Neither is written to.
            if (read.result == RemoteFileRead::Case::noDirectory || read.result == RemoteFileRead::Case::failed)
                return installNextRemote(run);
            // The remaining case, a directory without the file, goes on as no bytes, so the file
            // is created with our entries alone.
            const std::optional<QByteArray> bytes =
                read.result == RemoteFileRead::Case::contents ? std::optional(read.contents) : std::nullopt;
            QByteArray updated;
            if (target.file.isTOML) {
                const QString text = bytes ? QString::fromUtf8(*bytes) : QString();
                // A current file is left as it is, and its agent doesn't appear in the list given
                // to done.
                if (target.config.tomlInstallState(text) == InstallState::current) return installNextRemote(run);
                updated = target.config.installingBlock(text).toUtf8();
            } else {
                auto fail = [&](const AgentPlugin::Failure& failure) {
                    logError(QStringLiteral("远程机器上 %1 的配置改不了：%2")
                                 .arg(rawValue(target.config.agent), message(failure)));
                    // One file that can't be edited doesn't end the pass; the agents after it
                    // still get their turn.
                    installNextRemote(run);
                };
                auto document = HooksFile::Document::parse(bytes);
                if (!document) return fail(document.error());
                if (target.config.installState(document->value) == InstallState::current) return installNextRemote(run);
                auto installedValue = target.config.installing(document->value);
                if (!installedValue) return fail(installedValue.error());
                document->value = std::move(*installedValue);
                updated = document->rendered();
            }
            run->files.write(path, updated, [this, alive, run, agent = target.config.agent](bool written) {
                if (!*alive) return;
                // Only confirmed writes are listed. A failed one is left out, and the pass goes on
                // either way.
                if (written) run->written.append(agent);
                installNextRemote(run);
            });
        });
        return;
    }
    // Reached once every target has been handled, in the order of targets_. If the object is
    // destroyed midway, the callbacks return early and done isn't called.
    run->done(run->written);
}
