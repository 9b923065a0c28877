// The account's main-thread work: merging the waiting devices of 20 daemons with 50 devices
// each, and the session's restore at start-up from the keychain and the defaults.
#include "Platform/Desktop/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/DeviceApprovals.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The bundle ID matters here: the keychain service is named after it, so the saved item and the
// model must use the same AppInfo.
const AppInfo development(QStringLiteral("org.tolva.Tolva.dev"), QStringLiteral("Tolva Dev"), QStringLiteral("1.0"),
                          QStringLiteral("1"), AppEnvironment::dev, std::nullopt);

// Members are built from top to bottom, so the folder exists when the defaults ask for a path in
// it, and it is removed after them. The sessions have no daemon.
struct Surroundings {
    QTemporaryDir home;
    Platform::UserDefaults defaults{home.filePath("defaults.ini")};
    Platform::MemorySecretStore keychain;
    QNetworkAccessManager network;
    TerminalSessions terminals{nullptr};
    AccountModel::Sources sources() { return {defaults, keychain, network, terminals}; }
};

void refreshTwentyDaemons(benchmark::State& state) {
    Surroundings around;
    AccountModel account(development, around.sources());
    DeviceApprovals approvals(DeviceDecisions(around.defaults), around.terminals, account);
    std::vector<std::pair<QUuid, std::vector<PendingDevice>>> reports;
    // The keys run modulo 700 over 1000 devices, so 300 of them come twice: device 0 of machine 14
    // has number 700 and shares KEY0 with device 0 of machine 0.
    for (int machine = 0; machine < 20; ++machine) {
        std::vector<PendingDevice> devices;
        for (int d = 0; d < 50; ++d)
            devices.push_back({QStringLiteral("d%1-%2").arg(machine).arg(d), QStringLiteral("Phone %1").arg(d),
                               QStringLiteral("KEY%1").arg((machine * 50 + d) % 700), QStringLiteral("ios")});
        reports.emplace_back(QUuid::createUuid(), std::move(devices));
    }
    // Every daemon reports once before the timing starts, so the loop works on the full set of
    // devices and not on a growing one.
    for (const auto& [machine, devices] : reports) approvals.devicesPending(devices, machine);
    for (auto _ : state) {
        // A rename on one daemon: the whole merge runs again and changes something.
        auto& [machine, devices] = reports[size_t(state.iterations() % 20)];
        devices[0].name = QStringLiteral("Phone %1").arg(state.iterations());
        approvals.devicesPending(devices, machine);
    }
}

void restoreTheSession(benchmark::State& state) {
    Surroundings around;
    // Must be stored before the loop, since the model reads the keychain and the snapshot while it
    // is being made.
    around.keychain.save(R"({"server":"https://account.example.test","token":"secret","email":"ada@example.test"})",
                         development.bundleID + ".account");
    around.defaults.setValue(AccountModel::snapshotKey,
                             QByteArray(R"({"user":{"id":"u1","email":"ada@example.test","name":"Ada"}})"));
    for (auto _ : state) {
        // Made anew in each pass because the restore belongs to construction; the model's
        // destruction is timed with it.
        AccountModel account(development, around.sources());
        // Keeps the compiler from dropping a state that nothing else reads.
        benchmark::DoNotOptimize(account.state());
    }
}

}  // namespace

BENCHMARK(refreshTwentyDaemons)->Unit(benchmark::kMicrosecond);
BENCHMARK(restoreTheSession)->Unit(benchmark::kMicrosecond);
