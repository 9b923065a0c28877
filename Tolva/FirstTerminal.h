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
    // The surface view stays with its session.
    ~FirstTerminal() override;

    const std::shared_ptr<TerminalSession>& session() const { return session_; }

signals:
    void opened();

private:
    Platform::Async<> open(QPointer<FirstTerminal> self);
    void show(std::shared_ptr<TerminalSession> session);
    void attachView();

    ProjectsModel& projects_;
    TerminalSessions& terminals_;
    std::shared_ptr<TerminalSession> session_;
};
