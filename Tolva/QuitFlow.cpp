/*
 * Decides a quit in two stages, unsaved documents first and terminals second, and answers now,
 * later or cancel. A system quit passes both without a question. Choosing to save answers later,
 * and the final answer goes through the host's reply once saving has ended. The terminal stage
 * hands the host's state, the stop request and the stored behaviour to terminalQuitPlan and
 * carries out the plan it returns.
 */
#include "Tolva/QuitFlow.h"

#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/Settings/SmallSettings.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<QuitFlow>& currentFlow() {
    static std::unique_ptr<QuitFlow> flow;
    return flow;
}

}  // namespace

QuitFlow::QuitFlow(Host& host, Platform::UserDefaults& defaults) : host_(host), defaults_(defaults) {}

QuitFlow* QuitFlow::current() { return currentFlow().get(); }

// Deletes the flow set before; after a null one, quits are answered now.
void QuitFlow::setCurrent(std::unique_ptr<QuitFlow> flow) { currentFlow() = std::move(flow); }

QuitFlow::Reply QuitFlow::shouldTerminate() {
    QuitFlow* flow = current();
    if (!flow) return Reply::now;
    const Reply answer = flow->decideQuit();
    // A cancel returned by decideQuit is announced here, so a caller that goes to decideQuit
    // directly gets the answer without the signal.
    if (answer == Reply::cancel) flow->refuse();
    return answer;
}

void QuitFlow::refuse() {
    // A cancel at the unsaved question never reaches decideTerminals, so the stop request has to
    // be cleared here too.
    stopRequested_ = false;
    emit onCancel();
}

QuitFlow::Reply QuitFlow::decideQuit() {
    const int unsaved = host_.unsavedCount();
    if (unsaved > 0 && !host_.isSystemQuit()) {
        const auto answer = host_.present(unsavedChangesAlert(unsaved));
        if (answer.button == 0) {
            // Saving answers after this question has been answered "later".
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    const auto finish = [this](bool saved) {
                        // The terminals are decided only after every document was saved: a failed
                        // save stops the quit before any terminal is touched. shouldTerminate has
                        // long returned by now, so a refusal is announced from here.
                        const bool terminating = saved && decideTerminals() == Reply::now;
                        if (!terminating) refuse();
                        host_.reply(terminating);
                    };
                    host_.saveAll(finish);
                },
                Qt::QueuedConnection);
            return Reply::later;
        }
        // Button 1 discards the changes and goes on to the terminals; 2 is Cancel and -1 a
        // dismissal, and both end the quit.
        if (answer.button != 1) return Reply::cancel;
    }
    return decideTerminals();
}

QuitFlow::Reply QuitFlow::decideTerminals() {
    // Returns before any plan is made, so the daemon is not told to shut down, even after a stop
    // request.
    if (host_.isSystemQuit()) {
        stopRequested_ = false;
        return Reply::now;
    }
    const int running = host_.runningProgramCount();
    const QuitBehavior behavior = QuitBehaviors::stored(defaults_);
    // Terminals inside the application end with it: they are asked about as those a daemon can't keep.
    const bool canKeep = host_.hasLocalDaemon() && host_.canKeepRunningInBackground();
    const bool updating = host_.isUpdating();
    Reply answer = Reply::now;
    switch (terminalQuitPlan(running, canKeep, stopRequested_, updating, behavior)) {
    case TerminalQuitPlan::keepRunning: break;
    case TerminalQuitPlan::stopAll: stopTerminals(); break;
    case TerminalQuitPlan::askKeepOrStop: answer = askKeepOrStop(); break;
    case TerminalQuitPlan::confirmStop:
        if (host_.present(confirmStopAlert()).button == 0)
            stopTerminals();
        else
            answer = Reply::cancel;
        break;
    }
    // Cleared only after the plan has read it, and whatever the answer, so it counts for one quit.
    stopRequested_ = false;
    return answer;
}

// Terminals inside the application stop with it; only a daemon is told.
void QuitFlow::stopTerminals() {
    if (host_.hasLocalDaemon()) host_.shutDownDaemon();
}

QuitFlow::Reply QuitFlow::askKeepOrStop() {
    const auto answer = host_.present(keepOrStopAlert());
    switch (answer.button) {
    case 0:
        if (answer.suppressed) QuitBehaviors::store(QuitBehavior::keepRunning, defaults_);
        return Reply::now;
    case 1:
        if (answer.suppressed) QuitBehaviors::store(QuitBehavior::stopAll, defaults_);
        host_.shutDownDaemon();
        return Reply::now;
    // Cancelling stores no behaviour, even with the check box ticked.
    default: return Reply::cancel;
    }
}

QuitAlert QuitFlow::unsavedChangesAlert(int count) {
    return {QuitAlert::Kind::unsavedChanges,
            LocalizedText::counted(count, tr("You have unsaved changes in 1 file."),
                                   tr("You have unsaved changes in %1 files.")),
            tr("Your changes will be lost if you don't save them."),
            {tr("Save All"), tr("Don't Save"), tr("Cancel")},
            {}};
}

QuitAlert QuitFlow::keepOrStopAlert() {
    return {QuitAlert::Kind::keepOrStop,
            tr("Programs are still running"),
            {},
            {tr("Quit and Keep Running in Background"), tr("Quit All"), tr("Cancel")},
            tr("Don't ask again")};
}

QuitAlert QuitFlow::confirmStopAlert() {
    return {QuitAlert::Kind::confirmStop,
            tr("Programs are still running"),
            tr("Terminals couldn't be handed to the system to run in the background this time, so "
               "quitting stops them."),
            {tr("Quit All"), tr("Cancel")},
            {}};
}
