#pragma once

#include "Projects/Sidebar/SidebarSection.h"
#include "TolvaCore/LocalizedText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace Platform {
class UserDefaults;
}

enum class SidebarGrouping { project, status, none };
enum class SidebarSorting { created, recent, name };

QString text(SidebarGrouping grouping);
QString text(SidebarSorting sorting);
// Exact, case-sensitive; any other text names nothing.
std::optional<SidebarGrouping> sidebarGrouping(const QString& text);
std::optional<SidebarSorting> sidebarSorting(const QString& text);

// One group of the status or ungrouped arrangement.
struct SidebarAgentGroup {
    enum class Kind { needsYou, working, done, idle, all };

    Kind kind = Kind::all;
    QList<SidebarItem> items;  // sorted, never empty

    QString id() const;
    bool operator==(const SidebarAgentGroup&) const = default;
};

QString text(SidebarAgentGroup::Kind kind);

// The sections with what searching and sorting them needs, made on first use and shared by
// every keystroke of a search: each text folded once, the titles' name order.
class SidebarSearchIndex {
public:
    explicit SidebarSearchIndex(QList<SidebarSection> sections = {});
    // Takes over what `previous` folded and ordered, so a change costs only its new texts.
    SidebarSearchIndex(QList<SidebarSection> sections, const SidebarSearchIndex& previous);

    const QList<SidebarSection>& sections() const { return sections_; }

private:
    friend struct SidebarArrangement;
    using Keys = QList<qsizetype>;  // positions in Folded::keys
    struct SectionKeys {
        Keys project;
        QList<Keys> items;
        QList<Keys> tasks;
    };
    struct Folded {
        QList<LocalizedText::SearchKey> keys;
        QHash<QString, qsizetype> keyOf;
        QList<SectionKeys> sections;
        QList<SidebarSection> sources;       // what the section keys were made from
        QHash<QUuid, QString> machineNames;  // found by every project of the machine
        qsizetype used = 0;                  // keys some text still has
    };
    // Title to its place in the name order; equal titles share a place.
    using NameRanks = QHash<QString, qsizetype>;

    const Folded& folded() const;
    const NameRanks& nameRanks() const;

    QList<SidebarSection> sections_;
    mutable std::shared_ptr<const Folded> folded_, previousFolded_;
    mutable std::shared_ptr<const NameRanks> nameRanks_, previousNameRanks_;
};

// Everything the sidebar shows for one arrangement of its sections.
struct ArrangedSidebar {
    QList<SidebarSection> sections;     // grouping by project
    QList<SidebarAgentGroup> groups;    // grouping by status or none
    QList<SidebarSection> projects;     // under the groups, without their rows and headings
    bool findsNothing = false;          // a search is active and nothing is shown
    std::optional<QUuid> submitTarget;  // the row Return in the search field selects
};

// How the sidebar shows its sections: the two stored settings and the search text.
struct SidebarArrangement {
    SidebarGrouping grouping = SidebarGrouping::project;
    SidebarSorting sorting = SidebarSorting::created;
    QString query;

    // The settings under "sidebarGrouping" and "sidebarSorting"; unknown texts read as the defaults.
    static SidebarArrangement stored(const Platform::UserDefaults& defaults, QString query);

    // The query split at whitespace; empty when no search is active.
    QStringList searchWords() const;

    ArrangedSidebar arrange(const SidebarSearchIndex& index) const;

    QList<SidebarItem> sortedItems(const QList<SidebarItem>& items) const;

private:
    struct Search;
    QList<SidebarItem> sorted(QList<SidebarItem> items, const SidebarSearchIndex& index) const;
    // The sections, whether the search found nothing, and the first kept project or row for Return.
    void arrangeProjects(const SidebarSearchIndex& index, const Search& search, ArrangedSidebar& arranged) const;
    QList<SidebarAgentGroup> agentGroups(const SidebarSearchIndex& index, const Search& search) const;
    static QList<SidebarSection> projectList(const SidebarSearchIndex& index, const Search& search);
};
