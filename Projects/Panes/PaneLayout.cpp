/*
 * Holds a workspace's tabs in a tree whose leaves are panes and whose inner nodes are splits, and
 * edits, repairs and stores that tree. Edits that place or remove tabs may leave empty panes
 * behind for a moment and finish with normalize(), which prunes the tree and mends the selections
 * and the active pane. Tabs brought in from outside the layout are recorded in `guests`, so that
 * they can be given back later. reconciled() fits a saved tree to the tabs that exist now, while
 * the JSON functions read and write a tree without repairing it.
 */
#include "Projects/Panes/PaneLayout.h"

#include <algorithm>
#include <numeric>

namespace {

using Pane = PaneLayout::Pane;
using Split = PaneLayout::Split;
using Node = PaneLayout::Node;
using Edge = PaneLayout::Edge;
using Axis = PaneLayout::Axis;

bool goesAfter(Edge edge) { return edge == Edge::trailing || edge == Edge::bottom; }

}  // namespace

// MARK: - Panes

Pane Pane::holding(const QUuid& tab) { return Pane{QUuid::createUuid(), {tab}, tab}; }

// Searches to the right first, then to the left: among A B C D, leaving B tries C, D and then A. A
// tab that is not in the pane has no replacement.
std::optional<QUuid> Pane::replacementSelection(const QUuid& tab,
                                                const std::function<bool(const QUuid&)>& passes) const {
    const qsizetype position = tabs.indexOf(tab);
    if (position < 0) return std::nullopt;
    for (qsizetype i = position + 1; i < tabs.size(); ++i)
        if (passes(tabs[i])) return tabs[i];
    for (qsizetype i = position - 1; i >= 0; --i)
        if (passes(tabs[i])) return tabs[i];
    return std::nullopt;
}

void Pane::removeTab(const QUuid& tab) {
    const qsizetype position = tabs.indexOf(tab);
    if (position < 0) return;
    // Must run before the removal, because the search starts from the tab's old position.
    if (selected == tab) selected = replacementSelection(tab, [&](const QUuid& other) { return other != tab; });
    tabs.removeAt(position);
}

void Pane::repairSelection() {
    if (selected && tabs.contains(*selected)) return;
    // A selection that is missing or points to an absent tab falls back to the last tab, and an
    // empty pane has none.
    selected = tabs.isEmpty() ? std::nullopt : std::optional(tabs.last());
}

// MARK: - Nodes

bool Split::operator==(const Split& other) const {
    return id == other.id && axis == other.axis && children == other.children && fractions == other.fractions;
}

// Lists the leaves depth first, in the order of the children; selectAdjacentPane() and
// reconciled() rely on that order. The panes are copies, so changes must go through updatePanes()
// to reach the tree.
QList<Pane> Node::panes() const {
    if (const Pane* leaf = pane()) return {*leaf};
    QList<Pane> all;
    for (const Node& child : split()->children) all.append(child.panes());
    return all;
}

void Node::updatePanes(const std::function<void(Pane&)>& change) {
    if (Pane* leaf = std::get_if<Pane>(&value)) {
        change(*leaf);
        return;
    }
    for (Node& child : std::get<Split>(value).children) child.updatePanes(change);
}

void Node::updateSplits(const std::function<void(Split&)>& change) {
    Split* inner = std::get_if<Split>(&value);
    if (!inner) return;
    // The split is changed before its children are visited, so the walk continues over whatever
    // children the change left.
    change(*inner);
    for (Node& child : inner->children) child.updateSplits(change);
}

// Works from the leaves up: each child is pruned before its parent decides what to keep. That way
// a nested split reduced to one pane has already collapsed, and a subtree without tabs yields
// nothing.
std::optional<Node> Node::pruned() const {
    if (const Pane* leaf = pane()) return leaf->tabs.isEmpty() ? std::nullopt : std::optional(*this);
    const Split& whole = *split();
    Split kept{whole.id, whole.axis, {}, {}};
    // Stopping at the shorter list keeps a stored split with unequal counts from being read past
    // its end.
    const size_t pairs = std::min(whole.children.size(), whole.fractions.size());
    for (size_t i = 0; i < pairs; ++i) {
        std::optional<Node> child = whole.children[i].pruned();
        if (!child) continue;
        const double fraction = whole.fractions[i];
        const Split* inner = child->split();
        // A child split along the same axis is dissolved into its parent. If it held 0.5 and its
        // own children 0.4 and 0.6, they become 0.2 and 0.3 here, so their sizes stay the same.
        if (inner && inner->axis == whole.axis) {
            kept.children.insert(kept.children.end(), inner->children.begin(), inner->children.end());
            for (double share : inner->fractions) kept.fractions.push_back(fraction * share);
        } else {
            kept.children.push_back(std::move(*child));
            kept.fractions.push_back(fraction);
        }
    }
    if (kept.children.empty()) return std::nullopt;
    // A split with one child left divides nothing, so the child takes its place.
    if (kept.children.size() == 1) return kept.children.front();
    const double sum = std::accumulate(kept.fractions.begin(), kept.fractions.end(), 0.0);
    // The remaining shares are stretched to add up to 1: 0.5 and 0.25 become two thirds and one
    // third. If they add up to nothing, the children share equally.
    for (double& fraction : kept.fractions) fraction = sum > 0 ? fraction / sum : 1.0 / double(kept.children.size());
    return Node{std::move(kept)};
}

void Node::repairSelections() {
    updatePanes([](Pane& leaf) { leaf.repairSelection(); });
}

// Returns a changed copy of the tree with the new pane next to `beside`. Inside a split along the
// wanted axis the pane joins as a sibling; otherwise the target pane is replaced by a new split of
// two halves. If no pane has that id the copy equals the original, so callers check first.
Node Node::inserting(const Node& newPane, const QUuid& beside, Edge edge) const {
    const Axis axis = PaneLayout::axis(edge);
    if (const Pane* leaf = pane()) {
        if (leaf->id != beside) return *this;
        std::vector<Node> children = goesAfter(edge) ? std::vector{*this, newPane} : std::vector{newPane, *this};
        return Node{Split{QUuid::createUuid(), axis, std::move(children), {0.5, 0.5}}};
    }
    Split changed = *split();
    if (changed.axis == axis) {
        const auto target = std::ranges::find_if(
            changed.children, [&](const Node& child) { return child.pane() && child.pane()->id == beside; });
        if (target != changed.children.end()) {
            const size_t position = size_t(target - changed.children.begin());
            // Fraction counts match after reconciliation; a stray layout must still not read past them.
            const double share = position < changed.fractions.size() ? changed.fractions[position] * 0.5 : 0.0;
            if (position < changed.fractions.size()) changed.fractions[position] = share;
            const size_t at = position + (goesAfter(edge) ? 1 : 0);
            changed.children.insert(changed.children.begin() + qsizetype(at), newPane);
            changed.fractions.insert(changed.fractions.begin() + qsizetype(std::min(at, changed.fractions.size())),
                                     share);
            return Node{std::move(changed)};
        }
    }
    // No direct child matched along this axis, so the search goes deeper; subtrees without the
    // target come back unchanged.
    for (Node& child : changed.children) child = child.inserting(newPane, beside, edge);
    return Node{std::move(changed)};
}

// Adds a pane along a whole side of the tree. If the root already splits along that axis, the
// newcomer gets an equal share and the others shrink in proportion: 0.6 and 0.4 become 0.4 and
// about 0.27, next to a third for the new pane. Otherwise the old tree and the new pane get half
// each.
Node Node::wrapping(const Node& newPane, Edge edge) const {
    const Axis axis = PaneLayout::axis(edge);
    if (const Split* outer = split(); outer && outer->axis == axis) {
        Split changed = *outer;
        const double share = 1.0 / double(changed.children.size() + 1);
        for (double& fraction : changed.fractions) fraction *= 1 - share;
        if (goesAfter(edge)) {
            changed.children.push_back(newPane);
            changed.fractions.push_back(share);
        } else {
            changed.children.insert(changed.children.begin(), newPane);
            changed.fractions.insert(changed.fractions.begin(), share);
        }
        return Node{std::move(changed)};
    }
    std::vector<Node> children = goesAfter(edge) ? std::vector{*this, newPane} : std::vector{newPane, *this};
    return Node{Split{QUuid::createUuid(), axis, std::move(children), {0.5, 0.5}}};
}

// MARK: - Layout queries

PaneLayout::PaneLayout() : root{Pane{}} {}

PaneLayout::PaneLayout(const QList<QUuid>& tabs, const std::optional<QUuid>& selected) {
    Pane only{QUuid::createUuid(), tabs, std::nullopt};
    if (selected && tabs.contains(*selected))
        only.selected = selected;
    else if (!tabs.isEmpty())
        only.selected = tabs.last();
    // Read before the pane is moved into the root on the next line.
    activePane = only.id;
    root = Node{std::move(only)};
}

Axis PaneLayout::axis(Edge edge) {
    return edge == Edge::leading || edge == Edge::trailing ? Axis::horizontal : Axis::vertical;
}

std::optional<Pane> PaneLayout::pane(const QUuid& id) const {
    for (const Pane& each : panes())
        if (each.id == id) return each;
    return std::nullopt;
}

std::optional<Pane> PaneLayout::paneContaining(const QUuid& tab) const {
    for (const Pane& each : panes())
        if (each.tabs.contains(tab)) return each;
    return std::nullopt;
}

// MARK: - Editing

void PaneLayout::updatePane(const QUuid& id, const std::function<void(Pane&)>& change) {
    root.updatePanes([&](Pane& each) {
        if (each.id == id) change(each);
    });
}

// Panes that lose their last tab stay in the tree until normalize(), so their ids can still be
// found in the meantime.
void PaneLayout::removeEverywhere(const QUuid& tab) {
    root.updatePanes([&](Pane& each) { each.removeTab(tab); });
}

// Also makes the tab's pane the active one; a tab that no pane holds changes nothing.
void PaneLayout::select(const QUuid& tab) {
    const std::optional<Pane> holder = paneContaining(tab);
    if (!holder) return;
    updatePane(holder->id, [&](Pane& each) { each.selected = tab; });
    activePane = holder->id;
}

void PaneLayout::activatePane(const QUuid& id) {
    if (pane(id)) activePane = id;
}

// A tab already shown somewhere is selected where it is. Any other joins the end of the active
// pane as a guest, unless that pane is missing or empty.
void PaneLayout::open(const QUuid& tab) {
    if (paneContaining(tab)) {
        select(tab);
        return;
    }
    const std::optional<Pane> active = pane(activePane);
    if (!active || active->tabs.isEmpty()) return;
    move(tab, active->id, end);
}

void PaneLayout::move(const QUuid& tab, const QUuid& target, qsizetype index) {
    // Checked before anything is recorded, so an unknown target does not leave a guest that no
    // pane holds.
    if (!pane(target)) return;
    const std::optional<Pane> holder = paneContaining(tab);
    if (!holder) guests.insert(tab);
    if (holder && holder->id == target) {
        updatePane(target, [&](Pane& each) {
            const qsizetype position = each.tabs.indexOf(tab);
            if (position < 0) return;
            each.tabs.removeAt(position);
            // `index` counts places before the tab is taken out, so a move to the right loses one:
            // in A B C D, moving A to 3 inserts it at 2 and gives B C A D. Clamping lets an index
            // beyond the last tab mean the end.
            const qsizetype at = std::clamp(position < index ? index - 1 : index, qsizetype(0), each.tabs.size());
            each.tabs.insert(at, tab);
            each.selected = tab;
        });
    } else {
        // Removed from its old pane first, so that the tab is never held by two panes.
        removeEverywhere(tab);
        updatePane(target, [&](Pane& each) {
            each.tabs.insert(std::clamp(index, qsizetype(0), each.tabs.size()), tab);
            each.selected = tab;
        });
    }
    activePane = target;
    normalize();
}

void PaneLayout::split(const QUuid& tab, const QUuid& beside, Edge edge) {
    const std::optional<Pane> target = pane(beside);
    if (!target || target->tabs.isEmpty()) return;
    const std::optional<Pane> source = paneContaining(tab);
    if (!source) {
        guests.insert(tab);
    } else {
        // Splitting a pane's only tab off beside itself would leave the old pane empty, and
        // pruning would bring back the same arrangement.
        if (source->id == beside && source->tabs.size() < 2) return;
        removeEverywhere(tab);
    }
    const Pane added = Pane::holding(tab);
    // The source may be empty by now, but it is still in the tree, so `beside` can be found even
    // when both are the same pane. Pruning has to wait until after this.
    root = root.inserting(Node{added}, beside, edge);
    activePane = added.id;
    normalize();
}

void PaneLayout::splitWorkspace(const QUuid& tab, Edge edge) {
    qsizetype count = 0;
    for (const Pane& each : panes()) count += each.tabs.size();
    if (!paneContaining(tab)) {
        if (count == 0) return;
        guests.insert(tab);
    } else {
        // A lone tab already fills the workspace. A tab from outside needs at least one existing
        // tab to stand beside.
        if (count <= 1) return;
        removeEverywhere(tab);
    }
    const Pane added = Pane::holding(tab);
    root = root.wrapping(Node{added}, edge);
    activePane = added.id;
    normalize();
}

// The share wrapping() gives a new pane at this edge, available before the drop: a third when the
// root already has two children along that axis. Pruning a pane that the tab leaves empty can
// still enlarge it afterwards.
double PaneLayout::workspaceSplitFraction(Edge edge) const {
    const Split* outer = root.split();
    if (outer && outer->axis == axis(edge)) return 1.0 / double(outer->children.size() + 1);
    return 0.5;
}

void PaneLayout::returnTab(const QUuid& tab) {
    // Only a guest can be given back; for the layout's own tabs remove() on the set finds nothing
    // and the tree stays untouched.
    if (!guests.remove(tab)) return;
    removeEverywhere(tab);
    normalize();
}

void PaneLayout::remove(const QUuid& tab) {
    removeEverywhere(tab);
    guests.remove(tab);
    normalize();
}

void PaneLayout::selectAdjacentPane(int offset) {
    const QList<Pane> all = panes();
    const qsizetype count = all.size();
    if (count < 2) return;
    const auto active = std::ranges::find_if(all, [&](const Pane& each) { return each.id == activePane; });
    if (active == all.end()) return;
    const qsizetype position = active - all.begin();
    // Wraps around at both ends. The remainder of a negative number is negative in C++, so the
    // count is added once more: from position 0 of 3, an offset of −1 gives 2.
    activePane = all[((position + offset) % count + count) % count].id;
}

// Brings the tree back into order after an edit: no empty panes, selections that exist and an
// active pane that is in the tree. When no tab is left, one empty pane takes over the active id,
// so activePane still names a real pane.
void PaneLayout::normalize() {
    if (std::optional<Node> kept = root.pruned())
        root = std::move(*kept);
    else
        root = Node{Pane{activePane, {}, std::nullopt}};
    root.repairSelections();
    const QList<Pane> all = panes();
    if (!pane(activePane) && !all.isEmpty()) activePane = all.first().id;
}

// MARK: - Reconciliation

PaneLayout PaneLayout::reconciled(const std::optional<PaneLayout>& saved, const QList<QUuid>& tabs,
                                  const QSet<QUuid>& guests, const std::optional<QUuid>& selected) {
    // `selected` matters only here; a saved tree keeps its own selections.
    if (!saved) return PaneLayout(tabs, selected);
    PaneLayout layout = *saved;
    const QSet<QUuid> own(tabs.begin(), tabs.end());
    // A guest stays only if the caller still offers it, the saved layout had it as a guest and it
    // is not one of the layout's own tabs. Without any own tabs, no guest is kept.
    const QSet<QUuid> allowedGuests = tabs.isEmpty() ? QSet<QUuid>() : (guests & saved->guests) - own;
    layout.guests = allowedGuests;
    const QSet<QUuid> allowed = own | allowedGuests;

    // Noted before any pane is emptied, so that the neighbours of an emptied active pane can be
    // found below.
    QList<QUuid> order;
    for (const Pane& each : layout.panes()) order.append(each.id);

    QSet<QUuid> seen;
    layout.root.updatePanes([&](Pane& each) {
        // The replacement is picked while the old tabs are still in place, since it depends on
        // their positions. Tabs already kept by an earlier pane are passed over, because the first
        // pane holding a duplicate keeps it.
        if (each.selected && (!allowed.contains(*each.selected) || seen.contains(*each.selected)))
            each.selected = each.replacementSelection(
                *each.selected, [&](const QUuid& tab) { return allowed.contains(tab) && !seen.contains(tab); });
        QList<QUuid> kept;
        for (const QUuid& tab : std::as_const(each.tabs)) {
            if (!allowed.contains(tab) || seen.contains(tab)) continue;
            kept.append(tab);
            seen.insert(tab);
        }
        each.tabs = kept;
    });
    // Drops guests that were allowed but that no pane holds.
    layout.guests = seen & allowedGuests;

    QSet<QUuid> filled;
    for (const Pane& each : layout.panes())
        if (!each.tabs.isEmpty()) filled.insert(each.id);
    const qsizetype position = order.indexOf(layout.activePane);
    // An active pane that lost all its tabs hands over to the nearest filled pane before it, and
    // only then to one after it. If none is filled it stays active and can receive the new tabs
    // below.
    if (position >= 0 && !filled.contains(layout.activePane)) {
        const auto nearest = [&]() -> std::optional<QUuid> {
            for (qsizetype i = position - 1; i >= 0; --i)
                if (filled.contains(order[i])) return order[i];
            for (qsizetype i = position + 1; i < order.size(); ++i)
                if (filled.contains(order[i])) return order[i];
            return std::nullopt;
        }();
        if (nearest) layout.activePane = *nearest;
    }

    QList<QUuid> added;
    for (const QUuid& tab : tabs) {
        if (seen.contains(tab)) continue;
        added.append(tab);
        seen.insert(tab);  // a tab listed twice still gets one place
    }
    if (!added.isEmpty() && !order.isEmpty()) {
        // New tabs go to the end of the active pane, which may be empty until now; pruning comes
        // later and so keeps it.
        const QUuid target = order.contains(layout.activePane) ? layout.activePane : order.first();
        bool placed = false;
        layout.updatePane(target, [&](Pane& each) {
            // Should two panes share an id, only the first gets the tabs, so that none appears
            // twice.
            if (placed) return;
            each.tabs.append(added);
            placed = true;
        });
    }
    layout.normalize();
    return layout;
}

// MARK: - JSON form

namespace {

const char* axisText(Axis axis) { return axis == Axis::horizontal ? "horizontal" : "vertical"; }

nlohmann::json uuidArray(const QList<QUuid>& ids) {
    nlohmann::json array = nlohmann::json::array();
    for (const QUuid& id : ids) array.push_back(id);
    return array;
}

QList<QUuid> readUuids(const nlohmann::json& value) {
    if (!value.is_array()) throw JsonCoding::Failure("expected an array of UUIDs");
    QList<QUuid> ids;
    ids.reserve(qsizetype(value.size()));
    for (const nlohmann::json& item : value) ids.append(item.get<QUuid>());
    return ids;
}

// Writes each node as an object with one key naming its case, around a "_0" member with the
// contents: {"pane": {"_0": {…}}} or {"split": {"_0": {…}}}. readNode() expects the same shape.
nlohmann::json nodeJson(const Node& node) {
    if (const Pane* leaf = node.pane()) {
        nlohmann::json pane = {{"id", leaf->id}, {"tabs", uuidArray(leaf->tabs)}};
        JsonCoding::setOptional(pane, "selected", leaf->selected);
        return {{"pane", {{"_0", pane}}}};
    }
    const Split& inner = *node.split();
    nlohmann::json children = nlohmann::json::array();
    for (const Node& child : inner.children) children.push_back(nodeJson(child));
    nlohmann::json split = {{"id", inner.id},
                            {"axis", axisText(inner.axis)},
                            {"children", std::move(children)},
                            {"fractions", inner.fractions}};
    return {{"split", {{"_0", std::move(split)}}}};
}

const nlohmann::json& payload(const nlohmann::json& wrapper) {
    JsonCoding::expectObject(wrapper, "node case");
    const auto found = wrapper.find("_0");
    if (found == wrapper.end()) throw JsonCoding::Failure("member \"_0\" is missing");
    return *found;
}

Node readNode(const nlohmann::json& value, int depth) {
    // Checked before descending, so the depth of the input cannot drive the recursion beyond
    // maximumDepth; the root counts as 1.
    if (depth > PaneLayout::maximumDepth) throw JsonCoding::Failure("panes nested too deeply");
    JsonCoding::expectObject(value, "node");
    const bool isPane = value.contains("pane");
    // Equal answers mean that both keys are there or neither is, and both cases are refused.
    if (isPane == value.contains("split")) throw JsonCoding::Failure("Invalid number of keys found, expected one.");
    if (isPane) {
        const nlohmann::json& object = payload(value["pane"]);
        JsonCoding::expectObject(object, "pane");
        const auto tabs = object.find("tabs");
        if (tabs == object.end()) throw JsonCoding::Failure("member \"tabs\" is missing");
        return Node{Pane{JsonCoding::required<QUuid>(object, "id"), readUuids(*tabs),
                         JsonCoding::optional<QUuid>(object, "selected")}};
    }
    const nlohmann::json& object = payload(value["split"]);
    JsonCoding::expectObject(object, "split");
    const QString axis = JsonCoding::required<QString>(object, "axis");
    if (axis != QLatin1String("horizontal") && axis != QLatin1String("vertical"))
        throw JsonCoding::Failure("member \"axis\": not \"horizontal\" or \"vertical\"");
    const auto children = object.find("children");
    if (children == object.end() || !children->is_array())
        throw JsonCoding::Failure("member \"children\" is not an array");
    // The number of fractions is not compared with the number of children; pruned() and
    // inserting() allow for a mismatch.
    Split split{JsonCoding::required<QUuid>(object, "id"),
                axis == QLatin1String("horizontal") ? Axis::horizontal : Axis::vertical,
                {},
                JsonCoding::required<std::vector<double>>(object, "fractions")};
    split.children.reserve(children->size());
    for (const nlohmann::json& child : *children) split.children.push_back(readNode(child, depth + 1));
    return Node{std::move(split)};
}

}  // namespace

void to_json(nlohmann::json& value, const PaneLayout& layout) {
    value = {{"root", nodeJson(layout.root)},
             {"activePane", layout.activePane},
             {"guests", uuidArray(QList<QUuid>(layout.guests.begin(), layout.guests.end()))}};
}

// The root and the active pane are required, while absent or null guests count as none. The tree
// is taken as stored, possibly with empty panes or stale tabs, until reconciled() repairs it.
void from_json(const nlohmann::json& value, PaneLayout& layout) {
    JsonCoding::expectObject(value, "layout");
    const auto root = value.find("root");
    if (root == value.end()) throw JsonCoding::Failure("member \"root\" is missing");
    layout.root = readNode(*root, 1);
    layout.activePane = JsonCoding::required<QUuid>(value, "activePane");
    const auto guests = value.find("guests");
    layout.guests.clear();
    if (guests != value.end() && !guests->is_null())
        for (const QUuid& guest : readUuids(*guests)) layout.guests.insert(guest);
}

std::expected<PaneLayout, DecodingError> PaneLayout::decode(const nlohmann::json& value) {
    return JsonCoding::decode<PaneLayout>(value);
}
