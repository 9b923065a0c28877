#pragma once

#include "Projects/SidebarSection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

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
std::optional<SidebarAgentGroup::Kind> sidebarAgentGroupKind(const QString& text);

// How the sidebar shows its sections: the two stored settings and the search text.
struct SidebarArrangement {
    SidebarGrouping grouping = SidebarGrouping::project;
    SidebarSorting sorting = SidebarSorting::created;
    QString query;

    // The settings under "sidebarGrouping" and "sidebarSorting"; unknown texts read as the defaults.
    static SidebarArrangement stored(const Platform::UserDefaults& defaults, QString query);

    // The query split at whitespace; empty when no search is active.
    QStringList searchWords() const;

    QList<SidebarSection> projectSections(const QList<SidebarSection>& sections) const;
    QList<SidebarAgentGroup> agentGroups(const QList<SidebarSection>& sections) const;
    // The projects under the agent groups, without their rows and headings.
    QList<SidebarSection> projectList(const QList<SidebarSection>& sections) const;
    bool findsNothing(const QList<SidebarSection>& sections) const;
    // The row Return in the search field selects.
    std::optional<QUuid> submitTarget(const QList<SidebarSection>& sections) const;

    QList<SidebarItem> sortedItems(const QList<SidebarItem>& items) const;

private:
    // Machine (the null id: this computer) to the name its heading shows.
    using MachineNames = QHash<QUuid, QString>;
    static MachineNames machineNames(const QList<SidebarSection>& sections);
    // The search words with the machine names they may find.
    struct Search {
        QStringList words;
        MachineNames names;
        // Always true when no search is active.
        bool matchesProject(const Project& project) const;
    };
    Search search(const QList<SidebarSection>& sections) const;
    static bool matchesAll(const QStringList& words, const QStringList& texts);
    static bool matchesItem(const QStringList& words, const SidebarItem& item);
    static bool matchesTask(const QStringList& words, const SidebarTask& task, const QList<SidebarItem>& keptItems);
    static QList<SidebarSection> reattachingHeadings(QList<SidebarSection> result,
                                                     const QList<SidebarSection>& incoming);
};
