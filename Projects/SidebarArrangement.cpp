/*
 * Filters, sorts and regroups the sidebar's sections for one grouping, sorting and search text.
 * Each pass over the sections first builds a Search from the query's words and the machine names
 * found in the headings, then tests projects, items and tasks against it. projectSections keeps
 * the shape of the sections, while agentGroups flattens their items and projectList adds the bare
 * projects. findsNothing and submitTarget call these same functions, so their answers follow the
 * same filtering and order. The methods work on copies and keep no state between calls.
 */
#include "Projects/SidebarArrangement.h"

#include "Platform/UserDefaults.h"
#include "TolvaCore/LocalizedText.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace {

// These tables are read in both directions, from case to text and back. The texts are also what
// stored settings and group ids hold, so changing one makes an already stored setting read as
// unknown.
constexpr std::array groupings{std::pair{SidebarGrouping::project, u"project"}, std::pair{SidebarGrouping::status, u"status"},
                               std::pair{SidebarGrouping::none, u"none"}};
constexpr std::array sortings{std::pair{SidebarSorting::created, u"created"}, std::pair{SidebarSorting::recent, u"recent"},
                              std::pair{SidebarSorting::name, u"name"}};
using GroupKind = SidebarAgentGroup::Kind;
constexpr std::array groupKinds{std::pair{GroupKind::needsYou, u"needsYou"}, std::pair{GroupKind::working, u"working"},
                                std::pair{GroupKind::done, u"done"}, std::pair{GroupKind::idle, u"idle"},
                                std::pair{GroupKind::all, u"all"}};

// The result of the find is used without a check, so every case of an enum needs its entry in the
// table: a new case without one would read past the table's end.
template <typename Table, typename Case>
QString textOf(const Table& table, Case value) {
    return QString::fromUtf16(std::ranges::find(table, value, &Table::value_type::first)->second);
}

template <typename Table>
auto caseOf(const Table& table, const QString& text) -> std::optional<typename Table::value_type::first_type> {
    const auto found = std::ranges::find_if(table, [&](const auto& entry) { return text == entry.second; });
    if (found == table.end()) return std::nullopt;
    return found->first;
}

// Whose machine a section's project is on; the null id stands for this computer.
QUuid machineKey(const SidebarSection& section) {
    return section.project.machine.value_or(QUuid());
}

// Sleeping is looked at before the status, so a sleeping item whose last status was failed lands
// in idle and not in needsYou.
GroupKind groupKind(const SidebarItem& item) {
    if (item.isSleeping) return GroupKind::idle;
    switch (item.status) {
    case AgentStatus::needsInput:
    case AgentStatus::failed: return GroupKind::needsYou;
    case AgentStatus::working: return GroupKind::working;
    case AgentStatus::done: return GroupKind::done;
    case AgentStatus::idle: return GroupKind::idle;
    }
    // The switch has no default, which lets a compiler warn when a status is added; this line
    // covers a value outside the listed cases.
    return GroupKind::idle;
}

}  // namespace

QString text(SidebarGrouping grouping) { return textOf(groupings, grouping); }
QString text(SidebarSorting sorting) { return textOf(sortings, sorting); }
QString text(SidebarAgentGroup::Kind kind) { return textOf(groupKinds, kind); }
std::optional<SidebarGrouping> sidebarGrouping(const QString& text) { return caseOf(groupings, text); }
std::optional<SidebarSorting> sidebarSorting(const QString& text) { return caseOf(sortings, text); }
std::optional<SidebarAgentGroup::Kind> sidebarAgentGroupKind(const QString& text) { return caseOf(groupKinds, text); }

QString SidebarAgentGroup::id() const {
    return QStringLiteral("agents-") + text(kind);
}

SidebarArrangement SidebarArrangement::stored(const Platform::UserDefaults& defaults, QString query) {
    return {sidebarGrouping(defaults.value(QStringLiteral("sidebarGrouping")).toString()).value_or(SidebarGrouping::project),
            sidebarSorting(defaults.value(QStringLiteral("sidebarSorting")).toString()).value_or(SidebarSorting::created),
            std::move(query)};
}

QStringList SidebarArrangement::searchWords() const {
    QStringList words;
    qsizetype start = -1;
    // The loop runs one step past the last character and treats the end as a space, which closes a
    // word that reaches it. For "ab c" the word "ab" is cut at i = 2, "c" starts at 3 and is cut
    // at i = 4.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query[i].isSpace();
        if (space && start >= 0) {
            words.append(query.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// Each word must occur in at least one text, but different words may occur in different texts.
// With no words all_of is true, which is how an inactive search keeps everything.
bool SidebarArrangement::matchesAll(const QStringList& words, const QStringList& texts) {
    return std::ranges::all_of(words, [&](const QString& word) {
        return std::ranges::any_of(texts, [&](const QString& text) { return LocalizedText::searchContains(text, word); });
    });
}

// A machine whose sections carry no heading gets no entry, so its name can't be searched for.
SidebarArrangement::MachineNames SidebarArrangement::machineNames(const QList<SidebarSection>& sections) {
    MachineNames names;
    for (const SidebarSection& section : sections)
        if (section.heading) names.insert(machineKey(section), section.heading->name);
    return names;
}

SidebarArrangement::Search SidebarArrangement::search(const QList<SidebarSection>& sections) const {
    return {searchWords(), machineNames(sections)};
}

bool SidebarArrangement::Search::matchesProject(const Project& project) const {
    QStringList texts{project.name, project.path};
    // The lookup goes by machine and not by the section's own heading, since only the first
    // section of a run has one. A search for the machine's name thus finds all of its projects.
    if (const auto name = names.constFind(project.machine.value_or(QUuid())); name != names.cend()) texts.append(*name);
    return matchesAll(words, texts);
}

bool SidebarArrangement::matchesItem(const QStringList& words, const SidebarItem& item) {
    QStringList texts{item.title};
    if (item.subtitle) texts.append(*item.subtitle);
    if (item.directory) texts.append(*item.directory);
    if (item.agent) texts.append(displayName(*item.agent));
    if (item.worktree) {
        texts.append(item.worktree->folderName());
        if (item.worktree->label) texts.append(*item.worktree->label);
        if (item.worktree->branch) texts.append(*item.worktree->branch);
    }
    return matchesAll(words, texts);
}

// A task whose own name and branch don't match still stays when a kept item runs in its worktree,
// so that item keeps its task's row. The items must therefore be filtered before the tasks.
bool SidebarArrangement::matchesTask(const QStringList& words, const SidebarTask& task,
                                     const QList<SidebarItem>& keptItems) {
    if (matchesAll(words, {task.task.name, task.task.branch})) return true;
    return std::ranges::any_of(keptItems, [&](const SidebarItem& item) {
        return item.worktree && item.worktree->path == task.task.path;
    });
}

QList<SidebarItem> SidebarArrangement::sortedItems(const QList<SidebarItem>& items) const {
    QList<SidebarItem> sorted = items;
    switch (sorting) {
    // The incoming order is taken as the creation order; nothing is compared here.
    case SidebarSorting::created: break;
    case SidebarSorting::recent:
        // A stable sort keeps equal dates, and the undated, in their incoming order.
        std::ranges::stable_sort(sorted, [](const SidebarItem& a, const SidebarItem& b) {
            // Dated items come before undated ones. Two undated items compare as equal, since
            // neither is less than the other, which the sort needs for a consistent order.
            if (!a.lastActivity || !b.lastActivity) return a.lastActivity.has_value() && !b.lastActivity.has_value();
            return *a.lastActivity > *b.lastActivity;
        });
        break;
    case SidebarSorting::name:
        std::ranges::stable_sort(sorted, [](const SidebarItem& a, const SidebarItem& b) {
            return LocalizedText::standardLess(a.title, b.title);
        });
        break;
    }
    return sorted;
}

// Filtering can drop the section that carried its machine's heading. If A and B are on one
// machine, A has the heading and only B is left, B receives it here.
QList<SidebarSection> SidebarArrangement::reattachingHeadings(QList<SidebarSection> result,
                                                              const QList<SidebarSection>& incoming) {
    QHash<QUuid, MachineHeading> headings;
    for (const SidebarSection& section : incoming)
        if (section.heading) headings.insert(machineKey(section), *section.heading);
    if (headings.isEmpty()) return result;
    QSet<QUuid> seen;
    for (SidebarSection& section : result) {
        const QUuid machine = machineKey(section);
        const bool first = !seen.contains(machine);
        seen.insert(machine);
        const auto heading = headings.constFind(machine);
        // Sections after a machine's first are cleared as well, so a heading can't show twice in
        // the result.
        section.heading = first && heading != headings.cend() ? std::optional(*heading) : std::nullopt;
    }
    return result;
}

QList<SidebarSection> SidebarArrangement::projectSections(const QList<SidebarSection>& sections) const {
    const Search search = this->search(sections);
    QList<SidebarSection> result;
    for (const SidebarSection& section : sections) {
        SidebarSection kept = section;
        // A match on the project itself keeps all of its items and tasks. Otherwise the rows are
        // filtered one by one, and the section goes when none is left.
        if (!search.matchesProject(section.project)) {
            kept.items.clear();
            std::ranges::copy_if(section.items, std::back_inserter(kept.items),
                                 [&](const SidebarItem& item) { return matchesItem(search.words, item); });
            kept.tasks.clear();
            std::ranges::copy_if(section.tasks, std::back_inserter(kept.tasks),
                                 [&](const SidebarTask& task) { return matchesTask(search.words, task, kept.items); });
            if (kept.items.isEmpty() && kept.tasks.isEmpty()) continue;
        }
        kept.items = sortedItems(kept.items);
        result.append(std::move(kept));
    }
    return reattachingHeadings(std::move(result), sections);
}

QList<SidebarAgentGroup> SidebarArrangement::agentGroups(const QList<SidebarSection>& sections) const {
    const Search search = this->search(sections);
    QList<SidebarItem> collected;
    for (const SidebarSection& section : sections) {
        const bool projectMatches = search.matchesProject(section.project);
        for (const SidebarItem& item : section.items) {
            // A matching project brings in all of its items here too, whether or not they match by
            // themselves.
            if (!projectMatches && !matchesItem(search.words, item)) continue;
            // The rows no longer sit under their project, so their second line names it.
            SidebarItem moved = item;
            QStringList parts{section.project.name};
            if (item.worktree) parts.append(item.worktree->displayName());
            if (item.subtitle) parts.append(*item.subtitle);
            moved.subtitle = parts.join(QStringLiteral(" \u00B7 "));
            moved.subtitleIsPath = false;
            collected.append(std::move(moved));
        }
    }
    QList<SidebarAgentGroup> groups;
    // Every grouping but status ends up here, with a single group or, when nothing was collected,
    // none.
    if (grouping != SidebarGrouping::status) {
        if (!collected.isEmpty()) groups.append({GroupKind::all, sortedItems(collected)});
        return groups;
    }
    // The order of this list is the order of the groups on screen. groupKind returns only these
    // four kinds, so each item lands in exactly one group.
    for (const GroupKind kind : {GroupKind::needsYou, GroupKind::working, GroupKind::done, GroupKind::idle}) {
        QList<SidebarItem> members;
        std::ranges::copy_if(collected, std::back_inserter(members),
                             [&](const SidebarItem& item) { return groupKind(item) == kind; });
        if (!members.isEmpty()) groups.append({kind, sortedItems(members)});
    }
    return groups;
}

QList<SidebarSection> SidebarArrangement::projectList(const QList<SidebarSection>& sections) const {
    const Search search = this->search(sections);
    QList<SidebarSection> result;
    for (const SidebarSection& section : sections) {
        if (!search.matchesProject(section.project)) continue;
        SidebarSection bare = section;
        bare.items.clear();
        bare.tasks.clear();
        bare.heading.reset();
        result.append(std::move(bare));
    }
    return result;
}

bool SidebarArrangement::findsNothing(const QList<SidebarSection>& sections) const {
    // Without search words an empty sidebar is not a failed search, so the answer is false even
    // when there are no sections.
    if (searchWords().isEmpty()) return false;
    if (grouping == SidebarGrouping::project) return projectSections(sections).isEmpty();
    return agentGroups(sections).isEmpty() && projectList(sections).isEmpty();
}

std::optional<QUuid> SidebarArrangement::submitTarget(const QList<SidebarSection>& sections) const {
    // Taking the front of both lists relies on agentGroups leaving out empty groups. A project is
    // chosen only when no agent row was found.
    if (grouping != SidebarGrouping::project) {
        if (const QList<SidebarAgentGroup> groups = agentGroups(sections); !groups.isEmpty())
            return groups.front().items.front().id;
        if (const QList<SidebarSection> projects = projectList(sections); !projects.isEmpty())
            return projects.front().project.id;
        return std::nullopt;
    }
    const Search search = this->search(sections);
    for (const SidebarSection& section : projectSections(sections)) {
        // A section kept because its project matches yields the project; one kept for its rows
        // yields its first item after sorting. A section kept only for a task has no items, so the
        // loop moves on.
        if (search.matchesProject(section.project)) return section.project.id;
        if (!section.items.isEmpty()) return section.items.front().id;
    }
    return std::nullopt;
}
