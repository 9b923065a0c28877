// A linked Mac's dial, from connecting to connected, against a real tolvad with its link on
// loopback: its one live host alone, beside the same host listed after two dead ones (nothing
// listens at 127.0.0.2; 127.0.0.3 takes the connection and never answers). Every host is
// dialled at once, so the dead ones should cost nothing.
#include "Remote/LinkedMacs.h"
#include "TolvaCore/tests/LinkTesting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

using namespace LinkTesting;

namespace {

// One daemon and one paired Mac for every benchmark of a run.
struct PairedMac {
    LinkedDaemon daemon;
    SilentHost silent{QStringLiteral("127.0.0.3"), daemon.port()};
    QTemporaryDir support;
    MachineLink::Identity key = newIdentity();
    LinkedMacs macs{support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Bench"),
                    [this] { return Platform::finished(std::optional(key)); }};
    QUuid id;

    static PairedMac* shared() {
        static const std::unique_ptr<PairedMac> paired = [] {
            auto made = std::make_unique<PairedMac>();
            const auto results =
                Testing::resultOf(made->macs.pair(made->daemon.pairingLink({"127.0.0.1"}, "BENCH001")));
            if (!results || results->size() != 1 || (*results)[0].failure || made->macs.macs().empty())
                return std::unique_ptr<PairedMac>();
            made->id = made->macs.macs()[0].id;
            return made;
        }();
        return paired.get();
    }
    // Wakes with each event rather than polling, so the figure is not rounded to a poll.
    bool waitUntilConnected() const {
        QDeadlineTimer bound(std::chrono::seconds(60));
        while (macs.state(id).state != LinkedMacState::Case::connected && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return macs.state(id).state == LinkedMacState::Case::connected;
    }
};

void dial(benchmark::State& state, const QStringList& hosts) {
    PairedMac* paired = PairedMac::shared();
    if (!paired) {
        state.SkipWithError("no pairing with the daemon");
        return;
    }
    paired->macs.updateAddresses(paired->id, hosts, paired->daemon.port());
    for (auto _ : state) {
        state.PauseTiming();
        paired->macs.disconnectMac(paired->id);
        state.ResumeTiming();
        paired->macs.connectMac(paired->id);
        if (!paired->waitUntilConnected()) {
            state.SkipWithError("the Mac did not connect");
            return;
        }
    }
}

void DialTheLiveHostAlone(benchmark::State& state) { dial(state, {QStringLiteral("127.0.0.1")}); }
BENCHMARK(DialTheLiveHostAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void DialAfterTwoDeadHosts(benchmark::State& state) {
    dial(state, {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.1")});
}
BENCHMARK(DialAfterTwoDeadHosts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
