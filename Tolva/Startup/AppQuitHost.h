/*
 * Declares the adapter through which the quit flow reads the application's state and acts on it.
 */
#pragma once

#include "Tolva/QuitFlow.h"

class AppUpdater;
class DocumentsModel;
class TerminalSessions;

// The quit flow's questions as this start-up's models answer them; outlives the flow.
class AppQuitHost final : public QuitFlow::Host {
public:
    AppQuitHost(TerminalSessions& terminals, DocumentsModel& documents, const AppUpdater& updater);

    bool hasLocalDaemon() const override;
    int runningProgramCount() const override;
    bool canKeepRunningInBackground() const override;
    void shutDownDaemon() override;
    int unsavedCount() const override;
    // Unlike the other operations, this one delivers its outcome through a callback.
    void saveAll(std::function<void(bool)> done) override;
    bool isUpdating() const override;
    bool isSystemQuit() const override;
    QuitAlert::Answer present(const QuitAlert& alert) override;
    void reply(bool terminate) override;

private:
    // Held by reference and not owned, so the terminals, documents and updater must all outlive
    // this object.
    TerminalSessions& terminals_;
    DocumentsModel& documents_;
    const AppUpdater& updater_;
};
