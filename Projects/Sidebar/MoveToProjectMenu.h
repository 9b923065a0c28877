#pragma once

#include "TolvaCore/ProjectLibrary.h"

#include <QMenu>

class ProjectsModel;

// "Move to Project" of a terminal: every other project, the Terminals project unless the
// terminal is there already, and a new project proposed at the terminal's folder.
class MoveToProjectMenu final : public QMenu {
public:
    MoveToProjectMenu(ProjectsModel& model, Session session, QWidget* parent = nullptr);
};
