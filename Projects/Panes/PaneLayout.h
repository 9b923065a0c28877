#pragma once

#include "TolvaCore/Json/JsonCoding.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

// One workspace's arrangement of tabs: a tree of splits whose leaves are panes, the pane
// with the focus, and the tabs shown here that belong to other workspaces.
struct PaneLayout {
    enum class Axis { horizontal, vertical };
    enum class Edge { leading, trailing, top, bottom };

    // The index that means "after the last tab".
    static constexpr qsizetype end = std::numeric_limits<qsizetype>::max();

    // Stored text nests one object level per node; deeper text does not read, so hostile
    // scene files cannot exhaust the stack.
    static constexpr int maximumDepth = 64;

    struct Pane {
        QUuid id;
        QList<QUuid> tabs;
        std::optional<QUuid> selected;

        // A new pane holding only this tab, selected.
        static Pane holding(const QUuid& tab);

        void removeTab(const QUuid& tab);
        // The first tab after `tab` that passes, else the nearest before it.
        std::optional<QUuid> replacementSelection(const QUuid& tab,
                                                  const std::function<bool(const QUuid&)>& passes) const;
        void repairSelection();

        bool operator==(const Pane&) const = default;
    };

    struct Node;

    struct Split {
        QUuid id;
        Axis axis;
        std::vector<Node> children;
        std::vector<double> fractions;

        bool operator==(const Split& other) const;
    };

    struct Node {
        std::variant<Pane, Split> value;

        const Pane* pane() const { return std::get_if<Pane>(&value); }
        const Split* split() const { return std::get_if<Split>(&value); }

        // Depth first, children in order.
        QList<Pane> panes() const;
        void updatePanes(const std::function<void(Pane&)>& change);
        // Each split before its children.
        void updateSplits(const std::function<void(Split&)>& change);

        // Without empty panes and redundant splits; none when no tab is left.
        std::optional<Node> pruned() const;
        void repairSelections();
        Node inserting(const Node& newPane, const QUuid& beside, Edge edge) const;
        Node wrapping(const Node& newPane, Edge edge) const;

        bool operator==(const Node&) const = default;
    };

    Node root;
    QUuid activePane;
    QSet<QUuid> guests;

    // A single empty pane with a null id; decoding fills it in.
    PaneLayout();
    // One new pane holding the tabs, selecting `selected` when it is among them, else the last tab.
    PaneLayout(const QList<QUuid>& tabs, const std::optional<QUuid>& selected);

    static Axis axis(Edge edge);

    QList<Pane> panes() const { return root.panes(); }
    std::optional<Pane> pane(const QUuid& id) const;
    std::optional<Pane> paneContaining(const QUuid& tab) const;

    void select(const QUuid& tab);
    void activatePane(const QUuid& pane);
    void open(const QUuid& tab);
    void move(const QUuid& tab, const QUuid& target, qsizetype index);
    void split(const QUuid& tab, const QUuid& beside, Edge edge);
    void splitWorkspace(const QUuid& tab, Edge edge);
    // The share splitWorkspace would give the new pane on that edge.
    double workspaceSplitFraction(Edge edge) const;
    void returnTab(const QUuid& tab);
    void remove(const QUuid& tab);
    void selectAdjacentPane(int offset);
    void normalize();

    // The layout to use now: the saved one (or a fresh one) brought up to date with the
    // workspace's own tabs and the tabs allowed to stay as guests.
    static PaneLayout reconciled(const std::optional<PaneLayout>& saved, const QList<QUuid>& tabs,
                                 const QSet<QUuid>& guests, const std::optional<QUuid>& selected);

    static std::expected<PaneLayout, DecodingError> decode(const nlohmann::json& value);

    bool operator==(const PaneLayout&) const = default;

private:
    void removeEverywhere(const QUuid& tab);
    void updatePane(const QUuid& id, const std::function<void(Pane&)>& change);
};

void to_json(nlohmann::json& value, const PaneLayout& layout);
void from_json(const nlohmann::json& value, PaneLayout& layout);
