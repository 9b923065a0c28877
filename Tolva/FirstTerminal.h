#pragma once

#include "Platform/Async.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ProjectsModel;
class TerminalSession;
class TerminalSessions;

// What the main window shows until the root view takes its place: one terminal, the first
// session the local daemon lists, else a new one in the Terminals project. Nothing is closed.
class FirstTerminal : public QWidget {
    Q_OBJECT
public:
    FirstTerminal(ProjectsModel& projects, TerminalSessions& terminals, QWidget* parent = nullptr);

    const std::shared_ptr<TerminalSession>& session() const { return session_; }

private:
    Platform::Async<> open(QPointer<FirstTerminal> self);
    void show(std::shared_ptr<TerminalSession> session);

    ProjectsModel& projects_;
    TerminalSessions& terminals_;
    std::shared_ptr<TerminalSession> session_;
};
