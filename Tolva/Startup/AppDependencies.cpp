/*
 * Settles the identity, paths and data source of this run, then decides whether local terminals
 * get a daemon. Sample data selects in-memory dependencies and also rules out the daemon. Making
 * the daemon object comes last, after the checks that can turn it down, and each failed check
 * returns a reason to show.
 */
#include "Tolva/Startup/AppDependencies.h"

#include "Projects/GitProjectResolver.h"
#include "Terminal/Daemon/DaemonLauncher.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/TolvaLog.h"

#include <QFileInfo>

namespace AppDependencies {

namespace {

bool readsSampleData(const AppInfo& info, const Platform::UserDefaults& defaults) {
    // A release build never runs on sample data, whatever the defaults hold.
    return info.environment == AppEnvironment::dev && storedBool(defaults, sampleDataKey, false);
}

Dependencies makeDependencies(const AppPaths& paths, bool usesSampleData, Platform::UserDefaults& defaults) {
    if (usesSampleData) return Dependencies::inMemory(Project::samples());
    return Dependencies::live(paths, std::make_shared<GitProjectResolver>(), defaults);
}

}  // namespace

// Each member is built from the ones before it, so their declaration order in the struct must stay
// info, paths, usesSampleData, dependencies.
Live::Live(const Platform::Bundle& bundle, Platform::UserDefaults& defaults)
    : info(bundle), paths(info.bundleID), usesSampleData(readsSampleData(info, defaults)),
      dependencies(makeDependencies(paths, usesSampleData, defaults)) {}

// Only the variable's presence counts: even a value of 0 makes this a test run.
bool isRunningTests() { return qEnvironmentVariableIsSet(testRunVariable); }

QString daemonExecutable(const Platform::Bundle& bundle) {
    return bundle.rootPath() + QStringLiteral("/libexec/tolva/tolvad");
}

QString hookExecutable(const QString& contentsBase) {
    return contentsBase + QStringLiteral("/libexec/tolva/tolva-hook");
}

TerminalPlace makeTerminalDaemon(const AppPaths& paths, bool usesSampleData, const Platform::Bundle& bundle,
                                 TerminalDaemon::Options options) {
    // Both fields stay empty here, so there is no daemon and no reason to report.
    if (isRunningTests() || usesSampleData) return {};
    const QString executable = daemonExecutable(bundle);
    const QFileInfo file(executable);
    // Checked up front so that a missing or non-executable helper gives a readable reason now
    // rather than a failed launch later.
    if (!file.isFile() || !file.isExecutable()) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("App 包里没有 tolvad，终端直接在 Tolva 里跑");
        return {
            nullptr,
            QStringLiteral("Tolva's session service, tolvad, is missing from its installation (%1).").arg(executable)};
    }
    const QString directory = paths.daemonDirectory().toLocalFile();
    if (!TerminalDaemon::socketPathFits(directory)) {
        qCCritical(TolvaLog::terminal()).noquote()
            << QStringLiteral("tolvad 的 socket 路径太长，终端直接在 Tolva 里跑");
        return {nullptr,
                QStringLiteral("The path of Tolva's session folder (%1) is too long for its socket, and there is no "
                               "runtime folder (XDG_RUNTIME_DIR) that could hold it instead.")
                    .arg(directory)};
    }
    // A bundle without an identifier uses the release one.
    const QString bundleID = bundle.identifier().value_or(Platform::Bundle::releaseIdentifier());
    return {
        std::make_shared<TerminalDaemon>(executable, directory, DaemonLauncher::local(bundleID), std::move(options)),
        std::nullopt};
}

}  // namespace AppDependencies
