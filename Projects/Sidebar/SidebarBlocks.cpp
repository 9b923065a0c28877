/*
 * Cuts the sidebar's flat list of sections twice: first into machine runs wherever a heading
 * appears, then each run into blocks around the sections that stand alone. Order is kept and no
 * section is dropped or repeated. Groups and blocks alike take their id from the project of their
 * first section.
 */
#include "Projects/Sidebar/SidebarBlocks.h"

namespace {

QString firstProjectID(const QList<SidebarSection>& sections) {
    if (sections.isEmpty()) return QStringLiteral("empty");
    return QStringLiteral("project-") + sidebarUuidText(sections.front().project.id);
}

}  // namespace

QString MachineGroup::id() const { return firstProjectID(sections); }
QString SidebarBlock::id() const { return firstProjectID(sections); }

QList<MachineGroup> machineGroups(const QList<SidebarSection>& sections) {
    QList<MachineGroup> groups;
    for (const SidebarSection& section : sections) {
        // The first section opens a group even without a heading, so back() never meets an empty
        // list.
        if (!section.heading && !groups.isEmpty())
            groups.back().sections.append(section);
        else
            groups.append({section.heading, {section}});
    }
    return groups;
}

QList<SidebarBlock> sidebarBlocks(const QList<SidebarSection>& sections,
                                  const std::function<bool(const SidebarSection&)>& standsAlone) {
    QList<SidebarBlock> blocks;
    for (const MachineGroup& group : machineGroups(sections)) {
        std::optional<MachineHeading> pending = group.heading;
        QList<SidebarSection> run;
        const auto addBlock = [&](QList<SidebarSection> blockSections) {
            // Only the first block gets the heading: A, B, C with B standing alone give [A] with
            // it, then [B] and [C] without.
            blocks.append({std::exchange(pending, std::nullopt), std::move(blockSections)});
        };
        for (const SidebarSection& section : group.sections) {
            if (!standsAlone(section)) {
                run.append(section);
                continue;
            }
            if (!run.isEmpty()) addBlock(std::exchange(run, {}));
            addBlock({section});
        }
        if (!run.isEmpty()) addBlock(std::move(run));
    }
    return blocks;
}
