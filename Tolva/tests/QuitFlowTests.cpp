/*
 * Runs the quit decision against a scripted host and checks what was asked, what was done and what
 * was answered. A typical case sets the host's fields, queues the answers to its alerts, builds a
 * flow with make() and passes it to quit(), which installs it as the current flow, calls
 * shouldTerminate() and processes events. The outcome is then read from the lists and counters the
 * host filled and from the stored settings. The current flow is shared by the whole process, so
 * the test class clears it after each test.
 */
#include "Tolva/QuitFlow.h"

#include "TolvaCore/Settings/SmallSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Reply = QuitFlow::Reply;
using Kind = QuitAlert::Kind;

// The situation a quit meets, the questions it asks and what it does.
struct Fixture : QuitFlow::Host {
    QTemporaryDir dir;
    // Has to be declared after dir: members are built in order, and the path comes from that
    // folder.
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    // The starting situation is a daemon with one running program that it can keep in the
    // background, and nothing unsaved; a test changes what differs.
    bool hasDaemon = true;
    int running = 1;
    bool canKeep = true;
    bool updating = false;
    bool systemQuit = false;
    int unsaved = 0;
    bool saves = true;

    // Taken from the front, one for each alert shown. An answer left over is ignored, so a case
    // can queue one even where it expects no alert.
    std::deque<QuitAlert::Answer> answers;
    QList<Kind> shown;
    int shutDowns = 0;
    int cancels = 0;
    // Filled through reply(), which the cases below expect after Reply::later; a direct now or
    // cancel leaves it empty.
    QList<bool> replies;

    bool hasLocalDaemon() const override { return hasDaemon; }
    int runningProgramCount() const override { return running; }
    bool canKeepRunningInBackground() const override { return canKeep; }
    void shutDownDaemon() override { ++shutDowns; }
    int unsavedCount() const override { return unsaved; }
    // Calls back before returning, so the flow learns the result of the save while still inside
    // its saveAll() call.
    void saveAll(std::function<void(bool)> done) override { done(saves); }
    bool isUpdating() const override { return updating; }
    bool isSystemQuit() const override { return systemQuit; }
    QuitAlert::Answer present(const QuitAlert& alert) override {
        shown << alert.kind;
        // An alert nobody queued an answer for is still recorded and gets a default answer, as
        // front() on an empty deque is undefined.
        if (answers.empty()) return QuitAlert::Answer{};
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void reply(bool terminate) override { replies << terminate; }

    std::unique_ptr<QuitFlow> make() {
        auto flow = std::make_unique<QuitFlow>(*this, defaults);
        QObject::connect(flow.get(), &QuitFlow::onCancel, [this] { ++cancels; });
        return flow;
    }
    // One quit through the application's terminate question.
    Reply quit(std::unique_ptr<QuitFlow>& flow) {
        // The caller's pointer is given up here, so requestStop() has to come before quit(), and
        // later checks go through QuitFlow::current().
        QuitFlow::setCurrent(std::move(flow));
        const Reply answer = QuitFlow::shouldTerminate();
        // Lets posted events run, so what they lead to is recorded before the test looks.
        QCoreApplication::processEvents();
        return answer;
    }
};

struct QuitFlowCurrent : ::testing::Test {
    void TearDown() override { QuitFlow::setCurrent(nullptr); }
};

}  // namespace

// With keepRunning, 2 programs and no way to keep them, the confirmStop alert shows: button 0
// shuts the daemon down once and answers now, button 1 leaves it alone and answers cancel. If they
// can be kept, the quit goes through without an alert or a shutdown. With nothing running and no
// update, the daemon is shut down unasked.
TEST_F(QuitFlowCurrent, TerminalDecisions) {
    struct Case {
        const char* name;
        QuitBehavior behavior;
        int running;
        bool canKeep;
        // A requested stop goes before both the stored behaviour and an update: its rows expect a
        // shutdown and no alert, even though the programs could be kept.
        bool stopRequested;
        // During an update the daemon stays up as long as it can keep programs, even with ask
        // stored or nothing running. If it can't, the rows expect the same as without an update:
        // an alert for running programs, a shutdown when there are none.
        bool updating;
        // The button pressed at the alert, when one shows.
        int button;
        // No value means that no alert may show, and the queued button is then never used.
        std::optional<Kind> alert;
        bool shutDown;
        Reply answer;
    };
    using B = QuitBehavior;
    const Case cases[] = {
        {"keep, running, job running", B::keepRunning, 1, true, false, false, 0, std::nullopt, false, Reply::now},
        {"keep, running, no job", B::keepRunning, 2, false, false, false, 1, Kind::confirmStop, false, Reply::cancel},
        {"keep, running, no job, Quit All", B::keepRunning, 2, false, false, false, 0, Kind::confirmStop, true,
         Reply::now},
        {"keep, nothing running", B::keepRunning, 0, true, false, false, 0, std::nullopt, true, Reply::now},
        {"ask, running, job running, Cancel", B::ask, 1, true, false, false, 2, Kind::keepOrStop, false, Reply::cancel},
        {"ask, running, job running, keep", B::ask, 1, true, false, false, 0, Kind::keepOrStop, false, Reply::now},
        {"ask, running, no job", B::ask, 1, false, false, false, 1, Kind::confirmStop, false, Reply::cancel},
        {"stop, running", B::stopAll, 3, true, false, false, 0, std::nullopt, true, Reply::now},
        {"stop requested, job running", B::keepRunning, 1, true, true, false, 0, std::nullopt, true, Reply::now},
        {"stop requested while updating", B::ask, 1, true, true, true, 0, std::nullopt, true, Reply::now},
        {"updating, ask, job running", B::ask, 1, true, false, true, 0, std::nullopt, false, Reply::now},
        {"updating, nothing running, job running", B::ask, 0, true, false, true, 0, std::nullopt, false, Reply::now},
        {"updating without the job", B::keepRunning, 1, false, false, true, 1, Kind::confirmStop, false, Reply::cancel},
        {"updating without the job, nothing running", B::keepRunning, 0, false, false, true, 0, std::nullopt, true,
         Reply::now},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        QuitBehaviors::store(c.behavior, fixture.defaults);
        fixture.running = c.running;
        fixture.canKeep = c.canKeep;
        fixture.updating = c.updating;
        // A button number has its meaning from the alert: 1 is Cancel in confirmStop but Quit All
        // in keepOrStop, where Cancel is 2.
        fixture.answers.push_back({c.button, false});
        auto flow = fixture.make();
        if (c.stopRequested) flow->requestStop();
        const Reply answer = fixture.quit(flow);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(fixture.shown, c.alert ? QList<Kind>{*c.alert} : QList<Kind>{}) << c.name;
        EXPECT_EQ(fixture.shutDowns, c.shutDown ? 1 : 0) << c.name;
        // The request lasts for one attempt, whether it ended in a quit or a refusal, so it can't
        // affect the next one.
        EXPECT_FALSE(QuitFlow::current()->stopRequested()) << c.name;
        EXPECT_EQ(fixture.cancels, answer == Reply::cancel ? 1 : 0) << c.name;
        // No answer here has the suppression ticked, so the setting must come out as it was
        // stored.
        EXPECT_EQ(fixture.defaults.value(QuitBehaviors::key).toString(), QuitBehaviors::rawValue(c.behavior)) << c.name;
    }
}

TEST_F(QuitFlowCurrent, DontAskAgainIsStoredOnlyWithAQuitAnswer) {
    struct Case {
        int button;
        bool suppressed;
        QuitBehavior stored;
        bool shutDown;
        Reply answer;
    };
    // With the box ticked, button 0 stores keepRunning and button 1 stores stopAll, while Cancel
    // (2) and no button at all (-1) leave ask in place. Button 1 without the tick shuts the daemon
    // down this once and stores nothing.
    const Case cases[] = {
        {0, true, QuitBehavior::keepRunning, false, Reply::now}, {1, true, QuitBehavior::stopAll, true, Reply::now},
        {2, true, QuitBehavior::ask, false, Reply::cancel},      {-1, true, QuitBehavior::ask, false, Reply::cancel},
        {1, false, QuitBehavior::ask, true, Reply::now},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        QuitBehaviors::store(QuitBehavior::ask, fixture.defaults);
        fixture.answers.push_back({c.button, c.suppressed});
        auto flow = fixture.make();
        EXPECT_EQ(fixture.quit(flow), c.answer) << c.button;
        EXPECT_EQ(QuitBehaviors::stored(fixture.defaults), c.stored) << c.button;
        EXPECT_EQ(fixture.shutDowns, c.shutDown ? 1 : 0) << c.button;
    }
}

TEST_F(QuitFlowCurrent, UnsavedDocuments) {
    struct Case {
        const char* name;
        int button;
        bool saves;
        // True in each row, so the terminal part that follows asks nothing, and a shutdown count
        // of 1 shows that the quit got that far.
        bool stopRequested;
        Reply answer;
        // Save All answers later and settles the quit through reply(): true after a successful
        // save, false after a failed one, which also counts as a cancel. The other buttons answer
        // directly.
        QList<bool> replies;
        int shutDowns;
        int cancels;
    };
    const Case cases[] = {
        {"Don't Save goes on to the terminals", 1, true, true, Reply::now, {}, 1, 0},
        // A refusal ends the attempt: neither the stop request nor the relaunch outlives it.
        {"Cancel", 2, true, true, Reply::cancel, {}, 0, 1},
        {"closed", -1, true, true, Reply::cancel, {}, 0, 1},
        {"Save All, saved", 0, true, true, Reply::later, {true}, 1, 0},
        {"Save All, a save failed", 0, false, true, Reply::later, {false}, 0, 1},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.unsaved = 2;
        fixture.saves = c.saves;
        fixture.answers.push_back({c.button, false});
        auto flow = fixture.make();
        if (c.stopRequested) flow->requestStop();
        EXPECT_EQ(fixture.quit(flow), c.answer) << c.name;
        EXPECT_EQ(fixture.shown.value(0), Kind::unsavedChanges) << c.name;
        EXPECT_EQ(fixture.replies, c.replies) << c.name;
        EXPECT_EQ(fixture.shutDowns, c.shutDowns) << c.name;
        EXPECT_EQ(fixture.cancels, c.cancels) << c.name;
        EXPECT_FALSE(QuitFlow::current()->stopRequested()) << c.name;
    }
}

TEST_F(QuitFlowCurrent, SaveAllThenTheTerminalAlertCancelledRefusesThroughTheReply) {
    Fixture fixture;
    fixture.unsaved = 1;
    fixture.canKeep = false;
    // Answer 0 is Save All, and answer 1 is Cancel at the confirmStop alert, which shows because
    // one program runs and can't be kept. Since the quit answered later, the refusal arrives as
    // reply(false) and not as Reply::cancel.
    fixture.answers = {{0, false}, {1, false}};
    auto flow = fixture.make();
    EXPECT_EQ(fixture.quit(flow), Reply::later);
    EXPECT_EQ(fixture.shown, (QList<Kind>{Kind::unsavedChanges, Kind::confirmStop}));
    EXPECT_EQ(fixture.replies, QList<bool>{false});
    EXPECT_EQ(fixture.cancels, 1);
}

TEST_F(QuitFlowCurrent, SystemQuitsAndTerminalsInsideTheAppAskNothing) {
    // The first run is a system quit with a daemon: even three unsaved files bring no alert. The
    // second is an ordinary quit without a daemon: the files are asked about, button 1 (Don't
    // Save) goes on, and the requested stop keeps the terminals from asking. No shutdown is sent
    // in either run.
    for (const bool systemQuit : {true, false}) {
        Fixture fixture;
        fixture.unsaved = 3;
        fixture.systemQuit = systemQuit;
        fixture.hasDaemon = systemQuit;
        fixture.canKeep = false;
        fixture.answers.push_back({1, false});
        auto flow = fixture.make();
        flow->requestStop();
        EXPECT_EQ(fixture.quit(flow), Reply::now);
        EXPECT_EQ(fixture.shown, systemQuit ? QList<Kind>{} : QList<Kind>{Kind::unsavedChanges});
        EXPECT_EQ(fixture.shutDowns, 0);
        EXPECT_FALSE(QuitFlow::current()->stopRequested());
    }
}

// Without a daemon the terminals end with the application: running programs are asked about
// as the daemon's are when it can't keep them, and no daemon is told anything.
TEST_F(QuitFlowCurrent, RunningProgramsInTerminalsInsideTheAppAreAskedAbout) {
    using B = QuitBehavior;
    const struct {
        const char* name;
        QuitBehavior behavior;
        int running;
        int button;
        // Both ask and keepRunning lead to confirmStop here and not to keepOrStop, although
        // canKeep is true. With one program, button 0 quits; with two, button 1 cancels.
        std::optional<Kind> alert;
        Reply answer;
    } cases[] = {
        {"ask, running, Quit All", B::ask, 1, 0, Kind::confirmStop, Reply::now},
        {"ask, running, Cancel", B::ask, 2, 1, Kind::confirmStop, Reply::cancel},
        {"keep, running", B::keepRunning, 1, 1, Kind::confirmStop, Reply::cancel},
        {"stop, running", B::stopAll, 1, 0, std::nullopt, Reply::now},
        {"ask, nothing running", B::ask, 0, 0, std::nullopt, Reply::now},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        QuitBehaviors::store(c.behavior, fixture.defaults);
        fixture.hasDaemon = false;
        fixture.canKeep = true;  // what a daemon would answer; there is none to keep anything
        fixture.running = c.running;
        fixture.answers.push_back({c.button, false});
        auto flow = fixture.make();
        EXPECT_EQ(fixture.quit(flow), c.answer);
        EXPECT_EQ(fixture.shown, c.alert ? QList<Kind>{*c.alert} : QList<Kind>{});
        // Even the rows that end everything send no shutdown, as there is no daemon to receive it.
        EXPECT_EQ(fixture.shutDowns, 0);
    }
}

TEST_F(QuitFlowCurrent, WithoutAFlowTheAnswerIsNow) {
    QuitFlow::setCurrent(nullptr);
    EXPECT_EQ(QuitFlow::shouldTerminate(), Reply::now);
}

// The order of the buttons matters as much as their wording, since answers are given by index: the
// cases above rely on Save All being 0, Don't Save 1 and Cancel 2.
TEST(QuitAlerts, Texts) {
    const auto unsaved = QuitFlow::unsavedChangesAlert(1);
    EXPECT_EQ(unsaved.message, "You have unsaved changes in 1 file.");
    EXPECT_EQ(unsaved.buttons, (QStringList{"Save All", "Don't Save", "Cancel"}));
    const auto keepOrStop = QuitFlow::keepOrStopAlert();
    EXPECT_EQ(keepOrStop.buttons, (QStringList{"Quit and Keep Running in Background", "Quit All", "Cancel"}));
    EXPECT_EQ(keepOrStop.suppression, "Don't ask again");
    EXPECT_EQ(QuitFlow::confirmStopAlert().buttons, (QStringList{"Quit All", "Cancel"}));
}

TEST_F(QuitFlowCurrent, AHostThatTellsNothingQuitsAtOnce) {
    // Overrides present() alone, so everything else the flow asks is answered by Host itself. The
    // counter must stay at 0, which shows that those answers lead to no alert.
    struct Silent : QuitFlow::Host {
        int shown = 0;
        QuitAlert::Answer present(const QuitAlert&) override { return {++shown, false}; }
    } host;
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    QuitFlow::setCurrent(std::make_unique<QuitFlow>(host, defaults));
    EXPECT_EQ(QuitFlow::shouldTerminate(), Reply::now);
    EXPECT_EQ(host.shown, 0);
}
