/*
 * Filters, sorts and groups the sidebar's sections for the current query and settings. arrange
 * matches the query's words once against the index's folded texts, then builds either project
 * sections or agent groups with a project list below. The search index folds texts and ranks
 * titles on first use and can take over that work from the index before it. Folded keys are
 * addressed by the position of a section, item or task in the index, so matching has to use those
 * original positions, before anything is filtered or sorted.
 */
#include "Projects/Sidebar/SidebarArrangement.h"

#include "Platform/UserDefaults.h"
#include "TolvaCore/LocalizedText.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace {

// One table serves both directions, so a text written from a value can be read back to it.
// Changing a text makes settings stored with the old one fall back to the default.
constexpr std::array groupings{std::pair{SidebarGrouping::project, u"project"},
                               std::pair{SidebarGrouping::status, u"status"},
                               std::pair{SidebarGrouping::none, u"none"}};
constexpr std::array sortings{std::pair{SidebarSorting::created, u"created"},
                              std::pair{SidebarSorting::recent, u"recent"}, std::pair{SidebarSorting::name, u"name"}};
using GroupKind = SidebarAgentGroup::Kind;
constexpr std::array groupKinds{std::pair{GroupKind::needsYou, u"needsYou"}, std::pair{GroupKind::working, u"working"},
                                std::pair{GroupKind::done, u"done"}, std::pair{GroupKind::idle, u"idle"},
                                std::pair{GroupKind::all, u"all"}};

// The find result is used unchecked, so every enum value needs an entry in its table.
template <typename Table, typename Case>
QString textOf(const Table& table, Case value) {
    return QString::fromUtf16(std::ranges::find(table, value, &Table::value_type::first)->second);
}

// The comparison is exact, including case; an unknown text gives no value and leaves the default
// to the caller.
template <typename Table>
auto caseOf(const Table& table, const QString& text) -> std::optional<typename Table::value_type::first_type> {
    const auto found = std::ranges::find_if(table, [&](const auto& entry) { return text == entry.second; });
    if (found == table.end()) return std::nullopt;
    return found->first;
}

// Whose machine a section's project is on; the null id stands for this computer.
QUuid machineKey(const SidebarSection& section) { return section.project.machine.value_or(QUuid()); }

// Sleeping outranks the status, so a sleeping item that failed is listed as idle. Awake, a failed
// item counts as needing the user.
GroupKind groupKind(const SidebarItem& item) {
    if (item.isSleeping) return GroupKind::idle;
    switch (item.status) {
    case AgentStatus::needsInput:
    case AgentStatus::failed: return GroupKind::needsYou;
    case AgentStatus::working: return GroupKind::working;
    case AgentStatus::done: return GroupKind::done;
    case AgentStatus::idle: return GroupKind::idle;
    }
    return GroupKind::idle;
}

}  // namespace

QString text(SidebarGrouping grouping) { return textOf(groupings, grouping); }
QString text(SidebarSorting sorting) { return textOf(sortings, sorting); }
QString text(SidebarAgentGroup::Kind kind) { return textOf(groupKinds, kind); }
std::optional<SidebarGrouping> sidebarGrouping(const QString& text) { return caseOf(groupings, text); }
std::optional<SidebarSorting> sidebarSorting(const QString& text) { return caseOf(sortings, text); }

// The id depends on the kind alone and survives changes of the members. For working it is
// "agents-working", which the list rows extend to "group-agents-working".
QString SidebarAgentGroup::id() const { return QStringLiteral("agents-") + text(kind); }

SidebarArrangement SidebarArrangement::stored(const Platform::UserDefaults& defaults, QString query) {
    return {
        sidebarGrouping(defaults.value(QStringLiteral("sidebarGrouping")).toString())
            .value_or(SidebarGrouping::project),
        sidebarSorting(defaults.value(QStringLiteral("sidebarSorting")).toString()).value_or(SidebarSorting::created),
        std::move(query)};
}

// The loop runs one step past the end so that a word touching the end is closed too. For " ab c",
// "ab" is cut at 3 and "c" at 5. A query of nothing but spaces gives no words and so no search.
QStringList SidebarArrangement::searchWords() const {
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= query.size(); ++i) {
        // The end test comes first and keeps query[i] from being read past the last character.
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

namespace {

// Titles that compare as equal share a rank, so a stable sort by rank leaves such items in their
// incoming order.
QHash<QString, qsizetype> nameRanks(const QList<SidebarItem>& items) {
    QStringList titles;
    titles.reserve(items.size());
    for (const SidebarItem& item : items) titles.append(item.title);
    titles.removeDuplicates();
    std::ranges::sort(titles, LocalizedText::standardLess);
    QHash<QString, qsizetype> ranks;
    ranks.reserve(titles.size());
    qsizetype rank = 0;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The rank rises only where the order is strict: sorted titles a, b, B, c, with b and B
        // comparing as equal, get 0, 1, 1, 2.
        if (i > 0 && LocalizedText::standardLess(titles[i - 1], titles[i])) ++rank;
        ranks.insert(titles[i], rank);
    }
    return ranks;
}

// Every field read here has to be compared in sameTexts as well, or a changed text would keep its
// old keys.
QStringList itemTexts(const SidebarItem& item) {
    QStringList texts{item.title};
    if (item.subtitle) texts.append(*item.subtitle);
    if (item.directory) texts.append(*item.directory);
    if (item.agent) texts.append(displayName(*item.agent));
    if (item.worktree) {
        texts.append(item.worktree->folderName());
        if (item.worktree->label) texts.append(*item.worktree->label);
        if (item.worktree->branch) texts.append(*item.worktree->branch);
    }
    return texts;
}

}  // namespace

SidebarSearchIndex::SidebarSearchIndex(QList<SidebarSection> sections) : sections_(std::move(sections)) {}

// If the previous index was never searched, its own predecessor's results are passed on. The last
// computed work thus survives several rebuilds without a chain of old indexes being kept.
SidebarSearchIndex::SidebarSearchIndex(QList<SidebarSection> sections, const SidebarSearchIndex& previous)
    : sections_(std::move(sections)), previousFolded_(previous.folded_ ? previous.folded_ : previous.previousFolded_),
      previousNameRanks_(previous.nameRanks_ ? previous.nameRanks_ : previous.previousNameRanks_) {}

namespace {

// Whether the two hold the same searchable texts in the same places.
bool sameTexts(const SidebarSection& a, const SidebarSection& b) {
    // Comparing the sizes first makes the indexing below valid for both. Machine names are left
    // out because folded() compares those for all sections together.
    if (a.project.id != b.project.id || a.project.name != b.project.name || a.project.path != b.project.path ||
        a.project.machine != b.project.machine || a.items.size() != b.items.size() || a.tasks.size() != b.tasks.size())
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const SidebarItem &x = a.items[i], &y = b.items[i];
        if (x.title != y.title || x.subtitle != y.subtitle || x.directory != y.directory || x.agent != y.agent ||
            x.worktree != y.worktree)
            return false;
    }
    for (qsizetype t = 0; t < a.tasks.size(); ++t)
        if (a.tasks[t].task.name != b.tasks[t].task.name || a.tasks[t].task.branch != b.tasks[t].task.branch)
            return false;
    return true;
}

}  // namespace

// Built on the first call and kept, so an index that is never searched folds nothing.
const SidebarSearchIndex::Folded& SidebarSearchIndex::folded() const {
    if (folded_) return *folded_;
    auto made = std::make_shared<Folded>();
    // A heading may sit on just one of a machine's sections, so the names are collected up front
    // and every section of that machine can be found by its name.
    for (const SidebarSection& section : sections_)
        if (section.heading) made->machineNames.insert(machineKey(section), section.heading->name);
    const Folded* before = previousFolded_.get();
    // Sections whose texts did not change keep their folded keys, which stay where they were;
    // once too many keys are left from texts gone, everything is laid out afresh.
    const bool keepsPlaces =
        before && before->machineNames == made->machineNames && before->keys.size() < 2 * before->used + 256;
    // Copying the whole key list keeps all positions stored in the old sections valid. With 100
    // keys in use, this goes on while the list holds fewer than 2 * 100 + 256 = 456 keys.
    if (keepsPlaces) {
        made->keys = before->keys;
        made->keyOf = before->keyOf;
    }
    const auto keys = [&](const QStringList& texts) {
        Keys found;
        found.reserve(texts.size());
        for (const QString& text : texts) {
            if (const auto known = made->keyOf.constFind(text); known != made->keyOf.cend()) {
                found.append(*known);
                continue;
            }
            // Matters when everything is laid out afresh: a text folded before has its key copied
            // to a new position instead of being folded again. -1 marks a text not seen before.
            const qsizetype folded = before ? before->keyOf.value(text, -1) : -1;
            made->keys.append(folded >= 0 ? before->keys[folded] : LocalizedText::SearchKey(text));
            made->keyOf.insert(text, made->keys.size() - 1);
            found.append(made->keys.size() - 1);
        }
        return found;
    };
    made->sections.reserve(sections_.size());
    for (qsizetype s = 0; s < sections_.size(); ++s) {
        const SidebarSection& section = sections_[s];
        // Only the section at the same position is compared. Sections shifted by an insertion are
        // assembled again, but their texts are still found by lookup.
        if (keepsPlaces && s < before->sources.size() && sameTexts(section, before->sources[s])) {
            made->sections.append(before->sections[s]);
            continue;
        }
        SectionKeys entry;
        QStringList projectTexts{section.project.name, section.project.path};
        // The machine's name counts as a project text, so searching for it keeps the machine's
        // projects with all their items.
        if (const auto name = made->machineNames.constFind(machineKey(section)); name != made->machineNames.cend())
            projectTexts.append(*name);
        entry.project = keys(projectTexts);
        for (const SidebarItem& item : section.items) entry.items.append(keys(itemTexts(item)));
        for (const SidebarTask& task : section.tasks) entry.tasks.append(keys({task.task.name, task.task.branch}));
        made->sections.append(std::move(entry));
    }
    made->sources = sections_;
    // Counts the distinct keys that the current sections refer to. The next index weighs this
    // against the list's length to decide whether too many are left over.
    std::vector<bool> used(size_t(made->keys.size()), false);
    const auto mark = [&](const Keys& keys) {
        for (const qsizetype key : keys) used[size_t(key)] = true;
    };
    for (const SectionKeys& entry : std::as_const(made->sections)) {
        mark(entry.project);
        std::ranges::for_each(entry.items, mark);
        std::ranges::for_each(entry.tasks, mark);
    }
    made->used = std::ranges::count(used, true);
    folded_ = std::move(made);
    // Released only now because before points into it up to this point.
    previousFolded_.reset();
    return *folded_;
}

const SidebarSearchIndex::NameRanks& SidebarSearchIndex::nameRanks() const {
    if (nameRanks_) return *nameRanks_;
    QList<SidebarItem> items;
    for (const SidebarSection& section : sections_) items.append(section.items);
    // Ranks over a larger set of titles still order a smaller one: if b leaves a, b, c, the ranks
    // 0 and 2 sort a and c correctly. One unseen title makes the whole table be built again.
    const bool known = previousNameRanks_ && std::ranges::all_of(items, [&](const SidebarItem& item) {
                           return previousNameRanks_->contains(item.title);
                       });
    // The leading :: reaches the free function, which the member of the same name hides here.
    nameRanks_ = known ? previousNameRanks_ : std::make_shared<const NameRanks>(::nameRanks(items));
    previousNameRanks_.reset();
    return *nameRanks_;
}

// One keystroke's words matched once against every folded text of the index.
struct SidebarArrangement::Search {
    // One bit per word in a quint64.
    static constexpr qsizetype chunk = 64;
    const SidebarSearchIndex::Folded* folded = nullptr;  // none without a search
    // Per run of up to 64 words: which of them each folded text holds, and all of them.
    std::vector<std::vector<quint64>> holds;
    std::vector<quint64> all;

    // Without words, folded stays null and every match succeeds. Otherwise it points into the
    // index, which has to outlive the search.
    Search(QStringList words, const SidebarSearchIndex& index) {
        if (words.isEmpty()) return;
        folded = &index.folded();
        words.removeDuplicates();
        for (qsizetype first = 0; first < words.size(); first += chunk) {
            const qsizetype count = std::min(chunk, words.size() - first);
            std::vector<LocalizedText::SearchKey> wordKeys;
            for (qsizetype w = 0; w < count; ++w) wordKeys.emplace_back(words[first + w]);
            std::vector<quint64> found(size_t(folded->keys.size()), 0);
            // This is the only place where texts are compared with words; the later matching of
            // items and tasks just combines the bits found here.
            for (qsizetype k = 0; k < folded->keys.size(); ++k)
                for (qsizetype w = 0; w < count; ++w)
                    if (folded->keys[k].contains(wordKeys[size_t(w)])) found[size_t(k)] |= quint64(1) << w;
            holds.push_back(std::move(found));
            // Shifting by 64 would be undefined, so a full run is handled apart. Seventy words
            // make runs of 64 and 6, with all bits set and 63 as their masks.
            all.push_back(count == chunk ? ~quint64(0) : (quint64(1) << count) - 1);
        }
    }

    bool isActive() const { return folded != nullptr; }
    // Every word in at least one of the texts; always true without a search.
    bool matches(const SidebarSearchIndex::Keys& keys) const {
        // The words may be spread over several texts: a title holding the first of two words gives
        // 1, a branch holding the second gives 2, and together they reach the mask 3.
        for (size_t c = 0; c < holds.size(); ++c) {
            quint64 found = 0;
            for (const qsizetype key : keys) found |= holds[c][size_t(key)];
            if (found != all[c]) return false;
        }
        return true;
    }
    bool matchesProject(qsizetype section) const { return !folded || matches(folded->sections[section].project); }
    bool matchesItem(qsizetype section, qsizetype item) const {
        return !folded || matches(folded->sections[section].items[item]);
    }
    bool matchesTask(qsizetype section, qsizetype task) const {
        return !folded || matches(folded->sections[section].tasks[task]);
    }
};

// Wraps the items in an index of one section, because sorting by name takes its ranks from an
// index.
QList<SidebarItem> SidebarArrangement::sortedItems(const QList<SidebarItem>& items) const {
    return sorted(items, SidebarSearchIndex({SidebarSection(Project{}, items)}));
}

// The created order is the incoming order. For sorting by name, the index has to contain the
// titles of all items passed in.
QList<SidebarItem> SidebarArrangement::sorted(QList<SidebarItem> items, const SidebarSearchIndex& index) const {
    switch (sorting) {
    case SidebarSorting::created: break;
    case SidebarSorting::recent:
        // A stable sort keeps equal dates, and the undated, in their incoming order.
        std::ranges::stable_sort(items, [](const SidebarItem& a, const SidebarItem& b) {
            // Dated items come before undated ones, and two undated ones compare as equal.
            if (!a.lastActivity || !b.lastActivity) return a.lastActivity.has_value() && !b.lastActivity.has_value();
            return *a.lastActivity > *b.lastActivity;
        });
        break;
    case SidebarSorting::name: {
        const SidebarSearchIndex::NameRanks& ranks = index.nameRanks();
        // A title missing from the ranks would read as 0 and sort among the first.
        std::ranges::stable_sort(items, {}, [&](const SidebarItem& item) { return ranks.value(item.title); });
        break;
    }
    }
    return items;
}

namespace {

// Only the first section of each machine's run carries that machine's heading.
QList<SidebarSection> reattachingHeadings(QList<SidebarSection> result, const QList<SidebarSection>& incoming) {
    // Filtering can drop the section that carried the heading. If a machine's first project is
    // filtered out and its second stays, the second receives the heading here.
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
        section.heading = first && heading != headings.cend() ? std::optional(*heading) : std::nullopt;
    }
    return result;
}

}  // namespace

void SidebarArrangement::arrangeProjects(const SidebarSearchIndex& index, const Search& search,
                                         ArrangedSidebar& arranged) const {
    QList<SidebarSection> result;
    for (qsizetype s = 0; s < index.sections_.size(); ++s) {
        const SidebarSection& section = index.sections_[s];
        // A match on the project itself keeps the section whole, even when it is empty. Otherwise
        // only matching items and tasks stay, and a section left with neither is dropped.
        const bool projectMatches = search.matchesProject(s);
        SidebarSection kept = section;
        if (!projectMatches) {
            kept.items.clear();
            for (qsizetype i = 0; i < section.items.size(); ++i)
                if (search.matchesItem(s, i)) kept.items.append(section.items[i]);
            kept.tasks.clear();
            for (qsizetype t = 0; t < section.tasks.size(); ++t) {
                const SidebarTask& task = section.tasks[t];
                // A task stays with the kept rows of its worktree.
                const bool holdsKeptRow = std::ranges::any_of(kept.items, [&](const SidebarItem& item) {
                    return item.worktree && item.worktree->path == task.task.path;
                });
                if (holdsKeptRow || search.matchesTask(s, t)) kept.tasks.append(task);
            }
            if (kept.items.isEmpty() && kept.tasks.isEmpty()) continue;
        }
        kept.items = sorted(std::move(kept.items), index);
        // The first hit in display order wins: a project matched by its own texts, or else the
        // first item after sorting, which is why this follows the sort. A section kept only for
        // its tasks leaves the choice to the next one.
        if (!arranged.submitTarget && projectMatches) arranged.submitTarget = kept.project.id;
        if (!arranged.submitTarget && !kept.items.isEmpty()) arranged.submitTarget = kept.items.front().id;
        result.append(std::move(kept));
    }
    arranged.sections = reattachingHeadings(std::move(result), index.sections_);
    // An empty sidebar without a search does not count as a failed search.
    arranged.findsNothing = search.isActive() && arranged.sections.isEmpty();
}

QList<SidebarAgentGroup> SidebarArrangement::agentGroups(const SidebarSearchIndex& index, const Search& search) const {
    QList<SidebarItem> collected;
    for (qsizetype s = 0; s < index.sections_.size(); ++s) {
        const SidebarSection& section = index.sections_[s];
        const bool projectMatches = search.matchesProject(s);
        for (qsizetype i = 0; i < section.items.size(); ++i) {
            if (!projectMatches && !search.matchesItem(s, i)) continue;
            const SidebarItem& item = section.items[i];
            // The rows no longer sit under their project, so their second line names it.
            SidebarItem moved = item;
            // Project "api", worktree "fix" and subtitle "zsh" give "api · fix · zsh". The title
            // stays as it was, so the index's name ranks still apply.
            QStringList parts{section.project.name};
            if (item.worktree) parts.append(item.worktree->displayName());
            if (item.subtitle) parts.append(*item.subtitle);
            moved.subtitle = parts.join(QStringLiteral(" \u00B7 "));
            moved.subtitleIsPath = false;
            collected.append(std::move(moved));
        }
    }
    QList<SidebarAgentGroup> groups;
    if (grouping != SidebarGrouping::status) {
        if (!collected.isEmpty()) groups.append({GroupKind::all, sorted(std::move(collected), index)});
        return groups;
    }
    // This order is the display order. The four kinds cover every result of groupKind, so no
    // collected item is lost.
    for (const GroupKind kind : {GroupKind::needsYou, GroupKind::working, GroupKind::done, GroupKind::idle}) {
        QList<SidebarItem> members;
        std::ranges::copy_if(collected, std::back_inserter(members),
                             [&](const SidebarItem& item) { return groupKind(item) == kind; });
        // Empty groups are left out, and arrange relies on that when it takes the first item of
        // the first group.
        if (!members.isEmpty()) groups.append({kind, sorted(std::move(members), index)});
    }
    return groups;
}

QList<SidebarSection> SidebarArrangement::projectList(const SidebarSearchIndex& index, const Search& search) {
    QList<SidebarSection> result;
    for (qsizetype s = 0; s < index.sections_.size(); ++s) {
        // Only the project's own texts count here. A project with nothing but a matching item
        // shows up through that item in the groups.
        if (!search.matchesProject(s)) continue;
        SidebarSection bare = index.sections_[s];
        bare.items.clear();
        bare.tasks.clear();
        bare.heading.reset();
        result.append(std::move(bare));
    }
    return result;
}

ArrangedSidebar SidebarArrangement::arrange(const SidebarSearchIndex& index) const {
    const Search search(searchWords(), index);
    ArrangedSidebar arranged;
    if (grouping == SidebarGrouping::project) {
        arrangeProjects(index, search, arranged);
        return arranged;
    }
    arranged.groups = agentGroups(index, search);
    arranged.projects = projectList(index, search);
    arranged.findsNothing = search.isActive() && arranged.groups.isEmpty() && arranged.projects.isEmpty();
    // Groups stand above the projects, so their first item is the target, and a project is chosen
    // only when no group is left.
    if (!arranged.groups.isEmpty())
        arranged.submitTarget = arranged.groups.front().items.front().id;
    else if (!arranged.projects.isEmpty())
        arranged.submitTarget = arranged.projects.front().project.id;
    return arranged;
}
