#pragma once

#include "Projects/Sidebar/SidebarSection.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One machine's run of sections; only the run's first section carries its heading.
struct MachineGroup {
    std::optional<MachineHeading> heading;
    QList<SidebarSection> sections;  // never empty

    QString id() const;
};

// One list section of the sidebar: a project showing its rows, or a run of project rows.
struct SidebarBlock {
    std::optional<MachineHeading> heading;  // only on a group's first block
    QList<SidebarSection> sections;         // never empty

    QString id() const;
};

QList<MachineGroup> machineGroups(const QList<SidebarSection>& sections);
// Asks `standsAlone` once per section, in order.
QList<SidebarBlock> sidebarBlocks(const QList<SidebarSection>& sections,
                                  const std::function<bool(const SidebarSection&)>& standsAlone);
