#pragma once

#include "Projects/Sidebar/SidebarSection.h"
#include "Tolva/Window/Regions/WindowRegion.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class RootView;

struct SidebarColumn {
    // This computer's sections, then the linked computers', under "This Computer" when
    // there are any.
    QList<SidebarSection> sections;
    QSet<QUuid> collapsed;
    // The row highlighted for the window's selection.
    std::optional<QUuid> selection;
    bool isShown = true;
    bool operator==(const SidebarColumn&) const = default;
};

// What the sidebar column shows: its sections and their items, the projects folded away,
// the row of the selection, and whether the column shows at all. It changes with its value
// alone. A row the user picks goes through `select`.
class SidebarRegion final : public ValueRegion<SidebarColumn> {
public:
    explicit SidebarRegion(RootView& root);

    QList<SidebarSection> sections() const;
    std::optional<QUuid> selection() const;
    // The sidebar highlights the row already; one the window refuses goes back to the kept
    // selection at the next pass.
    void select(const std::optional<QUuid>& row);
    // The title a session's row shows without a name of the user's; "" for an unknown id.
    QString automaticTitle(const QUuid& session) const;
    // The action "open to the side" offers for a session's row, or none.
    std::function<void()> openToTheSide(const QUuid& session) const;

private:
    SidebarColumn read() const;

    RootView& root_;
};
