#pragma once

#include "Projects/Sidebar/SidebarSection.h"

#include <QList>
#include <QUuid>

// The fixed demonstration content the sidebar shows in the sample-data mode.
namespace SidebarSamples {

// One section per project, in order; rows show their state for `step` (0 or more).
QList<SidebarSection> sections(const QList<Project>& projects, qsizetype step);

// The sample terminal of the project at `index`: the same on every rebuild, distinct for every index.
QUuid terminalID(qsizetype index);

}  // namespace SidebarSamples
