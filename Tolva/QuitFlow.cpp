#include "Tolva/QuitFlow.h"

#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/Settings/SmallSettings.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<QuitFlow>& currentFlow() {
    static std::unique_ptr<QuitFlow> flow;
    return flow;
}

// An absent provider answers the neutral value.
template <class T>
T ask(const std::function<T()>& provider, T fallback) {
    return provider ? provider() : fallback;
}

}  // namespace

QuitFlow::QuitFlow(Terminals terminals, Documents documents, std::function<bool()> isUpdating, Environment environment)
    : terminals_(std::move(terminals)),
      documents_(std::move(documents)),
      isUpdating_(std::move(isUpdating)),
      environment_(std::move(environment)) {}

QuitFlow* QuitFlow::current() {
    return currentFlow().get();
}

void QuitFlow::setCurrent(std::unique_ptr<QuitFlow> flow) {
    currentFlow() = std::move(flow);
}

QuitFlow::Reply QuitFlow::shouldTerminate() {
    QuitFlow* flow = current();
    if (!flow) return Reply::now;
    const Reply answer = flow->decideQuit();
    if (answer == Reply::cancel) flow->refuse();
    return answer;
}

void QuitFlow::refuse() {
    stopRequested_ = false;
    emit onCancel();
}

QuitFlow::Reply QuitFlow::decideQuit() {
    const int unsaved = ask(documents_.unsavedCount, 0);
    if (unsaved > 0 && !isSystemQuit()) {
        const auto answer = environment_.present(unsavedChangesAlert(unsaved));
        if (answer.button == 0) {
            // Saving answers after this question has been answered "later".
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    const auto finish = [this](bool saved) {
                        const bool terminating = saved && decideTerminals() == Reply::now;
                        if (!terminating) refuse();
                        if (environment_.reply) environment_.reply(terminating);
                    };
                    if (documents_.saveAll)
                        documents_.saveAll(finish);
                    else
                        finish(true);
                },
                Qt::QueuedConnection);
            return Reply::later;
        }
        if (answer.button != 1) return Reply::cancel;
    }
    return decideTerminals();
}

QuitFlow::Reply QuitFlow::decideTerminals() {
    if (!ask(terminals_.hasLocalDaemon, false) || isSystemQuit()) {
        stopRequested_ = false;
        return Reply::now;
    }
    const int running = ask(terminals_.runningProgramCount, 0);
    const QuitBehavior behavior = QuitBehaviors::stored(*environment_.defaults);
    const bool canKeep = ask(terminals_.canKeepRunningInBackground, false);
    const bool updating = ask(isUpdating_, false);
    Reply answer = Reply::now;
    switch (terminalQuitPlan(running, canKeep, stopRequested_, updating, behavior)) {
    case TerminalQuitPlan::keepRunning: break;
    case TerminalQuitPlan::stopAll: shutDown(); break;
    case TerminalQuitPlan::askKeepOrStop: answer = askKeepOrStop(); break;
    case TerminalQuitPlan::confirmStop:
        if (environment_.present(confirmStopAlert()).button == 0)
            shutDown();
        else
            answer = Reply::cancel;
        break;
    }
    stopRequested_ = false;
    return answer;
}

QuitFlow::Reply QuitFlow::askKeepOrStop() {
    const auto answer = environment_.present(keepOrStopAlert());
    switch (answer.button) {
    case 0:
        if (answer.suppressed) QuitBehaviors::store(QuitBehavior::keepRunning, *environment_.defaults);
        return Reply::now;
    case 1:
        if (answer.suppressed) QuitBehaviors::store(QuitBehavior::stopAll, *environment_.defaults);
        shutDown();
        return Reply::now;
    default: return Reply::cancel;
    }
}

bool QuitFlow::isSystemQuit() const {
    return ask(environment_.isSystemQuit, false);
}

void QuitFlow::shutDown() const {
    if (terminals_.shutDownDaemon) terminals_.shutDownDaemon();
}

QuitAlert QuitFlow::unsavedChangesAlert(int count) {
    return {QuitAlert::Kind::unsavedChanges,
            LocalizedText::counted(count, tr("You have unsaved changes in 1 file."), tr("You have unsaved changes in %1 files.")),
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
