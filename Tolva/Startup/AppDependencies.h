#pragma once

#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaCore/AppPaths.h"
#include "TolvaCore/Dependencies.h"

#include <QString>

#include <memory>
#include <optional>

// What start-up decides before it makes any model: the application's identity and
// folders, whether this is a test run, and where local terminals run.
namespace AppDependencies {

struct Live {
    AppInfo info;
    AppPaths paths;
    bool usesSampleData;
    Dependencies dependencies;

    // Never fails: an unreadable Info.json gives AppInfo's own defaults.
    Live(const Platform::Bundle& bundle, Platform::UserDefaults& defaults);
};

// The user-defaults switch of sample-data mode (development builds only).
inline const QString sampleDataKey = QStringLiteral("TolvaSampleData");
// Set by our test harness in the environment of every test process.
inline const char* const testRunVariable = "TOLVA_TEST_RUN";

bool isRunningTests();

// The helpers inside the install tree.
QString daemonExecutable(const Platform::Bundle& bundle);
QString hookExecutable(const QString& contentsBase);

// Where local terminals run: the local daemon, not started yet, or none (in a test run, in
// sample-data mode, without an executable daemon in the bundle, or when its socket fits
// neither in its folder nor in the runtime folder). Without a daemon the terminals end with
// the application, which the window says, with the reason, unless this is a test run or
// sample data.
struct TerminalPlace {
    std::shared_ptr<TerminalDaemon> daemon;
    std::optional<QString> whyInside;
};
TerminalPlace makeTerminalDaemon(const AppPaths& paths, bool usesSampleData, const Platform::Bundle& bundle,
                                 TerminalDaemon::Options options = {});

}  // namespace AppDependencies
