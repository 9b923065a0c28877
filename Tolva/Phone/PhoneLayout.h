#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Terminal/Daemon/TerminalDaemonRecords.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ChangeRerun;
class ProjectsModel;
class TerminalSessions;

// What paired phones show of the projects: one layout per machine built from the projects
// model and handed to the terminal registry, which forwards what changed to each daemon;
// and the renames and closes a phone asks for. Main thread only.
namespace PhoneLayout {

using Layout = std::vector<TerminalDaemonRecords::LayoutProject>;
// Machine none: this machine.
using Layouts = std::map<std::optional<QUuid>, Layout>;
using IconLookup = std::function<std::optional<SharedProjectIcon>(const Project&)>;

// None while the model is not loaded; else this machine's (the Terminals project first)
// and one for each remote machine that owns a project.
std::optional<Layouts> build(const ProjectsModel& projects, const IconLookup& icon);
void update(const ProjectsModel& projects, TerminalSessions& terminals, const IconLookup& icon);
// Updates now and again after every change of the model or of the icons `artworks` announces;
// the layouts follow for as long as the result lives.
std::unique_ptr<ChangeRerun> keepUpdating(ProjectsModel& projects, TerminalSessions& terminals, IconLookup icon,
                                          const ProjectArtworks& artworks,
                                          Platform::MainExecutor& executor = Platform::MainExecutor::main());

// Whether the edit is done (or nothing is left to do); false while the library can't be saved.
QFuture<bool> applySessionEdit(TerminalDaemonRecords::SessionEdit edit, QUuid session, QPointer<ProjectsModel> projects,
                               Platform::MainExecutor& executor = Platform::MainExecutor::main());

}  // namespace PhoneLayout
