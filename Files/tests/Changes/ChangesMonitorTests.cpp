/*
 * Drives a ChangesMonitor against real git repositories while a fake clock decides when its
 * delayed work runs. A test hands projects to watch(), moves the executor, and judges the outcome
 * by the git reads GatedHost counted, the monitor's state and the changesChanged signals recorded.
 * Closing the gate keeps a read in flight for as long as the fake clock needs; open() then lets it
 * end. Git itself and folder events still take real time, so tests wait with settle() or
 * advanceUntil() before checking results.
 */
#include "Files/Changes/ChangesMonitor.h"
#include "Platform/tests/InotifyWatches.h"
#include "TestSupport/Patience.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Real git in the test's repositories, whose answers wait while the gate is closed, so a read
// can be made to take as long as a test needs on the fake clock. Counts the reads begun.
class GatedHost final : public WorkspaceHost {
public:
    explicit GatedHost(std::shared_ptr<WorkspaceHost> inner) : inner_(std::move(inner)) {}

    int starts = 0;
    QStringList startedIn;  // the folder of each read begun
    bool isClosed = false;

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        // Only the call that asks for the top level counts as a read; the other git calls of the
        // same read pass through uncounted, so starts grows by one per read.
        if (arguments.contains(QStringLiteral("--show-toplevel"))) {
            ++starts;
            startedIn << directory;
        }
        QFuture<std::optional<GitRun>> run = inner_->git(arguments, directory, timeout, input);
        if (!isClosed) return run;
        auto [held, fulfil] = Platform::promised<std::optional<GitRun>>();
        // Git has already been started and only its answer is held, so the answer describes the
        // repository as it was around the request, not at open(). If git is still running when
        // open() comes, result() blocks until it ends.
        waiting_.push_back([run, fulfil = fulfil] { fulfil(run.result()); });
        return held;
    }
    // Listing, reading and writing files never wait at the gate; it holds git answers only.
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override {
        return inner_->list(path);
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        return inner_->read(path, limit);
    }
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        return inner_->write(path, contents);
    }
    void open() {
        // The gate opens before the answers go out, so git calls made in response to them pass
        // straight through instead of being held again.
        isClosed = false;
        // The list is emptied before the loop, so each held answer is fulfilled once, even if
        // open() is called again.
        for (const auto& answer : std::exchange(waiting_, {})) answer();
    }

private:
    std::shared_ptr<WorkspaceHost> inner_;
    std::vector<std::function<void()>> waiting_;
};

// Member order matters: the monitor uses the hosts, executor and activity, so they are declared
// before it and destroyed after it. The nested types and the lambda keep a reference to the
// fixture and look at its flags on each call, so a test can flip a flag midway.
struct MonitorFixture : ::testing::Test {
    Platform::FakeMainExecutor executor;
    GitTesting::Repositories repositories;
    std::shared_ptr<GatedHost> host = std::make_shared<GatedHost>(repositories.host());
    bool hostReachable = true;
    bool active = true;
    // Every machine's projects reach the same host as this computer's.
    struct EveryMachine final : QObject, WorkspaceHosts::Machines {
        explicit EveryMachine(const MonitorFixture& fixture) : fixture(fixture) {}
        bool serves(const QUuid&) const override { return true; }
        std::shared_ptr<WorkspaceHost> workspaceHost(const QUuid&) override { return fixture.reached(); }
        const MonitorFixture& fixture;
    } machines{*this};
    struct Activity final : ChangesMonitor::Activity {
        explicit Activity(const MonitorFixture& fixture) : fixture(fixture) {}
        bool isActive() const override { return fixture.active; }
        const MonitorFixture& fixture;
    } activity{*this};
    WorkspaceHosts hosts{[this] { return reached(); }};
    ChangesMonitor monitor{hosts, executor, activity};
    QSignalSpy published{&monitor, &ChangesMonitor::changesChanged};

    MonitorFixture() { hosts.setSsh(machines); }

    // Null stands for a machine that is not connected, for local and remote projects alike.
    std::shared_ptr<WorkspaceHost> reached() const { return hostReachable ? host : nullptr; }

    Project project(const QString& folder, std::optional<QUuid> machine = std::nullopt) const {
        Project made;
        made.id = QUuid::createUuid();
        made.name = folder;
        made.path = repositories.path(folder);
        made.machine = machine;
        return made;
    }
    // Lets reads in flight finish without moving the clock.
    template <class Condition>
    bool settle(Condition condition) {
        return Testing::eventually(executor, condition);
    }
    // Moves the clock in small steps, letting reads finish, until the condition holds.
    template <class Condition>
    bool advanceUntil(Condition condition) {
        // This bound is in real time, so a condition that never comes true fails the test rather
        // than hanging it. The condition is checked before the first step, so one that already
        // holds costs no fake time.
        QDeadlineTimer bound(std::chrono::minutes(2));
        while (!condition() && !bound.hasExpired()) {
            // Gives real events, such as a folder change or a git process ending, up to 10 ms to
            // arrive before the fake clock moves.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            executor.advance(100ms);
        }
        return condition();
    }
    void watchAndRead(const QList<Project>& projects) {
        monitor.watch(projects);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        for (const Project& each : projects) ASSERT_TRUE(readsEnded(each));
    }
    // The reads asked for now have started and ended.
    bool readsEnded(const Project& project) {
        // For a project already checked this can hold before a queued read has begun. After
        // refresh(), call executor.runPosted() first, or the wait may end too early.
        return settle([&] { return monitor.checked().contains(project.id) && !monitor.isReading(project.id); });
    }
};

}  // namespace

TEST_F(MonitorFixture, ReadsFollowTheSettleDelayAndTheThreeSecondRule) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project r = project("r");
    monitor.watch({r});
    EXPECT_EQ(monitor.state(r.id).kind, ChangesState::Kind::loading);
    EXPECT_EQ(host->starts, 0) << "the first read is queued, at no delay";
    executor.runPosted();
    EXPECT_EQ(host->starts, 1);
    ASSERT_TRUE(settle([&] { return monitor.checked().contains(r.id); }));
    EXPECT_EQ(monitor.state(r.id).kind, ChangesState::Kind::ready);
    // Puts the first read well over 3 s in the past, so only the settle delay holds back the next
    // one.
    executor.advance(10s);

    // A folder event on a project read long ago: a read at 0.3 s that ends at 1.5 s; an event
    // at 1.0 s during it leads to one follow-up, no sooner than 3 s after 0.3 s.
    const int before = host->starts;
    host->isClosed = true;
    monitor.scheduleRefresh(r.id, ChangesMonitor::settleDelay);
    executor.advance(299ms);
    EXPECT_EQ(host->starts, before);
    executor.advance(1ms);
    EXPECT_EQ(host->starts, before + 1) << "read at 0.3 s";
    executor.advance(700ms);
    monitor.scheduleRefresh(r.id, ChangesMonitor::settleDelay);
    monitor.scheduleRefresh(r.id, ChangesMonitor::settleDelay);
    // The clock is now at 0.3 + 0.7 + 0.5 = 1.5 s, where the held read ends.
    executor.advance(500ms);
    host->open();
    ASSERT_TRUE(settle([&] { return !monitor.isReading(r.id); }));
    // 1.5 s + 1.799 s = 3.299 s, one millisecond short. The 3 s run from the start of the last
    // read; counted from its end, the follow-up would come at 4.5 s. Two requests during the read
    // still make one follow-up.
    executor.advance(1799ms);
    EXPECT_EQ(host->starts, before + 1) << "not before 3.3 s";
    executor.advance(1ms);
    EXPECT_EQ(host->starts, before + 2) << "the dirty follow-up at 3.3 s";
}

TEST_F(MonitorFixture, RefreshGoesFirstAndAPendingReadKeepsItsTime) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project r = project("r");
    watchAndRead({r});
    const int read = host->starts;

    // Within 3 s of the last read a scheduled request waits; a shorter one changes nothing;
    // refresh cancels it and reads at once.
    monitor.scheduleRefresh(r.id, 2s);
    monitor.scheduleRefresh(r.id, 0s);
    executor.advance(1s);
    EXPECT_EQ(host->starts, read);
    monitor.refresh(r.id);
    executor.runPosted();
    EXPECT_EQ(host->starts, read + 1);
    ASSERT_TRUE(readsEnded(r));
    EXPECT_EQ(executor.pendingCount(), 1u) << "only the poll is left: the cancelled request never runs";
    // Passes both the 2 s asked for and the 3 s limit, so a request that had survived the refresh
    // would show as another read.
    executor.advance(5s);
    EXPECT_EQ(host->starts, read + 1);

    // Refresh during a read reads again right after it, in place of a dirty follow-up.
    host->isClosed = true;
    monitor.refresh(r.id);
    executor.runPosted();
    monitor.scheduleRefresh(r.id, ChangesMonitor::settleDelay);
    monitor.refresh(r.id);
    host->open();
    // The held read is read + 2 and the urgent one after it read + 3. Waiting for the count as
    // well keeps the wait from ending between the two.
    ASSERT_TRUE(settle([&] { return host->starts == read + 3 && !monitor.isReading(r.id); }));
    executor.advance(10s);
    EXPECT_EQ(host->starts, read + 3) << "no dirty follow-up after the urgent one";
}

TEST_F(MonitorFixture, AnotherProcesssWritePublishesOnceAndAnEqualReadNothing) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project r = project("r");
    watchAndRead({r});
    published.clear();

    repositories.write("r/f.txt", "changed\n");
    // Nothing tells the monitor of the write; it has to notice by itself as time passes.
    ASSERT_TRUE(advanceUntil([&] { return published.count() == 1; }));
    const GitChanges read = monitor.changes().value(r.id);
    ASSERT_EQ(read.changes.size(), 1u);
    // Lets any read still running end, so that the refresh below starts one of its own.
    ASSERT_TRUE(readsEnded(r));
    monitor.refresh(r.id);
    executor.runPosted();
    ASSERT_TRUE(readsEnded(r));
    EXPECT_EQ(published.count(), 1) << "an equal read notifies nobody";
    EXPECT_EQ(monitor.changes().value(r.id), read);
}

TEST_F(MonitorFixture, AFolderGitCanNotReadIsUnavailableUntilARepositoryIsMadeThere) {
    ASSERT_TRUE(QDir().mkpath(repositories.path("plain")));
    const Project plain = project("plain");
    // A read that finds no repository still marks the project as checked, so this wait ends for a
    // plain folder too.
    watchAndRead({plain});
    EXPECT_EQ(monitor.state(plain.id).kind, ChangesState::Kind::unavailable);
    repositories.git("plain", {"init", "-q"});
    EXPECT_TRUE(advanceUntil([&] { return monitor.state(plain.id).kind == ChangesState::Kind::ready; }));
}

TEST_F(MonitorFixture, AFolderInNoRepositoryIsWatchedItselfNotTheFoldersBelowIt) {
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(QDir().mkpath(repositories.path(QStringLiteral("home/sub%1/deeper").arg(i))));
    const Project home = project("home");
    const int before = Testing::inotifyWatches();
    watchAndRead({home});
    EXPECT_EQ(monitor.state(home.id).kind, ChangesState::Kind::unavailable);
    // There are 20 folders below home, ten subs with one deeper each, so watching the whole tree
    // would add 21 watches. The count is taken as a difference to leave out watches that existed
    // before.
    EXPECT_EQ(Testing::inotifyWatches() - before, 1);
}

TEST_F(MonitorFixture, AnIdleLocalRepositoryIsNotReadAgain) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project r = project("r");
    watchAndRead({r});
    const int read = host->starts;
    // A minute covers several polls. Settling after each second lets a read that was wrongly begun
    // end, so it cannot hide later ones.
    for (int second = 0; second < 60; ++second) {
        executor.advance(1s);
        ASSERT_TRUE(settle([&] { return !monitor.isReading(r.id); }));
    }
    EXPECT_EQ(host->starts, read);
}

TEST_F(MonitorFixture, RemoteProjectsArePolledEveryTenSecondsWhileActive) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project remote = project("r", QUuid::createUuid());
    hostReachable = false;
    monitor.watch({remote});
    executor.runPosted();
    EXPECT_EQ(host->starts, 0);
    EXPECT_EQ(monitor.state(remote.id).kind, ChangesState::Kind::loading) << "its machine is not connected";

    // The machine connects.
    hostReachable = true;
    monitor.pollAll();
    // The poll asks for a read after the settle delay of 300 ms, not at once.
    executor.advance(300ms);
    ASSERT_TRUE(settle([&] { return monitor.checked().contains(remote.id); }));
    EXPECT_EQ(host->starts, 1);

    active = false;
    // Long enough for three polls, none of which may read.
    executor.advance(30s);
    EXPECT_EQ(host->starts, 1) << "nothing while the application is in the background";
    active = true;
    const auto start = executor.now();
    ASSERT_TRUE(advanceUntil([&] { return host->starts == 2; }));
    // A poll is at most 10 s away when the application becomes active. The extra 400 ms leave room
    // for the 300 ms settle delay and one 100 ms step of advanceUntil().
    EXPECT_LE(executor.now() - start, 10s + 400ms);
}

TEST_F(MonitorFixture, WatchingTheSameListChangesNothingAndAnEmptyOneForgetsAll) {
    repositories.repository("a", {{"f.txt", "x\n"}});
    repositories.repository("b", {{"f.txt", "x\n"}});
    const Project a = project("a");
    Project b = project("b");
    watchAndRead({a, b});
    const int read = host->starts;
    published.clear();
    monitor.watch({a, b});
    // Outlasts the 3 s rule, so a read that was merely delayed would be counted as well.
    executor.advance(5s);
    EXPECT_EQ(host->starts, read);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(monitor.project(b.id), b);

    // Given again with another folder: read again.
    b.path = repositories.path("a");
    monitor.watch({a, b});
    executor.runPosted();
    // One more read, not two: b keeps its id but has a new folder, while a is unchanged and left
    // alone.
    EXPECT_EQ(host->starts, read + 1);
    ASSERT_TRUE(readsEnded(b));
    EXPECT_EQ(monitor.changes().value(b.id).root, repositories.path("a"));

    monitor.watch({});
    EXPECT_TRUE(monitor.changes().isEmpty());
    EXPECT_TRUE(monitor.checked().isEmpty());
    // A project that is not watched reports loading, the same as one not read yet, and requests
    // for it below are ignored.
    EXPECT_EQ(monitor.state(a.id).kind, ChangesState::Kind::loading);
    EXPECT_EQ(monitor.project(a.id), std::nullopt);
    monitor.refresh(a.id);
    monitor.scheduleRefresh(a.id, 0s);
    executor.advance(5s);
    EXPECT_EQ(host->starts, read + 1);
}

TEST_F(MonitorFixture, AReadOfAProjectRemovedMeanwhileIsDropped) {
    repositories.repository("r", {{"f.txt", "x\n"}});
    const Project r = project("r");
    host->isClosed = true;
    monitor.watch({r});
    executor.runPosted();
    monitor.watch({});
    // The same id returns while its first read is still held. That answer belongs to the earlier
    // watch and must not count as the result of this one.
    monitor.watch({r});
    host->open();
    executor.runPosted();
    ASSERT_TRUE(readsEnded(r));
    EXPECT_EQ(host->starts, 2) << "the second watch reads once the dropped read has ended";
}

// A long list is read a few projects at a time, in the order listed; a read asked for at once
// goes before those still in line, and every project is read in the end.
TEST_F(MonitorFixture, ALongListIsReadAFewAtATimeInItsOrder) {
    QList<Project> projects;
    for (int i = 0; i < 3 * ChangesMonitor::concurrentReads; ++i) {
        const QString name = QStringLiteral("p%1").arg(i);
        repositories.repository(name, {{"f.txt", "x\n"}});
        projects.push_back(project(name));
    }
    host->isClosed = true;
    monitor.watch(projects);
    executor.runPosted();
    EXPECT_EQ(host->starts, ChangesMonitor::concurrentReads);
    // Projects still in line do not count as being read.
    for (int i = 0; i < int(projects.size()); ++i)
        EXPECT_EQ(monitor.isReading(projects[i].id), i < ChangesMonitor::concurrentReads) << i;

    const Project& last = projects.back();
    monitor.refresh(last.id);
    executor.runPosted();
    EXPECT_FALSE(monitor.isReading(last.id)) << "in line while the first reads run";
    host->open();
    ASSERT_TRUE(settle([&] {
        return std::ranges::all_of(projects, [&](const Project& p) { return monitor.checked().contains(p.id); });
    }));
    QStringList order;
    for (const Project& p : projects) order << p.path;
    // Were concurrentReads 2, the six projects would start as p0, p1, p5, p2, p3, p4: the first
    // two were already running, then the urgent last one goes ahead of the rest.
    order.move(order.size() - 1, ChangesMonitor::concurrentReads);
    // Comparing the whole list also shows that each project was read exactly once, so the refresh
    // moved the waiting read forward rather than adding another.
    EXPECT_EQ(host->startedIn, order) << "in the list's order, the urgent read first of those in line";
}
