/*
 * Tests the log's table in three layers: which columns fit a width, how the table and its model
 * take new lists of commits, and what a subject cell paints. The table tests feed made-up commits
 * and their graph rows through setValues, then watch model signals, the selection and the
 * fixture's recorded callbacks. The cell tests paint into an image and probe single pixels, or
 * paint onto a device that counts shapes where the cost matters more than the picture. Many
 * numbers depend on rows 22 high and on lanes 7 to 11 wide.
 */
#include "Files/GitLog/CommitSubjectCell.h"
#include "Files/GitLog/GitLogColumns.h"
#include "Files/GitLog/GitLogTable.h"

#include <QHeaderView>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes a straight history, newest first: the hash is the index in 40 hex digits and the parent is
// the next index, so commit 0 names commit 1. The last commit has no parent. Lists of different
// lengths share their hashes from the top, so linear(200) extends linear(100) as a loaded page
// would, except that commit 99 now has a parent.
std::vector<GitCommit> linear(int count) {
    std::vector<GitCommit> commits;
    for (int index = 0; index < count; ++index) {
        GitCommit commit;
        commit.hash = QStringLiteral("%1").arg(index, 40, 16, QChar(u'0'));
        if (index + 1 < count) commit.parents = {QStringLiteral("%1").arg(index + 1, 40, 16, QChar(u'0'))};
        commit.author = "Ann";
        commit.subject = QStringLiteral("Commit %1").arg(index);
        commits.push_back(commit);
    }
    return commits;
}

GitCommit commitOf(const QString& hash, const QStringList& parents, const QStringList& refs = {}) {
    GitCommit commit;
    commit.hash = hash;
    commit.parents = parents;
    commit.refs = refs;
    return commit;
}

// Records what the table reports through its callbacks. These capture this, so a fixture must stay
// where it was made, and the recording members come before the table so that they exist before it
// and outlive it.
struct TableFixture {
    int loadMore = 0;
    QStringList selected;
    std::vector<std::pair<QString, std::size_t>> menus;  // clicked, targets
    GitLogTable table{{.loadMore = [this] { ++loadMore; },
                       .open = [](const GitCommit&) {},
                       .menu =
                           [this](const GitCommit& clicked, const std::vector<GitCommit>& targets) {
                               menus.push_back({clicked.hash, targets.size()});
                               // The menu is left empty: the tests look at which commit and how
                               // many targets were asked for.
                               return std::vector<GitLogMenuEntry>{};
                           },
                       .select = [this](const QStringList& hashes) { selected = hashes; }}};

    void show(const std::vector<GitCommit>& commits, int width = 700, int height = 400) {
        table.setValues(commits, CommitGraph::rows(commits), {}, {});
        table.resize(width, height);
        table.show();
        // Lets the pending show, resize and layout events run, so that a test starts from a
        // settled table.
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(GitLogColumns, NarrowColumnsLeaveHashFirstAsThePaneNarrows) {
    using namespace GitLogColumns;
    struct Case {
        double width;
        QList<Column> shown;
    };
    // The thresholds follow from a subject that wants 220: 330 leaves 110 for the author, 455 adds
    // 125 for the date and 521 adds 66 for the hash. One point less drops the last column of the
    // set.
    const Case cases[] = {
        {521, {author, date, hash}},
        {520, {author, date}},
        {455, {author, date}},
        {454, {author}},
        {330, {author}},
        {329, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(layout(c.width, initialWidths()).shown, c.shown) << c.width;
    EXPECT_EQ(layout(521, initialWidths()).subjectWidth, 220);
    // With no other column left the subject takes the whole width, down to its floor of 120.
    EXPECT_EQ(layout(200, initialWidths()).subjectWidth, 200);
    EXPECT_EQ(layout(100, initialWidths()).subjectWidth, 120) << "never below its minimum";
    QHash<Column, double> widened = initialWidths();
    widened[author] = 150;
    // An author 40 wider than its initial 110 moves the hash's threshold by the same 40, from 521
    // to 561.
    EXPECT_EQ(layout(561, widened).shown, (QList<Column>{author, date, hash}));
    EXPECT_EQ(layout(560, widened).shown, (QList<Column>{author, date}));
    // With no widths given the columns still have one to fall back on. The author fits at 300,
    // where its initial width would need 110 + 220 = 330.
    EXPECT_EQ(layout(300, {}).shown, (QList<Column>{author}));
}

TEST(GitLogTable, HidesColumnsByItsWidthAndKeepsWidthsTheUserSets) {
    TableFixture fixture;
    fixture.show(linear(5), 521 + 2);
    const int viewport = fixture.table.viewport()->width();
    // The columns are laid out by the viewport, which is narrower than the widget by its frame.
    // Adding that difference back makes the viewport exactly 521, the narrowest that shows the
    // hash, so that one point less hides it.
    fixture.table.resize(fixture.table.width() - viewport + 521, 300);
    EXPECT_FALSE(fixture.table.isColumnHidden(GitLogColumns::hash));
    fixture.table.resize(fixture.table.width() - 1, 300);
    EXPECT_TRUE(fixture.table.isColumnHidden(GitLogColumns::hash));
    EXPECT_FALSE(fixture.table.isColumnHidden(GitLogColumns::date));
    // The subject takes up whatever width is left, so a width set on it is not kept as a
    // preference, unlike the author's below.
    fixture.table.horizontalHeader()->resizeSection(GitLogColumns::subject, 400);
    EXPECT_FALSE(fixture.table.preferredWidths().contains(GitLogColumns::subject));
    // Qt merely stores a size given to a hidden section and sends no sectionResized, so the author
    // must be visible before it is resized.
    fixture.table.setColumnHidden(GitLogColumns::author, false);
    fixture.table.horizontalHeader()->resizeSection(GitLogColumns::author, 150);
    EXPECT_EQ(fixture.table.preferredWidths().value(GitLogColumns::author), 150);
}

TEST(GitLogTable, AsksForMoreWithinThirtyRowsOfTheEnd) {
    TableFixture fixture;
    fixture.show(linear(100), 600, 22 * 10 + 30);
    // Scroll positions are in pixels. With row 40 at the top and about ten rows in view, some 49
    // of the 100 remain below, too many to ask. At row 62 about 28 remain, which is under thirty.
    fixture.table.verticalScrollBar()->setValue(22 * 40);
    EXPECT_EQ(fixture.loadMore, 0);
    fixture.table.verticalScrollBar()->setValue(22 * 62);
    // A lower bound, because one scroll may ask more than once.
    EXPECT_GE(fixture.loadMore, 1);
    TableFixture few;
    few.show(linear(40), 600, 22 * 10 + 30);
    few.table.verticalScrollBar()->setValue(22);
    EXPECT_GE(few.loadMore, 1) << "fewer than thirty rows below: every scroll asks";
}

TEST(GitLogTable, SelectionFollowsTheHashesAndIsWrittenBackInRowOrder) {
    TableFixture fixture;
    const std::vector<GitCommit> commits = linear(10);
    fixture.show(commits);
    // The hashes come out of row order and one matches no row. The unknown one is skipped, which
    // leaves two rows selected.
    fixture.table.setValues(commits, CommitGraph::rows(commits), {}, {commits[5].hash, "unknown", commits[2].hash});
    EXPECT_TRUE(fixture.selected.isEmpty()) << "the table's own selection is not written back";
    EXPECT_EQ(fixture.table.selectionModel()->selectedRows().size(), 2);
    fixture.table.selectionModel()->select(fixture.table.model()->index(7, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The user's own change is written back as the whole selection, sorted by row: 2, 5, 7,
    // although 5 was given before 2.
    EXPECT_EQ(fixture.selected, (QStringList{commits[2].hash, commits[5].hash, commits[7].hash}));

    // A right click outside the selection applies to that row alone and keeps the selection.
    ASSERT_TRUE(fixture.table.menuAt(8));
    EXPECT_EQ(fixture.menus.back(), (std::pair{commits[8].hash, std::size_t(1)}));
    ASSERT_TRUE(fixture.table.menuAt(5));
    // Row 5 is part of the selection, so the menu gets all three selected commits, while row 8
    // outside it got itself alone. menuAt() returns true even though the fixture's menu is empty;
    // it is false where there is no row.
    EXPECT_EQ(fixture.menus.back(), (std::pair{commits[5].hash, std::size_t(3)}));
    EXPECT_FALSE(fixture.table.menuAt(10)) << "below the last row";
    EXPECT_EQ(fixture.table.selectionModel()->selectedRows().size(), 3);

    fixture.table.setValues(commits, CommitGraph::rows(commits), {}, {});
    EXPECT_TRUE(fixture.table.selectionModel()->selectedRows().isEmpty());
}

TEST(GitLogTable, TheSameHashesAndLanesRedrawWithoutAReset) {
    TableFixture fixture;
    std::vector<GitCommit> commits = linear(10);
    fixture.show(commits);
    // Attached after the first fill, so that only later updates are counted.
    QSignalSpy resets(&fixture.table.rows(), &QAbstractItemModel::modelReset);
    commits[0].refs = {"tag: refs/tags/v1"};
    fixture.table.setValues(commits, CommitGraph::rows(commits), {commits[0].hash}, {});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(fixture.table.rows().isUnpushed(0));
    QSignalSpy inserted(&fixture.table.rows(), &QAbstractItemModel::rowsInserted);
    // Commit 9 ended the list of ten but has a parent in the list of eleven. Its edges therefore
    // change although its hash doesn't, and the model must update that row as well as insert row
    // 10.
    fixture.table.setValues(linear(11), CommitGraph::rows(linear(11)), {}, {});
    EXPECT_EQ(resets.count(), 0) << "more rows below the same ones are inserted";
    ASSERT_EQ(inserted.count(), 1);
    // The signal's arguments are the parent index, then the first and last new row; both are 10
    // for a single row.
    EXPECT_EQ(inserted[0][1].toInt(), 10);
    EXPECT_EQ(inserted[0][2].toInt(), 10);
    EXPECT_EQ(fixture.table.rows().graphRow(9)->edges, CommitGraph::rows(linear(11))[9].edges)
        << "the row above the new ones takes its line down";
    std::vector<GitCommit> other = linear(11);
    // The row count stays at eleven, so it is the changed hash that brings the reset.
    other[3].hash = "other";
    fixture.table.setValues(other, CommitGraph::rows(other), {}, {});
    EXPECT_EQ(resets.count(), 1) << "other hashes reset";
    fixture.table.setValues(linear(5), CommitGraph::rows(linear(5)), {}, {});
    EXPECT_EQ(resets.count(), 2) << "fewer rows reset";
}

TEST(GitLogTable, APageArrivingKeepsTheSelectionAndThePlace) {
    TableFixture fixture;
    const std::vector<GitCommit> page = linear(100);
    fixture.show(page);
    const QStringList selection{page[2].hash, page[4].hash};
    fixture.table.setValues(page, CommitGraph::rows(page), {}, selection);
    fixture.table.verticalScrollBar()->setValue(40 * 22);
    const int place = fixture.table.verticalScrollBar()->value();
    // At place 0 the later comparison would hold even if the table had jumped to the top.
    ASSERT_GT(place, 0);

    const std::vector<GitCommit> twoPages = linear(200);
    fixture.table.setValues(twoPages, CommitGraph::rows(twoPages), {}, selection);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.table.verticalScrollBar()->value(), place);
    QList<int> rows;
    // Qt promises no order for selectedRows(), so the rows are sorted before they are compared.
    for (const QModelIndex& index : fixture.table.selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{2, 4}));
    EXPECT_TRUE(fixture.selected.isEmpty()) << "nothing written back: the selection never moved";
    EXPECT_EQ(fixture.table.model()->rowCount(), 200);
}

// Rows of a list once shown never change while it keeps its id: a page costs its own rows.
TEST(GitLogTable, APageOfTheShownListInsertsItsRowsAndRedrawsNoneAbove) {
    TableFixture fixture;
    const std::vector<GitCommit> all = linear(300);
    const std::vector<GitCommit> first(all.begin(), all.begin() + 100), second(all.begin(), all.begin() + 200);
    CommitGraph::Layout layout;
    // The layout carries its open lanes from one append to the next, so a second page yields just
    // its own graph rows. Commit 99 already has its parent in this history of 300, so its line
    // leads down from the start and the first hundred rows needn't change when the next page
    // comes.
    std::vector<CommitGraphRow> graph = layout.append(first);
    fixture.show({});
    fixture.table.setValues(first, graph, {}, {first[2].hash}, 7);
    GitLogTableModel& model = fixture.table.rows();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const std::vector<CommitGraphRow> below = layout.append({all.begin() + 100, all.begin() + 200});
    graph.insert(graph.end(), below.begin(), below.end());
    // The last argument is the list's id. The same 7 tells the table that the rows it shows are
    // unchanged, so it handles only rows 100 to 199. The selection may name a commit that arrives
    // with this very page, such as row 150.
    fixture.table.setValues(second, graph, {}, {first[2].hash, second[150].hash}, 7);
    EXPECT_EQ(changed.count(), 0) << "the rows shown are left as they are";
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 100);
    EXPECT_EQ(inserted[0][2].toInt(), 199);
    EXPECT_EQ(model.rowOf(second[150].hash), 150);
    EXPECT_EQ(*model.graphRow(199), graph[199]);
    QList<int> rows;
    for (const QModelIndex& index : fixture.table.selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{2, 150}));

    // The unpushed commits can change while the id stays, so they are compared even when the rows
    // are not.
    fixture.table.setValues(second, graph, {second[0].hash}, {}, 7);
    EXPECT_EQ(changed.count(), 1) << "commits newly unpushed are redrawn";
    EXPECT_TRUE(model.isUnpushed(0));
    std::vector<GitCommit> other = second;
    other[3].subject = "Reworded";
    // The hashes are those already shown, so only a new id makes the table look at the commits
    // again and find the new subject.
    fixture.table.setValues(other, graph, {second[0].hash}, {}, 8);
    EXPECT_EQ(model.data(model.index(3, GitLogColumns::subject), Qt::DisplayRole).toString(), "Reworded")
        << "another list is compared row by row";
}

TEST(CommitSubjectCell, LaneWidthsDotsAndColours) {
    // The width is 150 shared among the lanes, kept between 7 and 11: 150 / 13 is 11.5 and gives
    // 11, 150 / 14 gives 10.7, 150 / 22 is 6.8 and gives 7. No lanes at all also gives 11.
    const std::pair<int, double> widths[] = {{0, 11}, {1, 11}, {13, 11}, {14, 150.0 / 14}, {22, 7}, {40, 7}};
    for (const auto& [lanes, width] : widths) EXPECT_DOUBLE_EQ(CommitSubjectCell::laneWidth(lanes), width) << lanes;
    // The radius is 0.36 of the lane width, at most 3.5: at 15 lanes 0.36 × 10 = 3.6 is cut to
    // 3.5, at 16 it is 0.36 × 9.375 = 3.375, and from 22 lanes on 0.36 × 7 = 2.52.
    const std::pair<int, double> radii[] = {{15, 3.5}, {16, 3.375}, {22, 2.52}, {30, 2.52}};
    for (const auto& [lanes, radius] : radii) EXPECT_NEAR(CommitSubjectCell::dotRadius(lanes), radius, 1e-9) << lanes;
    EXPECT_EQ(CommitSubjectCell::laneColor(9), CommitSubjectCell::laneColor(1));
    EXPECT_NE(CommitSubjectCell::laneColor(1), CommitSubjectCell::laneColor(0));
}

namespace {

// Paints one cell on white at a fixed height of 22, so that the row's middle is y = 11 and
// whatever isn't white was drawn by the cell.
QImage drawn(const CommitSubjectCell::Values& values, int width, bool emphasized = false) {
    QImage image(width, 22, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CommitSubjectCell::draw(painter, QRectF(0, 0, width, 22), values, emphasized,
                            {Qt::black, Qt::gray, Qt::white, Qt::white}, QFont());
    return image;
}

// Each channel may differ by up to 39, which absorbs the smoothing at the edges of lines and dots.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// The columns where any pixel is not white.
int inkedColumns(const QImage& image, int from) {
    int count = 0;
    for (int x = from; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != Qt::white) {
                // A column counts once however many of its pixels are inked, so the total measures
                // width and not area.
                ++count;
                break;
            }
    return count;
}

}  // namespace

TEST(CommitSubjectCell, DrawsFilledAndHollowDotsAndTheLinesOfItsRow) {
    const GitCommit plain = commitOf("a", {"b"});
    const GitCommit merge = commitOf("m", {"b", "c"});
    using Edge = CommitGraphRow::Edge;
    // The dot is in lane 0 with a line into it from the top and one out to the bottom, while lane
    // 1 passes straight through. Both commits are drawn with this same row, so the hollow dot can
    // come only from the merge's second parent.
    const CommitGraphRow row{0,
                             {Edge{Edge::Top{0}, Edge::Dot{}, 0}, Edge{Edge::Dot{}, Edge::Bottom{0}, 0},
                              Edge{Edge::Top{1}, Edge::Bottom{1}, 1}},
                             2};
    // Lane 0's dot sits at x = 6 + 11 × 0.5, lane 1's line at 6 + 11 × 1.5.
    const QImage filled = drawn({&plain, &row, 2, false}, 300);
    EXPECT_TRUE(near(filled.pixelColor(11, 11), CommitSubjectCell::laneColor(0)));
    EXPECT_TRUE(near(filled.pixelColor(22, 3), CommitSubjectCell::laneColor(1)));
    EXPECT_TRUE(near(filled.pixelColor(11, 1), CommitSubjectCell::laneColor(0))) << "the line from the top";
    const QImage hollow = drawn({&merge, &row, 2, false}, 300);
    EXPECT_EQ(hollow.pixelColor(11, 11), Qt::white) << "a merge's dot is hollow";
    // The centre is at 11.5 and the radius 3.5, so the ring's outer edge lies at 15 and pixel 14
    // falls just inside it.
    EXPECT_TRUE(near(hollow.pixelColor(14, 11), CommitSubjectCell::laneColor(0))) << "its ring";
    const QImage nothing = drawn({nullptr, &row, 2, false}, 300);
    EXPECT_EQ(inkedColumns(nothing, 0), 0) << "no commit, nothing drawn";
}

namespace {

// A surface that keeps no pixels and counts the shapes drawn on it.
class CountingEngine final : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating some of them, which would change the
    // number and kind of calls that are counted.
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter paints nothing on an engine whose begin() fails.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    // Lines, rectangles and ellipses have no override here; the base class passes them on as paths
    // or polygons, so they are counted too. Text and pixmaps are left out of the count. The reach
    // is taken from paths.
    void drawPath(const QPainterPath& path) override {
        ++shapes;
        reach = std::max(reach, path.boundingRect().right());
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++shapes; }
    Type type() const override { return User; }
    int shapes = 0;
    // The furthest right any shape went.
    double reach = 0;
};

class CountingDevice final : public QPaintDevice {
public:
    explicit CountingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const yet has to hand out an engine that can be changed.
    mutable CountingEngine engine;

protected:
    // QPainter and the font code ask the device for its size and resolution, and the base class
    // has no real answers for them.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // This metric is a fixed-point number, so the scale factor itself stands for a ratio of 1.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    QSize size_;
};

}  // namespace

// Below a merge of thousands of branches each row holds thousands of open lanes, and the
// column shows a few dozen of them: only those are stroked, and of the merge's curves out to
// each lane only the part the column shows.
TEST(CommitSubjectCell, StrokesOnlyTheLanesInItsClip) {
    using Edge = CommitGraphRow::Edge;
    constexpr int lanes = 10'000;
    // The third member is the row's lane count. With 10,000 lanes the lane width is at its floor
    // of 7, so 300 points show about 42 of them.
    CommitGraphRow passing{0, {Edge{Edge::Top{0}, Edge::Dot{}, 0}}, lanes};
    for (int lane = 1; lane < lanes; ++lane) passing.edges.push_back({Edge::Top{lane}, Edge::Bottom{lane}, lane});
    // And one lane far out curving back in to the dot.
    passing.edges.push_back({Edge::Top{lanes - 1}, Edge::Dot{}, lanes - 1});
    CommitGraphRow merge{0, {Edge{Edge::Top{0}, Edge::Dot{}, 0}}, lanes};
    for (int lane = 0; lane < lanes; ++lane) merge.edges.push_back({Edge::Dot{}, Edge::Bottom{lane}, lane});
    GitCommit commit = commitOf("a", {"b"});
    commit.subject = QStringLiteral("Subject");
    const auto drawnOn = [&](const CommitGraphRow& row) {
        // A paint device can't be copied, so it lives on the heap, where its counts can still be
        // read once the painter is gone.
        auto device = std::make_unique<CountingDevice>(QSize(300, 22));
        QPainter painter(device.get());
        CommitSubjectCell::draw(painter, QRectF(0, 0, 300, 22), {&commit, &row, lanes, false}, false,
                                {Qt::black, Qt::gray, Qt::white, Qt::white}, QFont());
        return device;
    };
    const auto lines = drawnOn(passing);
    // The lanes within 300 points at 7 a lane, the curve crossing them, and the dot.
    EXPECT_LE(lines->engine.shapes, 300 / 7 + 4);
    // The lower bound makes sure that the visible lanes are still drawn: 300 / 7 is 42 in whole
    // numbers, so 40 to 46 shapes are accepted.
    EXPECT_GE(lines->engine.shapes, 300 / 7 - 2);
    EXPECT_LE(lines->engine.reach, 300 + 2) << "the far curve stroked where it shows";
    const auto fan = drawnOn(merge);
    EXPECT_LE(fan->engine.reach, 300 + 2);
    // The fan's curves, nearly flat where the column shows them, land on a few hundred
    // different pixel paths: each is stroked once.
    EXPECT_LT(fan->engine.shapes, 1000);
}

// A curve cut to the part shown is that part of the whole curve: the same pixels, but for the
// edges' smoothing.
TEST(CommitSubjectCell, AFarCurveCutToTheColumnDrawsAsTheWholeCurve) {
    using Edge = CommitGraphRow::Edge;
    const GitCommit commit = commitOf("a", {"b"});
    const CommitGraphRow row{0, {Edge{Edge::Dot{}, Edge::Bottom{40}, 1}, Edge{Edge::Top{35}, Edge::Dot{}, 2}}, 41};
    // 41 lanes at 7 points: the curves reach x = 290, past a column of 120.
    const QImage wide = drawn({&commit, &row, 41, false}, 320);
    const QImage narrow = drawn({&commit, &row, 41, false}, 120);
    int unlike = 0, inked = 0;
    // Stops ten columns short of the narrow image's edge, where the curves are cut off.
    for (int x = 0; x < 110; ++x)
        for (int y = 0; y < 22; ++y) {
            unlike += !near(narrow.pixelColor(x, y), wide.pixelColor(x, y));
            inked += wide.pixelColor(x, y) != Qt::white;
        }
    EXPECT_EQ(unlike, 0);
    // Two blank images would also agree, so this makes sure that there was something to compare.
    EXPECT_GT(inked, 100) << "the curves pass there";
}

TEST(CommitSubjectCell, SubjectsStartAtOneXWhateverTheirRowsGraphWidth) {
    using Edge = CommitGraphRow::Edge;
    // The first column with the subject's black ink right of the graph's lanes.
    const auto subjectStart = [](const QImage& image) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (near(image.pixelColor(x, y), Qt::black)) return x;
        // With no subject drawn this gives -1, which the check against the graph's width then
        // rejects.
        return -1;
    };
    GitCommit commit = commitOf("a", {"b"});
    commit.subject = QStringLiteral("Subject");
    const CommitGraphRow narrow{0, {Edge{Edge::Top{0}, Edge::Dot{}, 0}}, 1};
    const CommitGraphRow wide{0, {Edge{Edge::Top{0}, Edge::Dot{}, 0}, Edge{Edge::Top{2}, Edge::Bottom{2}, 2}}, 3};
    // The 3 passed beside the row is the lane count that sets the width of the graph's place, and
    // it is the same for both drawings. The rows' own counts are 1 and 3, so a subject placed by
    // those would start at two different x.
    const int start = subjectStart(drawn({&commit, &wide, 3, false}, 300));
    EXPECT_GT(start, 3 * 11);
    EXPECT_EQ(subjectStart(drawn({&commit, &narrow, 3, false}, 300)), start);
}

TEST(CommitSubjectCell, ShowsThreeBadgesAndTheCountOfTheRestWhereTheyFit) {
    // The commit has no subject and is drawn without a graph row, so all the ink in these images
    // belongs to badges, the count or the unpushed mark.
    const GitCommit commit = commitOf("a", {},
                                      {"HEAD -> refs/heads/main", "refs/heads/b1", "refs/remotes/origin/main",
                                       "tag: refs/tags/v1", "tag: refs/tags/v2"});
    const GitCommit single = commitOf("a", {}, {"refs/heads/main"});
    const QImage wide = drawn({&commit, nullptr, 1, false}, 600);
    const QImage one = drawn({&single, nullptr, 1, false}, 600);
    EXPECT_GT(inkedColumns(wide, 0), inkedColumns(one, 0) * 2) << "three badges and +2";
    // The first badge, from 4 points after the graph's place (11 + 8), is the checked-out
    // branch in blue at 0.16; its text starts 5 points in.
    const QColor fill = wide.pixelColor(23 + 3, 11);
    // At 0.16 over white, a channel the blue lacks comes out as 255 × 0.84 = 214. Bare white would
    // fail this check, though narrowly: its red is 41 away and the tolerance ends below 40.
    EXPECT_TRUE(near(fill, QColor(214, 233, 255))) << fill.name().toStdString();
    // The badges start at 23, so a width of 100 leaves them 77 points.
    const QImage narrow = drawn({&commit, nullptr, 1, false}, 100);
    EXPECT_EQ(inkedColumns(narrow, 0), 0) << "no room for the first badge: no badge and no count";
    // The last value marks the commit as unpushed. The same pixel no longer shows the badge's
    // fill, since the badge now starts further right.
    const QImage unpushed = drawn({&commit, nullptr, 1, true}, 600);
    EXPECT_NE(unpushed.pixelColor(23 + 3, 11), fill) << "the mark moves the badges right";
}
