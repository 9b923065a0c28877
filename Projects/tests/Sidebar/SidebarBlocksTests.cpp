/*
 * Checks how sidebar sections are split into machine groups and then into finer blocks, and pins
 * the wording of the task deletion message. Compact strings are turned into sections, run through
 * machineGroups and sidebarBlocks, and flattened back into strings, so each table row shows input
 * and result in the same notation. The message test needs no sections and compares whole texts.
 */
#include "Projects/Sidebar/SidebarBlocks.h"
#include "Projects/TaskDeletionRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "H:A" is project A carrying heading H; a lower-case project name stands alone.
QList<SidebarSection> sections(const std::vector<std::string>& entries) {
    QList<SidebarSection> made;
    for (const std::string& entry : entries) {
        const auto colon = entry.find(':');
        // Stays empty for an entry without a colon, which the grouping sees as a project that
        // continues the group before it.
        std::optional<MachineHeading> heading;
        if (colon != std::string::npos)
            heading = MachineHeading{{}, QString::fromStdString(entry.substr(0, colon)), {}, false};
        const QString name = QString::fromStdString(colon == std::string::npos ? entry : entry.substr(colon + 1));
        // The id is new on every call, so expected block ids have to be built from the same list
        // that was passed in.
        made.append(SidebarSection(Project{QUuid::createUuid(), name, "/p/" + name, Project::Kind::git, {}, {}, {}, {}},
                                   {}, heading));
    }
    return made;
}

// "[H]A,B" per group or block.
template <typename Part>
std::vector<std::string> summary(const QList<Part>& parts) {
    std::vector<std::string> lines;
    for (const Part& part : parts) {
        QStringList names;
        for (const SidebarSection& section : part.sections) names.append(section.project.name);
        // A part without a heading prints bare names, so "[H]A,B" and "A,B" tell apart a headed
        // group and an unheaded one.
        lines.push_back(((part.heading ? "[" + part.heading->name + "]" : QString()) + names.join(',')).toStdString());
    }
    return lines;
}

}  // namespace

// A heading opens a new group even when it repeats the previous one: "H:A", "H:B" gives two
// groups. A lone project then cuts its group: "H:A", "B", "c", "D" is one group but three blocks,
// "[H]A,B", "c" and "D", and the heading stays with the first.
TEST(SidebarBlocks, MachineGroupsAndBlocks) {
    const struct {
        const char* name;
        std::vector<std::string> sections;
        std::vector<std::string> groups;
        std::vector<std::string> blocks;
    } cases[] = {
        {"no sections", {}, {}, {}},
        {"no headings", {"A", "b", "C"}, {"A,b,C"}, {"A", "b", "C"}},
        {"first without heading", {"A", "H:B"}, {"A", "[H]B"}, {"A", "[H]B"}},
        {"the same heading twice", {"H:A", "H:B"}, {"[H]A", "[H]B"}, {"[H]A", "[H]B"}},
        {"a lone project cuts the run", {"H:A", "B", "c", "D"}, {"[H]A,B,c,D"}, {"[H]A,B", "c", "D"}},
        {"lone first", {"H:a", "B"}, {"[H]a,B"}, {"[H]a", "B"}},
        {"all alone", {"H:a", "b", "K:c"}, {"[H]a,b", "[K]c"}, {"[H]a", "b", "[K]c"}},
        {"none alone", {"H:A", "B", "K:C", "D"}, {"[H]A,B", "[K]C,D"}, {"[H]A,B", "[K]C,D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SidebarSection> input = sections(c.sections);
        EXPECT_EQ(summary(machineGroups(input)), c.groups);
        QStringList asked;
        const QList<SidebarBlock> blocks = sidebarBlocks(input, [&](const SidebarSection& section) {
            asked.append(section.project.name);
            // front() needs at least one character, so no project name in the table may be empty.
            return section.project.name.front().isLower();
        });
        EXPECT_EQ(summary(blocks), c.blocks);
        QStringList all;
        for (const SidebarSection& section : input) all.append(section.project.name);
        // The predicate must be asked once per section and in sidebar order.
        EXPECT_EQ(asked, all);
        if (!blocks.isEmpty()) {
            // Only the UUID is upper-cased; the "project-" prefix stays lower case. The id comes
            // from the block's first section.
            EXPECT_EQ(blocks.front().id(),
                      "project-" + input.front().project.id.toString(QUuid::WithoutBraces).toUpper());
        }
    }
    EXPECT_EQ(SidebarBlock{}.id(), "empty");
}

TEST(TaskDeletionRequest, Message) {
    const QString first = "Its terminals will be closed and the worktree folder deleted. The branch tolva/fix-login is "
                          "deleted too if it's merged; otherwise it's kept.";
    const QString changes = "The worktree has uncommitted changes, which will be lost.";
    const QString busy = "Programs running in its terminals will end.";
    const struct {
        bool hasChanges, isBusy;
        QString message;
    } cases[] = {
        {false, false, first},
        {true, true, first + "\n\n" + changes + "\n\n" + busy},
        {false, true, first + "\n\n" + busy},
        {true, false, first + "\n\n" + changes},
    };
    ProjectTask task;
    task.branch = "tolva/fix-login";
    // The notes on changes and running programs are independent, and each adds a paragraph after a
    // blank line, changes first.
    for (const auto& c : cases) EXPECT_EQ((TaskDeletionRequest{task, c.hasChanges, c.isBusy}.message()), c.message);
}
