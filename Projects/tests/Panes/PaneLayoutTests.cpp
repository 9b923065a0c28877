/*
 * Builds pane trees by hand, runs the queries, edits, repairs and JSON conversions of PaneLayout
 * on them, and compares the outcome with expected text. The small builders check nothing, so a
 * case can start from a tree that breaks the rules: duplicate tabs, stale ids or mismatched
 * fractions. Most larger tests are tables: a loop copies a starting layout, applies one operation
 * and compares the tree, the active pane and the guests. One checker walks a whole tree for its
 * rules and serves both the reconciling table and the closing random run, which feeds each result
 * into the next step.
 */
#include "Projects/Panes/PaneLayout.h"
#include "Projects/tests/ProjectsTesting.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

// Layouts are written with small numbered ids and compared as short shapes such as
// "H{0.5:(1* 2),0.5:V{0.5:(3*),0.5:(4*)}}", where "*" marks a pane's selection.
namespace {

// The number goes into the first field of the UUID and the rest stay zero, so `tabName` can read
// it back. In text it appears as hex: `id(101)` starts with 00000065.
QUuid id(uint number) { return QUuid(number, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

// Order and repeats are kept, which lets a case build a pane such as (1 2 1).
QList<QUuid> ids(std::initializer_list<uint> numbers) {
    QList<QUuid> all;
    for (uint number : numbers) all.append(id(number));
    return all;
}

// A pane with id 100 + `number`.
PaneLayout::Node pane(uint number, std::initializer_list<uint> tabs, std::optional<uint> selected = {}) {
    // The offset keeps pane ids apart from tab ids as long as tab numbers stay below 100.
    // `selected` is not checked against `tabs`, so `pane(1, {1, 2}, 9)` gives a pane whose
    // selection it does not hold, and leaving it out gives a pane with tabs but no selection.
    return {PaneLayout::Pane{id(100 + number), ids(tabs), selected ? std::optional(id(*selected)) : std::nullopt}};
}

// Children and fractions are taken as they come, even when their counts differ. Each call draws a
// new random id, so two trees built from the same arguments hold different split ids; tests
// compare shapes, which leave ids out, or copies of one layout.
PaneLayout::Node split(PaneLayout::Axis axis, std::vector<PaneLayout::Node> children, std::vector<double> fractions) {
    return {PaneLayout::Split{QUuid::createUuid(), axis, std::move(children), std::move(fractions)}};
}

// `activePane` is the short pane number, so 2 means id 102. A number no pane uses, such as 7,
// gives a layout with a stale active pane. Nothing is normalized here.
PaneLayout layout(PaneLayout::Node root, uint activePane, std::initializer_list<uint> guests = {}) {
    PaneLayout made;
    made.root = std::move(root);
    made.activePane = id(100 + activePane);
    for (uint guest : guests) made.guests.insert(id(guest));
    return made;
}

// Reads just the first UUID field, which is enough for ids made by `id`.
QString tabName(const QUuid& tab) { return QString::number(tab.data1); }

QString shape(const PaneLayout::Pane& pane) {
    QStringList tabs;
    // An unset selection equals no tab, so such a pane prints without a star. A tab held twice is
    // printed twice, and starred twice when selected.
    for (const QUuid& tab : pane.tabs) tabs.append(tabName(tab) + (pane.selected == tab ? "*" : ""));
    // A selection the pane does not hold is shown with "!", so (1 2) with selection 9 prints as
    // "(1 2 !9)" and cannot pass for a pane without a selection.
    if (pane.selected && !pane.tabs.contains(*pane.selected)) tabs.append("!" + tabName(*pane.selected));
    return "(" + tabs.join(' ') + ")";
}

// Goes down the tree depth first, printing each share before its child. Four significant digits
// turn 1/3 into 0.3333; the exact sum of the shares is left to `brokenInvariant`.
QString shape(const PaneLayout::Node& node) {
    if (const PaneLayout::Pane* leaf = node.pane()) return shape(*leaf);
    const PaneLayout::Split& inner = *node.split();
    QStringList parts;
    for (size_t i = 0; i < inner.children.size(); ++i) {
        // A child without a fraction prints "?" instead of reading past the end of the list.
        const QString fraction = i < inner.fractions.size() ? QString::number(inner.fractions[i], 'g', 4) : "?";
        parts.append(fraction + ":" + shape(inner.children[i]));
    }
    // Fractions left over after the last child are printed too: two children with {1, 1, 2} end in
    // "2:?", so a mismatch in either direction shows up in the text.
    for (size_t i = inner.children.size(); i < inner.fractions.size(); ++i)
        parts.append(QString::number(inner.fractions[i], 'g', 4) + ":?");
    return (inner.axis == PaneLayout::Axis::horizontal ? "H{" : "V{") + parts.join(',') + "}";
}

// The shape of the active pane, or "none" when it names no pane.
QString activeShape(const PaneLayout& layout) {
    const auto active = layout.pane(layout.activePane);
    return active ? shape(*active) : QStringLiteral("none");
}

// A set has no fixed order, so the numbers are sorted to give stable text. Sorting them as numbers
// rather than strings puts 9 before 20.
QString guestNames(const PaneLayout& layout) {
    QList<uint> numbers;
    for (const QUuid& guest : layout.guests) numbers.append(guest.data1);
    std::ranges::sort(numbers);
    QStringList names;
    for (uint number : numbers) names.append(QString::number(number));
    return names.join(' ');
}

using Axis = PaneLayout::Axis;
using Edge = PaneLayout::Edge;
constexpr Axis H = Axis::horizontal;
constexpr Axis V = Axis::vertical;

// Panes 1 (tabs 1, 2) and 2 (tab 3) side by side; pane 1 active.
PaneLayout twoPanes(std::initializer_list<uint> guests = {}) {
    return layout(split(H, {pane(1, {1, 2}, 1), pane(2, {3}, 3)}, {0.5, 0.5}), 1, guests);
}

// Panes 1, 2 and 3 side by side with shares 0.25, 0.5 and 0.25; the given pane active.
PaneLayout threePanes(uint active = 2) {
    return layout(split(H, {pane(1, {1}, 1), pane(2, {2}, 2), pane(3, {3}, 3)}, {0.25, 0.5, 0.25}), active);
}

// Every invariant a reconciled layout keeps; empty when all hold.
std::string brokenInvariant(const PaneLayout& layout, const QSet<QUuid>& own) {
    std::string broken;
    // Keeps the first failure and ignores later ones, since one broken rule often brings others
    // with it.
    const auto check = [&](bool holds, const char* what) {
        if (!holds && broken.empty()) broken = what;
    };
    // A `std::function` rather than `auto`, because the lambda calls itself by name.
    const std::function<void(const PaneLayout::Node&, bool)> walk = [&](const PaneLayout::Node& node, bool isRoot) {
        if (const PaneLayout::Pane* leaf = node.pane()) {
            // The root may be an empty pane, as a workspace without tabs still needs one pane.
            check(isRoot || !leaf->tabs.isEmpty(), "an empty pane below the root");
            // An empty pane must have no selection, and a pane with tabs must have one that it
            // holds. The `&&` tests the optional before it is dereferenced.
            check(leaf->tabs.isEmpty() ? !leaf->selected : leaf->selected && leaf->tabs.contains(*leaf->selected),
                  "a selection outside the pane's tabs");
            return;
        }
        const PaneLayout::Split& inner = *node.split();
        // A split with one child would be the same as that child alone, so it has to collapse into
        // it.
        check(inner.children.size() >= 2, "a split with fewer than two children");
        check(inner.children.size() == inner.fractions.size(), "fractions not matching children");
        double sum = 0;
        for (double fraction : inner.fractions) sum += fraction;
        // The shares come from repeated division and scaling, so the sum may miss 1 by rounding;
        // the tolerance allows for that.
        check(std::abs(sum - 1) < 1e-9, "fractions not adding up to 1");
        for (const PaneLayout::Node& child : inner.children) {
            // Along a path down the tree the axes must alternate. H inside H could be written as
            // one longer H, and then the same picture would have two trees.
            check(!child.split() || child.split()->axis != inner.axis, "a child split of the same axis");
            walk(child, false);
        }
    };
    walk(layout.root, true);
    check(layout.pane(layout.activePane).has_value(), "an active pane that is not in the tree");
    // Filled from all panes before the guests are looked at, because the guest check below needs
    // the full set.
    QSet<QUuid> placed;
    for (const PaneLayout::Pane& each : layout.panes())
        for (const QUuid& tab : each.tabs) {
            // Catches a repeat within one pane as well as a tab held by two panes.
            check(!placed.contains(tab), "a tab in two places");
            placed.insert(tab);
        }
    for (const QUuid& guest : layout.guests) {
        // A guest entry has to go when its tab leaves the tree, and a tab is either a guest or one
        // of the layout's own, not both.
        check(placed.contains(guest), "a guest without a place");
        check(!own.contains(guest), "a guest that is an own tab");
    }
    return broken;
}

}  // namespace

// A wanted selection that is not among the tabs, such as 9 for (1 2), counts as none, and the last
// tab is selected instead.
TEST(PaneLayout, FreshLayoutHoldsTheTabsInOnePane) {
    struct Case {
        QList<QUuid> tabs;
        std::optional<QUuid> selected;
        QString shape;
    };
    const Case cases[] = {
        {{}, std::nullopt, "()"},
        {ids({1, 2}), id(9), "(1 2*)"},
        {ids({1, 2, 3}), id(1), "(1* 2 3)"},
        {ids({1, 2}), std::nullopt, "(1 2*)"},
    };
    for (const Case& c : cases) {
        const PaneLayout fresh(c.tabs, c.selected);
        EXPECT_EQ(shape(fresh.root), c.shape);
        // The pane's id is not known beforehand, so it is read from the tree.
        EXPECT_EQ(fresh.activePane, fresh.panes().at(0).id);
        EXPECT_TRUE(fresh.guests.isEmpty());
    }
}

// Tab 3 is placed in panes 102 and 103 on purpose, against the rule of one place per tab, to show
// which one a search finds.
TEST(PaneLayout, QueriesWalkTheTreeInOrder) {
    const PaneLayout tree =
        layout(split(H, {split(V, {pane(1, {1}, 1), pane(2, {2, 3}, 2)}, {0.5, 0.5}), pane(3, {3}, 3)}, {0.5, 0.5}), 1);
    QStringList order;
    // Depth first: both panes of the inner V split come before pane 103, which sits beside that
    // split.
    for (const PaneLayout::Pane& each : tree.panes()) order.append(shape(each));
    EXPECT_EQ(order.join(' '), "(1*) (2* 3) (3*)");
    EXPECT_EQ(tree.paneContaining(id(3))->id, id(102));  // the first of two in tree order
    EXPECT_EQ(shape(*tree.pane(id(103))), "(3*)");
    EXPECT_FALSE(tree.pane(id(9)));
    EXPECT_FALSE(tree.paneContaining(id(9)));
}

// Panes are visited from left to right down the tree, and a split before the splits inside it,
// hence H before V.
TEST(PaneLayout, UpdatesVisitPanesAndSplitsInTreeOrder) {
    PaneLayout tree =
        layout(split(H, {split(V, {pane(1, {1}), pane(2, {2})}, {0.5, 0.5}), pane(3, {3})}, {0.5, 0.5}), 1);
    QStringList visits;
    // `first()` needs a pane with at least one tab, which all three have.
    tree.root.updatePanes([&](PaneLayout::Pane& each) { visits.append(tabName(each.tabs.first())); });
    tree.root.updateSplits([&](PaneLayout::Split& each) {
        visits.append(each.axis == H ? "H" : "V");
        // Writes through the reference, so the shape below proves that the visitor gets the tree's
        // own splits and not copies.
        each.fractions = {0.2, 0.8};
    });
    EXPECT_EQ(visits.join(' '), "1 2 3 H V");
    EXPECT_EQ(shape(tree.root), "H{0.2:V{0.2:(1),0.8:(2)},0.8:(3)}");
}

// The layouts cover an empty pane, a pane with tabs but no selection, and a nested tree with a
// guest.
TEST(PaneLayout, JsonRoundTripGivesAnEqualLayout) {
    const PaneLayout layouts[] = {
        PaneLayout({}, std::nullopt),
        layout(pane(1, {1, 2}), 1),
        layout(split(H, {split(V, {pane(1, {1}, 1), pane(2, {2, 9}, 9)}, {0.3, 0.7}), pane(3, {3}, 3)}, {0.25, 0.75}),
               2, {9}),
    };
    for (const PaneLayout& original : layouts) {
        const nlohmann::json written = original;
        // Going through `dump` and `parse` tests the actual text, so fractions such as 0.3 have to
        // survive being written as digits.
        const auto read = PaneLayout::decode(nlohmann::json::parse(written.dump()));
        ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
        EXPECT_EQ(*read, original) << written.dump();
    }
}

TEST(PaneLayout, JsonFormWritesEveryMemberAndOmitsAnEmptySelection) {
    const nlohmann::json written = layout(pane(1, {1}), 1);
    // The id of `pane(1)`: 101 is 65 in hex.
    const std::string pane101 = "00000065-0000-0000-0000-000000000000";
    // Both sides are compared as JSON values, so the order of members does not matter but an extra
    // one does: a "selected" member, even null, would fail here, and so would leaving out the
    // empty "guests".
    EXPECT_EQ(written, nlohmann::json::parse(R"({"root": {"pane": {"_0": {"id": ")" + pane101 +
                                             R"(", "tabs": ["00000001-0000-0000-0000-000000000000"]}}},
                                      "activePane": ")" +
                                             pane101 + R"(", "guests": []})"));
    const nlohmann::json vertical = layout(split(V, {pane(1, {1}), pane(2, {2})}, {0.5, 0.5}), 1);
    EXPECT_EQ(vertical["root"]["split"]["_0"]["axis"], "vertical");
    PaneLayout upper = layout(pane(1, {1}, 1), 1);
    // Read from lowercase text and expected back in uppercase. `QUuid::toString` gives lowercase,
    // so the writer has to convert; ids made of digits alone would not show the difference.
    upper.activePane = QUuid::fromString(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789"));
    EXPECT_EQ(nlohmann::json(upper)["activePane"], "ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ(nlohmann::json(upper)["root"]["pane"]["_0"]["selected"], "00000001-0000-0000-0000-000000000000");
}

// An absent member and a null one mean the same for "selected" and "guests".
TEST(PaneLayout, DecodingReadsOptionalMembersAndIgnoresOthers) {
    // Just the members, without closing braces, so that each case can add its own before closing
    // the object.
    const std::string pane =
        R"("id": "00000065-0000-0000-0000-000000000000", "tabs": ["abcdef01-2345-6789-abcd-ef0123456789"])";
    const std::string active = R"("activePane": "00000065-0000-0000-0000-000000000000")";
    const struct {
        std::string text;
        bool selected;
        // The last case lists one UUID in upper and lower case and expects 1, as both spellings
        // read as the same id. Its "extra" member sits beside "pane" in the root node, so an
        // unknown key there does not count against the rule of one key per node.
        qsizetype guests;
    } cases[] = {
        {R"({"root": {"pane": {"_0": {)" + pane + "}}}, " + active + "}", false, 0},
        {R"({"root": {"pane": {"_0": {)" + pane + R"(, "selected": null}}}, "guests": null, )" + active + "}", false,
         0},
        {R"({"root": {"pane": {"_0": {)" + pane +
             R"(, "selected": "ABCDEF01-2345-6789-ABCD-EF0123456789"}}, "extra": 1}, )" +
             R"("guests": ["ABCDEF01-2345-6789-ABCD-EF0123456789", "abcdef01-2345-6789-abcd-ef0123456789"], "more": {}, )" +
             active + "}",
         true, 1},
    };
    for (const auto& c : cases) {
        const auto read = PaneLayout::decode(nlohmann::json::parse(c.text));
        ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message.toStdString();
        EXPECT_EQ(read->root.pane()->selected.has_value(), c.selected) << c.text;
        EXPECT_EQ(read->guests.size(), c.guests) << c.text;
    }
}

// A root holding both "pane" and "split" must fail on the number of keys, although the body given
// for the split is itself unusable, so the keys are counted before the contents are read. An empty
// child inside a split fails with the same message as an empty root.
TEST(PaneLayout, DecodingRefusesMalformedText) {
    const std::string paneBody = R"({"_0": {"id": "00000065-0000-0000-0000-000000000000", "tabs": []}})";
    const std::string active = R"(, "activePane": "00000065-0000-0000-0000-000000000000"})";
    const auto withRoot = [&](const std::string& root) { return R"({"root": )" + root + active; };
    // Supplies the id and the closing braces; a case passes the other split members and can leave
    // one out or give it a wrong type.
    const auto splitOf = [&](const std::string& members) {
        return withRoot(R"({"split": {"_0": {"id": "00000066-0000-0000-0000-000000000000", )" + members + "}}}");
    };
    const std::string children = R"("children": [{"pane": )" + paneBody + "}]";
    const struct {
        std::string text;
        // A part of the expected error message, in most cases the name of the member that is
        // missing or wrong.
        std::string message;
    } cases[] = {
        {withRoot("{}"), "Invalid number of keys found, expected one."},
        {withRoot(R"({"pane": )" + paneBody + R"(, "split": )" + paneBody + "}"),
         "Invalid number of keys found, expected one."},
        {splitOf(R"("axis": "horizontal", "fractions": [1], "children": [{}])"),
         "Invalid number of keys found, expected one."},
        {R"({"activePane": "00000065-0000-0000-0000-000000000000"})", "root"},
        {R"({"root": {"pane": )" + paneBody + R"(}, "activePane": "65"})", "activePane"},
        {withRoot(R"({"pane": {"_0": {"id": "not a uuid", "tabs": []}}})"), "id"},
        {withRoot(R"({"pane": {"_0": {"id": "00000065-0000-0000-0000-000000000000"}}})"), "tabs"},
        {withRoot(R"({"pane": {"id": "00000065-0000-0000-0000-000000000000", "tabs": []}})"), "_0"},
        {splitOf(R"("axis": "diagonal", "fractions": [1], )" + children), "axis"},
        {splitOf(R"("axis": "vertical", "fractions": ["1"], )" + children), "fractions"},
        {splitOf(R"("axis": "vertical", "fractions": [1])"), "children"},
        {R"(["root"])", "object"},
    };
    for (const auto& c : cases) {
        const auto read = PaneLayout::decode(nlohmann::json::parse(c.text));
        // Ends the test here if decoding succeeded, because there would be no error to read below.
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_NE(read.error().message.toStdString().find(c.message), std::string::npos)
            << c.text << ": " << read.error().message.toStdString();
    }
}

TEST(PaneLayout, DecodingStopsAtSixtyFourLevelsOfNodes) {
    // `levels` counts nodes from the root down to the pane, so `nested(1)` is a lone pane and
    // `nested(3)` a split in a split around a pane. These splits have one child and repeat their
    // parent's axis, yet they decode: reading checks the form of the text, and the layout rules
    // are left to `normalize`.
    const auto nested = [](int levels) {
        std::string text = R"({"pane": {"_0": {"id": "00000065-0000-0000-0000-000000000000", "tabs": []}}})";
        // Starts at 1 because the pane is already the first level.
        for (int level = 1; level < levels; ++level)
            text =
                R"({"split": {"_0": {"id": "00000066-0000-0000-0000-000000000000", "axis": "vertical", "fractions": [1], "children": [)" +
                text + "]}}}";
        return nlohmann::json::parse(R"({"root": )" + text +
                                     R"(, "activePane": "00000065-0000-0000-0000-000000000000"})");
    };
    // The limit itself is still accepted and one level more is refused. 5000 levels must come back
    // as an ordinary error too, however far past the limit they go.
    EXPECT_TRUE(PaneLayout::decode(nested(PaneLayout::maximumDepth)).has_value());
    EXPECT_FALSE(PaneLayout::decode(nested(PaneLayout::maximumDepth + 1)).has_value());
    EXPECT_FALSE(PaneLayout::decode(nested(5000)).has_value());
}

TEST(PaneLayout, EditsFollowTheirRules) {
    const struct {
        const char* name;
        PaneLayout start;
        // An index for `move` counts positions while the tab is still in its old place. Moving 1
        // to index 2 in (1 2 3) means "before 3" and gives (2 1 3); counted after taking the tab
        // out, it would give (2 3 1). Indexes past the end are clamped, so 7 appends.
        std::function<void(PaneLayout&)> edit;
        // Splitting a pane halves its share: pane 2 of three holds 0.5, so it and the new pane get
        // 0.25 each. Splitting the workspace along the root's axis gives each of two panes 0.5 *
        // 2/3 = 0.3333 and the new one 1/3; across the axis, the old root becomes one half of a
        // new split. A pane that loses its last tab goes, and its split collapses if one child is
        // left.
        QString shape;
        // Edits that place or select a tab make its pane active, and edits that do nothing leave
        // the active pane alone. Stepping wraps round at both ends, but from a stale active pane
        // it does not move, so "none" stays.
        QString active;
        // Opening, moving or splitting with a tab that no pane holds makes it a guest, and
        // returning or removing it takes it off the list. An empty workspace accepts no guest by
        // `open` or by a split.
        QString guests;
    } cases[] = {
        {"select a tab of another pane", twoPanes(), [](PaneLayout& l) { l.select(id(3)); }, "H{0.5:(1* 2),0.5:(3*)}",
         "(3*)", ""},
        {"select a tab in the same pane", twoPanes(), [](PaneLayout& l) { l.select(id(2)); }, "H{0.5:(1 2*),0.5:(3*)}",
         "(1 2*)", ""},
        {"select a tab no pane holds", twoPanes(), [](PaneLayout& l) { l.select(id(9)); }, "H{0.5:(1* 2),0.5:(3*)}",
         "(1* 2)", ""},
        {"activate a pane", twoPanes(), [](PaneLayout& l) { l.activatePane(id(102)); }, "H{0.5:(1* 2),0.5:(3*)}",
         "(3*)", ""},
        {"activate an unknown pane", twoPanes(), [](PaneLayout& l) { l.activatePane(id(9)); }, "H{0.5:(1* 2),0.5:(3*)}",
         "(1* 2)", ""},
        {"open a held tab", twoPanes(), [](PaneLayout& l) { l.open(id(3)); }, "H{0.5:(1* 2),0.5:(3*)}", "(3*)", ""},
        {"open a tab from elsewhere", twoPanes(), [](PaneLayout& l) { l.open(id(9)); }, "H{0.5:(1 2 9*),0.5:(3*)}",
         "(1 2 9*)", "9"},
        {"open while the active pane is empty", layout(pane(1, {}), 1), [](PaneLayout& l) { l.open(id(9)); }, "()",
         "()", ""},
        {"move forward in a pane", layout(pane(1, {1, 2, 3}, 2), 1), [](PaneLayout& l) { l.move(id(1), id(101), 2); },
         "(2 1* 3)", "(2 1* 3)", ""},
        {"move back in a pane", layout(pane(1, {1, 2, 3}, 2), 1), [](PaneLayout& l) { l.move(id(3), id(101), 0); },
         "(3* 1 2)", "(3* 1 2)", ""},
        {"move to the end of a pane", layout(pane(1, {1, 2, 3}, 2), 1),
         [](PaneLayout& l) { l.move(id(1), id(101), PaneLayout::end); }, "(2 3 1*)", "(2 3 1*)", ""},
        {"move the last tab out of a pane", twoPanes(), [](PaneLayout& l) { l.move(id(3), id(101), PaneLayout::end); },
         "(1 2 3*)", "(1 2 3*)", ""},
        {"move into another pane at an index", twoPanes(), [](PaneLayout& l) { l.move(id(1), id(102), 0); },
         "H{0.5:(2*),0.5:(1* 3)}", "(1* 3)", ""},
        {"move a tab from elsewhere", twoPanes(), [](PaneLayout& l) { l.move(id(9), id(102), 0); },
         "H{0.5:(1* 2),0.5:(9* 3)}", "(9* 3)", "9"},
        {"move past the end clamps", twoPanes(), [](PaneLayout& l) { l.move(id(9), id(102), 7); },
         "H{0.5:(1* 2),0.5:(3 9*)}", "(3 9*)", "9"},
        {"move to an unknown pane", twoPanes(), [](PaneLayout& l) { l.move(id(1), id(9), 0); },
         "H{0.5:(1* 2),0.5:(3*)}", "(1* 2)", ""},
        {"split beside a middle pane", threePanes(), [](PaneLayout& l) { l.split(id(9), id(102), Edge::trailing); },
         "H{0.25:(1*),0.25:(2*),0.25:(9*),0.25:(3*)}", "(9*)", "9"},
        {"split the other way inside a split", twoPanes(), [](PaneLayout& l) { l.split(id(2), id(102), Edge::bottom); },
         "H{0.5:(1*),0.5:V{0.5:(3*),0.5:(2*)}}", "(2*)", ""},
        {"split a pane's only tab off itself", twoPanes(),
         [](PaneLayout& l) { l.split(id(3), id(102), Edge::trailing); }, "H{0.5:(1* 2),0.5:(3*)}", "(1* 2)", ""},
        {"split a tab off its own pane", twoPanes(), [](PaneLayout& l) { l.split(id(2), id(101), Edge::leading); },
         "H{0.25:(2*),0.25:(1*),0.5:(3*)}", "(2*)", ""},
        {"split a lone pane", layout(pane(1, {1, 2}, 2), 1), [](PaneLayout& l) { l.split(id(2), id(101), Edge::top); },
         "V{0.5:(2*),0.5:(1*)}", "(2*)", ""},
        {"split beside an unknown pane", twoPanes(), [](PaneLayout& l) { l.split(id(1), id(9), Edge::top); },
         "H{0.5:(1* 2),0.5:(3*)}", "(1* 2)", ""},
        {"split beside an empty pane", layout(pane(1, {}), 1),
         [](PaneLayout& l) { l.split(id(9), id(101), Edge::top); }, "()", "()", ""},
        {"split the workspace along its axis", twoPanes(),
         [](PaneLayout& l) { l.splitWorkspace(id(2), Edge::trailing); }, "H{0.3333:(1*),0.3333:(3*),0.3333:(2*)}",
         "(2*)", ""},
        {"split the workspace across its axis", twoPanes(), [](PaneLayout& l) { l.splitWorkspace(id(2), Edge::top); },
         "V{0.5:(2*),0.5:H{0.5:(1*),0.5:(3*)}}", "(2*)", ""},
        {"split the workspace with a tab from elsewhere", twoPanes(),
         [](PaneLayout& l) { l.splitWorkspace(id(9), Edge::leading); }, "H{0.3333:(9*),0.3333:(1* 2),0.3333:(3*)}",
         "(9*)", "9"},
        {"split the workspace off its only tab", layout(pane(1, {1}, 1), 1),
         [](PaneLayout& l) { l.splitWorkspace(id(1), Edge::trailing); }, "(1*)", "(1*)", ""},
        {"split an empty workspace", layout(pane(1, {}), 1),
         [](PaneLayout& l) { l.splitWorkspace(id(9), Edge::bottom); }, "()", "()", ""},
        {"return a guest", layout(split(H, {pane(1, {1}, 1), pane(2, {9}, 9)}, {0.5, 0.5}), 2, {9}),
         [](PaneLayout& l) { l.returnTab(id(9)); }, "(1*)", "(1*)", ""},
        {"return an own tab", twoPanes(), [](PaneLayout& l) { l.returnTab(id(3)); }, "H{0.5:(1* 2),0.5:(3*)}", "(1* 2)",
         ""},
        {"remove an own tab", twoPanes(), [](PaneLayout& l) { l.remove(id(1)); }, "H{0.5:(2*),0.5:(3*)}", "(2*)", ""},
        {"remove a guest", layout(pane(1, {1, 9}, 9), 1, {9}), [](PaneLayout& l) { l.remove(id(9)); }, "(1*)", "(1*)",
         ""},
        {"remove the last tab", layout(pane(1, {1}, 1), 1), [](PaneLayout& l) { l.remove(id(1)); }, "()", "()", ""},
        {"step back from the first pane", threePanes(1), [](PaneLayout& l) { l.selectAdjacentPane(-1); },
         "H{0.25:(1*),0.5:(2*),0.25:(3*)}", "(3*)", ""},
        {"step on from the last pane", threePanes(3), [](PaneLayout& l) { l.selectAdjacentPane(1); },
         "H{0.25:(1*),0.5:(2*),0.25:(3*)}", "(1*)", ""},
        {"step with one pane", layout(pane(1, {1}, 1), 1), [](PaneLayout& l) { l.selectAdjacentPane(1); }, "(1*)",
         "(1*)", ""},
        {"step from a stale active pane", layout(split(H, {pane(1, {1}, 1), pane(2, {2}, 2)}, {0.5, 0.5}), 7),
         [](PaneLayout& l) { l.selectAdjacentPane(1); }, "H{0.5:(1*),0.5:(2*)}", "none", ""},
    };
    for (const auto& c : cases) {
        // The table is const, so the edit works on a copy.
        PaneLayout edited = c.start;
        c.edit(edited);
        EXPECT_EQ(shape(edited.root), c.shape) << c.name;
        EXPECT_EQ(activeShape(edited), c.active) << c.name;
        EXPECT_EQ(guestNames(edited), c.guests) << c.name;
    }
}

// Besides unknown ids, this covers splitting off a pane's only tab, which would just rebuild the
// same pane, and returning a tab that is not a guest.
TEST(PaneLayout, EditsThatDoNothingLeaveTheLayoutEqual) {
    const std::function<void(PaneLayout&)> edits[] = {
        [](PaneLayout& l) { l.select(id(9)); },
        [](PaneLayout& l) { l.activatePane(id(9)); },
        [](PaneLayout& l) { l.move(id(1), id(9), 0); },
        [](PaneLayout& l) { l.split(id(3), id(102), Edge::bottom); },
        [](PaneLayout& l) { l.split(id(1), id(9), Edge::bottom); },
        [](PaneLayout& l) { l.returnTab(id(1)); },
    };
    for (const auto& edit : edits) {
        PaneLayout edited = twoPanes();
        // A copy, not a second `twoPanes()`, because that would draw another random id for the
        // split.
        const PaneLayout before = edited;
        edit(edited);
        EXPECT_EQ(edited, before);
    }
}

// Along the root's axis the new pane gets an equal part, 1 / (children + 1): 1/3 beside two panes,
// 1/4 beside three. Across the axis, or beside a lone pane, it gets half.
TEST(PaneLayout, WorkspaceSplitFractionIsTheNewPanesShare) {
    EXPECT_DOUBLE_EQ(twoPanes().workspaceSplitFraction(Edge::trailing), 1.0 / 3);
    EXPECT_DOUBLE_EQ(twoPanes().workspaceSplitFraction(Edge::bottom), 0.5);
    EXPECT_DOUBLE_EQ(threePanes().workspaceSplitFraction(Edge::leading), 0.25);
    EXPECT_DOUBLE_EQ(layout(pane(1, {1}), 1).workspaceSplitFraction(Edge::leading), 0.5);
}

// The selection moves to the tab after the removed one, or to the one before if it was last: (1 2*
// 3) without 2 selects 3, and (1 2 3*) without 3 selects 2. Removing an unselected or unknown tab
// leaves the selection as it was.
TEST(PaneLayout, RemovingATabHandsItsSelectionOn) {
    const struct {
        uint removed;
        uint selected;
        QString shape;
    } cases[] = {
        {3, 3, "(1 2*)"},
        {2, 2, "(1 3*)"},
        {1, 2, "(2* 3)"},
        {9, 2, "(1 2* 3)"},
    };
    for (const auto& c : cases) {
        PaneLayout::Pane three{id(101), ids({1, 2, 3}), id(c.selected)};
        three.removeTab(id(c.removed));
        EXPECT_EQ(shape(three), c.shape) << c.removed;
    }
    // With no neighbour left the selection must be cleared, or the shape would read "(!1)".
    PaneLayout::Pane only{id(101), ids({1}), id(1)};
    only.removeTab(id(1));
    EXPECT_EQ(shape(only), "()");
}

// The repairs depend on each other. Once pane 2 is dropped as empty, its V split has one child, an
// H split; that takes the V split's place, lands inside another H and has to be flattened in turn,
// so 0.5 * 0.5 gives each of its panes 0.25.
TEST(PaneLayout, NormalizeRestoresTheInvariants) {
    const struct {
        const char* name;
        PaneLayout start;
        // Surplus entries go before the shares are scaled: {1, 1, 2} for two children becomes {1,
        // 1} and then 0.5 each, where scaling first would divide by 4. A child without a fraction
        // is dropped together with its tabs.
        QString shape;
        QString active;
    } cases[] = {
        {"a same-axis child split is flattened",
         layout(split(H, {split(H, {pane(1, {1}, 1), pane(2, {2}, 2)}, {0.5, 0.5}), pane(3, {3}, 3)}, {0.5, 0.5}), 1),
         "H{0.25:(1*),0.25:(2*),0.5:(3*)}", "(1*)"},
        {"fractions adding up to 0 become equal shares",
         layout(split(V, {pane(1, {1}, 1), pane(2, {2}, 2)}, {0, 0}), 1), "V{0.5:(1*),0.5:(2*)}", "(1*)"},
        {"a child without a fraction is dropped",
         layout(split(H, {pane(1, {1}, 1), pane(2, {2}, 2), pane(3, {3}, 3)}, {0.5, 0.5}), 1), "H{0.5:(1*),0.5:(2*)}",
         "(1*)"},
        {"a fraction without a child is dropped", layout(split(H, {pane(1, {1}, 1), pane(2, {2}, 2)}, {1, 1, 2}), 1),
         "H{0.5:(1*),0.5:(2*)}", "(1*)"},
        {"an empty pane goes and its split collapses",
         layout(split(H, {pane(1, {}), split(V, {pane(2, {2}, 2), pane(3, {3})}, {0.5, 0.5})}, {0.5, 0.5}), 3),
         "V{0.5:(2*),0.5:(3*)}", "(3*)"},
        {"a collapsed split joins its parent's axis",
         layout(split(H,
                      {pane(1, {1}, 1),
                       split(V, {pane(2, {}), split(H, {pane(3, {3}), pane(4, {4})}, {0.5, 0.5})}, {0.5, 0.5})},
                      {0.5, 0.5}),
                1),
         "H{0.5:(1*),0.25:(3*),0.25:(4*)}", "(1*)"},
        {"selections are repaired", layout(pane(1, {1, 2}, 9), 1), "(1 2*)", "(1 2*)"},
        {"a stale active pane becomes the first", layout(split(H, {pane(1, {1}), pane(2, {2})}, {0.5, 0.5}), 7),
         "H{0.5:(1*),0.5:(2*)}", "(1*)"},
    };
    for (const auto& c : cases) {
        PaneLayout normal = c.start;
        normal.normalize();
        EXPECT_EQ(shape(normal.root), c.shape) << c.name;
        EXPECT_EQ(activeShape(normal), c.active) << c.name;
    }
    PaneLayout empty = twoPanes();
    // The second pane is made active so that keeping the active pane can be told apart from
    // keeping the first one.
    empty.activePane = id(102);
    // Clears the tabs but leaves the selections behind, so `normalize` has to clear those as well.
    empty.root.updatePanes([](PaneLayout::Pane& each) { each.tabs.clear(); });
    empty.normalize();
    EXPECT_EQ(shape(empty.root), "()");
    // When all panes are empty, the active one stays as the root and keeps its id.
    EXPECT_EQ(empty.root.pane()->id, id(102));
    EXPECT_EQ(empty.activePane, id(102));
}

TEST(PaneLayout, ReconcilingBringsTheSavedLayoutUpToDate) {
    const struct {
        const char* name;
        // Without a saved layout, all tabs go into one new pane.
        std::optional<PaneLayout> saved;
        // The layout's own tabs that exist now. Saved tabs missing here go unless they are allowed
        // guests. Those not yet placed join the active pane in this order without taking its
        // selection: with 5 1 2 3 4 and an active pane (3*), the result is (3* 5 4). If this list
        // is empty, guests go as well.
        QList<QUuid> tabs;
        // A saved tab stays as a guest only if it is listed here and was already marked as a guest
        // in the saved layout. A guest that also appears in `tabs` keeps its place but loses the
        // mark.
        std::initializer_list<uint> allowedGuests;
        std::optional<uint> selected;
        QString shape;
        // If the active pane disappears, the pane before it takes over, or the one after it if it
        // was the first. In the latter case the shares 0.5 and 0.25 are divided by 0.75, giving
        // 0.6667 and 0.3333.
        QString active;
        QString guests;
    } cases[] = {
        {"no saved layout", std::nullopt, ids({1, 2, 3}), {}, 3, "(1 2 3*)", "(1 2 3*)", ""},
        {"no saved layout and no tabs", std::nullopt, {}, {}, std::nullopt, "()", "()", ""},
        {"the active pane's tabs have gone: the earlier pane",
         layout(split(H, {pane(1, {1, 2}, 1), pane(2, {3}, 3)}, {0.5, 0.5}), 2),
         ids({1, 2}),
         {},
         {},
         "(1* 2)",
         "(1* 2)",
         ""},
        {"the active pane's tabs have gone: the later pane",
         threePanes(1),
         ids({2, 3}),
         {},
         {},
         "H{0.6667:(2*),0.3333:(3*)}",
         "(2*)",
         ""},
        {"a tab in two panes stays in the first",
         layout(split(V, {pane(1, {1, 2}, 2), pane(2, {2, 3}, 2)}, {0.5, 0.5}), 2),
         ids({1, 2, 3}),
         {},
         {},
         "V{0.5:(1 2*),0.5:(3*)}",
         "(3*)",
         ""},
        {"a tab twice in a pane stays at its first place",
         layout(pane(1, {1, 2, 1}, 1), 1),
         ids({1, 2}),
         {},
         {},
         "(1* 2)",
         "(1* 2)",
         ""},
        {"a closed selection goes to the next tab",
         layout(pane(1, {1, 2, 3}, 2), 1),
         ids({1, 3}),
         {},
         {},
         "(1 3*)",
         "(1 3*)",
         ""},
        {"a closed last selection goes to the one before",
         layout(pane(1, {1, 2, 3}, 3), 1),
         ids({1, 2}),
         {},
         {},
         "(1 2*)",
         "(1 2*)",
         ""},
        {"new tabs join the active pane in order",
         layout(split(H, {pane(1, {1, 2}, 1), pane(2, {3}, 3)}, {0.5, 0.5}), 2),
         ids({5, 1, 2, 3, 4}),
         {},
         {},
         "H{0.5:(1* 2),0.5:(3* 5 4)}",
         "(3* 5 4)",
         ""},
        {"a guest that became an own tab stays",
         layout(split(H, {pane(1, {1}, 1), pane(2, {9, 3}, 9)}, {0.5, 0.5}), 1, {9}),
         ids({1, 3, 9}),
         {9},
         {},
         "H{0.5:(1*),0.5:(9* 3)}",
         "(1*)",
         ""},
        {"a guest that still exists elsewhere stays",
         layout(split(H, {pane(1, {1}, 1), pane(2, {9, 3}, 9)}, {0.5, 0.5}), 1, {9}),
         ids({1, 3}),
         {9, 8},
         {},
         "H{0.5:(1*),0.5:(9* 3)}",
         "(1*)",
         "9"},
        {"a guest that no longer exists goes",
         layout(split(H, {pane(1, {1}, 1), pane(2, {9, 3}, 9)}, {0.5, 0.5}), 1, {9}),
         ids({1, 3}),
         {8},
         {},
         "H{0.5:(1*),0.5:(3*)}",
         "(1*)",
         ""},
        {"a tab allowed as a guest but never one goes",
         layout(pane(1, {1, 8}, 8), 1),
         ids({1}),
         {8},
         {},
         "(1*)",
         "(1*)",
         ""},
        {"no tabs at all",
         layout(split(H, {pane(1, {1}, 1), pane(2, {9}, 9)}, {0.5, 0.5}), 2, {9}),
         {},
         {9},
         {},
         "()",
         "()",
         ""},
        {"a stale active pane: new tabs go to the first",
         layout(twoPanes().root, 7),
         ids({1, 2, 3, 4}),
         {},
         {},
         "H{0.5:(1* 2 4),0.5:(3*)}",
         "(1* 2 4)",
         ""},
        {"mismatched fraction counts",
         layout(split(H, {pane(1, {1}, 1), pane(2, {2}, 2)}, {0.5}), 1),
         ids({1}),
         {},
         {},
         "(1*)",
         "(1*)",
         ""},
        {"an empty active pane receives the new tabs",
         layout(pane(1, {}), 1),
         ids({1, 2}),
         {},
         {},
         "(1 2*)",
         "(1 2*)",
         ""},
    };
    for (const auto& c : cases) {
        QSet<QUuid> allowed;
        for (uint guest : c.allowedGuests) allowed.insert(id(guest));
        const PaneLayout result = PaneLayout::reconciled(c.saved, c.tabs, allowed,
                                                         c.selected ? std::optional(id(*c.selected)) : std::nullopt);
        EXPECT_EQ(shape(result.root), c.shape) << c.name;
        EXPECT_EQ(activeShape(result), c.active) << c.name;
        EXPECT_EQ(guestNames(result), c.guests) << c.name;
        // The shape cannot show everything, such as fractions that miss 1 slightly, so each result
        // is also checked against the rules.
        EXPECT_EQ(brokenInvariant(result, QSet<QUuid>(c.tabs.begin(), c.tabs.end())), "") << c.name;
    }
    const PaneLayout emptied =
        PaneLayout::reconciled(layout(split(H, {pane(1, {1}), pane(2, {2})}, {0.5, 0.5}), 2), {}, {}, std::nullopt);
    // With no tabs left, the pane that was active survives under its old id, not the first pane.
    EXPECT_EQ(emptied.root.pane()->id, id(102));
}

// Random edits on a reconciled layout, with tabs of its own and from elsewhere; every step
// keeps the invariants and survives the stored form.
TEST(PaneLayout, RandomEditsKeepTheInvariants) {
    // The fixed seed makes a failing run and step come up again on the same standard library; how
    // the distributions turn the engine's numbers into values may differ between libraries.
    std::mt19937 random(2026);
    // Gives 0 to count - 1; `count` must be at least 1, or the distribution's range would be
    // invalid.
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const Edge edges[] = {Edge::leading, Edge::trailing, Edge::top, Edge::bottom};
    for (int run = 0; run < 200; ++run) {
        // Own tabs 1 to 6, foreign tabs 20 to 22 and the later additions from 30 up do not
        // overlap, so a tab's number tells where it came from.
        QList<QUuid> own = ids({1, 2, 3, 4, 5, 6});
        const QList<QUuid> foreign = ids({20, 21, 22});
        PaneLayout layout = PaneLayout::reconciled(std::nullopt, own, {}, std::nullopt);
        for (int step = 0; step < 40; ++step) {
            const QList<QUuid> tabs = own + foreign;
            const QUuid tab = tabs.isEmpty() ? id(20) : tabs[pick(int(tabs.size()))];
            const QList<PaneLayout::Pane> panes = layout.panes();
            // About one time in eight the target is an id no pane has, so that edits with unknown
            // panes are tried too.
            const QUuid target = pick(8) == 0 ? id(999) : panes[pick(int(panes.size()))].id;
            const Edge edge = edges[pick(4)];
            std::string action;
            switch (pick(11)) {
            case 0:
                layout.select(tab);
                action = "select";
                break;
            case 1:
                layout.activatePane(target);
                action = "activatePane";
                break;
            case 2:
                layout.open(tab);
                action = "open";
                break;
            case 3:
                // One time in four it moves to the end; otherwise the index runs from -1 to 3,
                // which includes a negative one and some past the end of short panes.
                layout.move(tab, target, pick(4) == 0 ? PaneLayout::end : pick(5) - 1);
                action = "move";
                break;
            case 4:
                layout.split(tab, target, edge);
                action = "split";
                break;
            case 5:
                layout.splitWorkspace(tab, edge);
                action = "splitWorkspace";
                break;
            case 6:
                layout.returnTab(tab);
                action = "returnTab";
                break;
            case 7:
                layout.selectAdjacentPane(pick(2) ? 1 : -1);
                action = "selectAdjacentPane";
                break;
            case 8:
                // `own` stands for the tabs that exist. Without this, the next reconcile would
                // bring the closed tab back.
                if (own.contains(tab)) own.removeAll(tab);
                layout.remove(tab);
                action = "remove";
                break;
            case 9:
                // `step` grows within a run, so the new id, 30 to 69, has not been used before in
                // it.
                own.append(id(uint(30 + step)));
                // All foreign tabs are allowed, so guests already placed survive while the new own
                // tab joins the active pane.
                layout = PaneLayout::reconciled(layout, own, {foreign.begin(), foreign.end()}, std::nullopt);
                action = "reconcile";
                break;
            default:
                layout.root.updateSplits([&](PaneLayout::Split& each) {
                    // Keeps the first share between 0.1 and 0.9, and the second is the rest, so
                    // the two still add up to 1. Splits with more children keep their shares.
                    const double first = 0.1 + 0.8 * std::uniform_real_distribution<double>()(random);
                    if (each.fractions.size() == 2) each.fractions = {first, 1 - first};
                });
                action = "drag a divider";
            }
            // Stops at the first broken step, as later ones would build on a bad layout; the
            // message names the run, step and action and prints the tree.
            ASSERT_EQ(brokenInvariant(layout, {own.begin(), own.end()}), "")
                << "run " << run << " step " << step << " after " << action << ": " << shape(layout.root).toStdString();
            const auto read = PaneLayout::decode(nlohmann::json::parse(nlohmann::json(layout).dump()));
            ASSERT_TRUE(read.has_value());
            ASSERT_EQ(*read, layout);
        }
    }
}
