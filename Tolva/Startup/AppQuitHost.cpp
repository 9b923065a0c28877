/*
 * Connects the quit flow to the terminals, documents, updater and platform termination. Counts and
 * states are read afresh on each call, so the flow sees changes made while it is waiting, such as
 * documents saved in between.
 */
#include "Tolva/Startup/AppQuitHost.h"

#include "Files/Documents/DocumentsModel.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/Termination.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/AppUpdater.h"
#include "Tolva/QuitAlertBox.h"

AppQuitHost::AppQuitHost(TerminalSessions& terminals, DocumentsModel& documents, const AppUpdater& updater)
    : terminals_(terminals), documents_(documents), updater_(updater) {}

bool AppQuitHost::hasLocalDaemon() const { return terminals_.daemon() != nullptr; }

int AppQuitHost::runningProgramCount() const { return int(terminals_.runningPrograms().size()); }

bool AppQuitHost::canKeepRunningInBackground() const { return terminals_.canKeepRunningInBackground(); }

void AppQuitHost::shutDownDaemon() { terminals_.shutDownDaemon(); }

int AppQuitHost::unsavedCount() const { return int(documents_.unsaved().size()); }

// The result comes through the callback once the save's future finishes, so the caller must
// continue from there and not after this call returns.
void AppQuitHost::saveAll(std::function<void(bool)> done) {
    Platform::whenFinished(documents_.saveAll(), &documents_, std::move(done));
}

bool AppQuitHost::isUpdating() const { return updater_.isRelaunchingForUpdate(); }

bool AppQuitHost::isSystemQuit() const { return Platform::Termination::shared().isSystemQuit(); }

QuitAlert::Answer AppQuitHost::present(const QuitAlert& alert) { return presentQuitAlert(alert); }

// Goes to the same shared termination object that says whether the system asked for the quit.
void AppQuitHost::reply(bool terminate) { Platform::Termination::shared().reply(terminate); }
