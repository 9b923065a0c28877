#include "Files/GitLog/CommitSubjectCell.h"

#include "Files/GitLog/GitLogStyle.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/ElidedLine.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

constexpr double lineWidth = 1.5;
constexpr double badgeHeight = 15;
constexpr double badgeTextLimit = 110;
constexpr double badgeInset = 5;
constexpr double gap = 4;
constexpr std::size_t laneColors = 8;

QPointF point(const CommitGraphRow::Edge::End& end, double laneWidth, double nodeX, double height) {
    const auto x = [&](int lane) { return 6 + laneWidth * (lane + 0.5); };
    if (const auto* top = std::get_if<CommitGraphRow::Edge::Top>(&end)) return {x(top->lane), 0};
    if (const auto* bottom = std::get_if<CommitGraphRow::Edge::Bottom>(&end)) return {x(bottom->lane), height};
    return {nodeX, height / 2};
}

QPointF between(const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; }

// Where along the edge's curve its x has gone the share u of the way from one end to the
// other: the curve's x moves by 3t² − 2t³ of the way, rising from 0 to 1.
double curveTime(double u) {
    double low = 0, high = 1;
    for (int step = 0; step < 40; ++step) {
        const double t = (low + high) / 2;
        (3 * t * t - 2 * t * t * t < u ? low : high) = t;
    }
    return (low + high) / 2;
}

// An edge between two ends: a line down, or a curve whose control points stand at half the
// height above each end. Of a curve reaching far out (to lanes thousands away), only the part
// between the x of `left` and `right` is kept: the same points there, a short path to stroke.
QPainterPath edgePath(const QPointF& from, const QPointF& to, double left, double right) {
    QPainterPath path(from);
    if (from.x() == to.x()) {
        path.lineTo(to);
        return path;
    }
    const double middle = (from.y() + to.y()) / 2;
    std::array<QPointF, 4> curve = {from, QPointF(from.x(), middle), QPointF(to.x(), middle), to};
    const auto timeAt = [&](double x) { return curveTime(std::clamp((x - from.x()) / (to.x() - from.x()), 0.0, 1.0)); };
    double first = timeAt(from.x() < to.x() ? left : right), last = timeAt(from.x() < to.x() ? right : left);
    if (first > 0 || last < 1) {
        // Cut at the later time, then the part kept at the earlier one's share of it.
        const auto cut = [](const std::array<QPointF, 4>& p, double t, bool keepStart) {
            const QPointF a = between(p[0], p[1], t), b = between(p[1], p[2], t), c = between(p[2], p[3], t);
            const QPointF ab = between(a, b, t), bc = between(b, c, t), point = between(ab, bc, t);
            return keepStart ? std::array<QPointF, 4>{p[0], a, ab, point} : std::array<QPointF, 4>{point, bc, c, p[3]};
        };
        curve = cut(curve, last, true);
        if (first > 0) curve = cut(curve, first / last, false);
        path = QPainterPath(curve[0]);
    }
    path.cubicTo(curve[1], curve[2], curve[3]);
    return path;
}

// The text at (x, middle of the height), returning its advance.
double drawCentred(QPainter& painter, const QString& text, double x, double height, const QColor& color) {
    const QFontMetricsF metrics(painter.font());
    painter.setPen(color);
    const double width = metrics.horizontalAdvance(text);
    painter.drawText(QRectF(x, (height - metrics.height()) / 2, width + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    return width;
}

}  // namespace

CommitSubjectCell::CommitSubjectCell(Source source, QObject* parent)
    : QStyledItemDelegate(parent), source_(std::move(source)) {}

double CommitSubjectCell::laneWidth(int lanes) { return std::clamp(150.0 / std::max(lanes, 1), 7.0, 11.0); }

double CommitSubjectCell::dotRadius(int lanes) { return std::min(0.36 * laneWidth(lanes), 3.5); }

QColor CommitSubjectCell::laneColor(int lane) {
    using namespace Style::SystemColor;
    static constexpr std::array<unsigned, laneColors> palette = {blue, purple, orange, green, pink, teal, yellow, red};
    return QColor::fromRgb(palette[std::size_t(std::max(lane, 0)) % palette.size()]);
}

QColor CommitSubjectCell::badgeColor(GitRef::Kind kind) {
    using namespace Style::SystemColor;
    switch (kind) {
    case GitRef::Kind::current: return QColor::fromRgb(blue);
    case GitRef::Kind::branch: return QColor::fromRgb(green);
    case GitRef::Kind::remote: return QColor::fromRgb(purple);
    case GitRef::Kind::tag: break;
    }
    return QColor::fromRgb(orange);
}

QFont CommitSubjectCell::subjectFont(const QFont& base) {
    return ControlPainting::designFont(base, GitLogStyle::calloutPoints);
}

QFont CommitSubjectCell::badgeFont(const QFont& base) {
    return ControlPainting::designFont(base, GitLogStyle::caption2Points, QFont::Medium);
}

void CommitSubjectCell::draw(QPainter& painter, const QRectF& rect, const Values& values, bool emphasized,
                             const Colors& colors, const QFont& base) {
    if (!values.commit) return;
    const GitCommit& commit = *values.commit;
    const double height = rect.height(), width = rect.width();
    const double lane = laneWidth(values.lanes);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    double x = lane + 8;
    if (const CommitGraphRow* row = values.graph) {
        // As wide as the widest row's, so every subject starts at one x.
        const double graphWidth = lane * std::max(values.lanes, row->width) + 8;
        // Below a merge of thousands of branches a row holds thousands of lanes, of which the
        // painter reaches a few dozen: only an edge that crosses that reach is stroked.
        QRectF reach =
            painter.transform().inverted().mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
        if (painter.hasClipping()) reach = reach.intersected(painter.clipBoundingRect());
        const double left = reach.left() - lineWidth, right = std::min(reach.right(), graphWidth) + lineWidth;
        painter.save();
        painter.setClipRect(QRectF(0, 0, graphWidth, height));
        const double nodeX = 6 + lane * (row->lane + 0.5);
        // An edge whose shown part starts and ends within a quarter point of one already stroked in
        // its colour lands on the same pixels: the fan below a merge of thousands of branches,
        // nearly flat where the column shows it, costs a few hundred strokes, not thousands.
        std::set<std::array<qint64, 5>> stroked;
        for (const CommitGraphRow::Edge& edge : row->edges) {
            const QPointF from = point(edge.from, lane, nodeX, height), to = point(edge.to, lane, nodeX, height);
            if (std::min(from.x(), to.x()) > right || std::max(from.x(), to.x()) < left) continue;
            const QPainterPath path = edgePath(from, to, left, right);
            const QPointF start = path.elementAt(0), end = path.currentPosition();
            const auto quarter = [](double value) { return qint64(std::lround(value * 4)); };
            if (!stroked
                     .insert({qint64(std::max(edge.colorLane, 0)) % qint64(laneColors), quarter(start.x()),
                              quarter(start.y()), quarter(end.x()), quarter(end.y())})
                     .second)
                continue;
            painter.strokePath(path, QPen(laneColor(edge.colorLane), lineWidth, Qt::SolidLine, Qt::RoundCap));
        }
        const double radius = dotRadius(values.lanes);
        const QRectF dot(nodeX - radius, height / 2 - radius, 2 * radius, 2 * radius);
        const QColor color = laneColor(row->lane);
        if (commit.parents.size() >= 2) {
            painter.setBrush(colors.textBackground);
            painter.setPen(QPen(color, lineWidth));
        } else {
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
        }
        painter.drawEllipse(dot);
        painter.restore();
        x = graphWidth;
    }
    x += gap;
    painter.setFont(badgeFont(base));
    const QFontMetricsF badgeMetrics(painter.font());
    double mark = 0;
    if (values.isUnpushed) {
        const QColor green = QColor::fromRgb(Style::SystemColor::green);
        mark = drawCentred(painter, QStringLiteral("↑"), x, height, emphasized ? colors.selectedText : green) + gap;
        x += mark;
    }
    const std::vector<GitRef> refs = GitRef::parse(commit.refs);
    const double limit = width - 80 - mark;
    std::size_t drawn = 0;
    for (const GitRef& ref : refs) {
        if (drawn == badgeLimit) break;
        const QString name = visibleName(ref.name);
        const double textWidth = std::min(badgeMetrics.horizontalAdvance(name), badgeTextLimit);
        const double badge = textWidth + 2 * badgeInset;
        if (x + badge > limit) break;
        const QColor kind = badgeColor(ref.kind);
        const QRectF shape(x, (height - badgeHeight) / 2, badge, badgeHeight);
        ControlPainting::fillRounded(painter, shape, badgeHeight / 2,
                                     emphasized ? QColor(255, 255, 255, 51) : ControlPainting::withOpacity(kind, 0.16));
        painter.setPen(emphasized ? colors.selectedText : kind);
        painter.drawText(shape.adjusted(badgeInset, 0, -badgeInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         badgeMetrics.elidedText(name, Qt::ElideRight, textWidth + 0.5));
        x += badge + gap;
        ++drawn;
    }
    if (drawn > 0 && drawn < refs.size())
        x += drawCentred(painter, u'+' + QString::number(refs.size() - drawn), x, height,
                         emphasized ? colors.selectedText : colors.secondary) +
             gap;
    painter.setFont(subjectFont(base));
    const QFontMetricsF metrics(painter.font());
    const double room = std::max(width - x - gap, 0.0);
    painter.setPen(emphasized ? colors.selectedText : colors.label);
    painter.drawText(QRectF(x, (height - metrics.height()) / 2, room, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, elidedLine(commit.subject, metrics, room));
    painter.restore();
}

void CommitSubjectCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    const bool emphasized =
        option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active);
    const Colors colors{
        .label = widget ? ViewEnvironment::ink(*widget, InkLevel::primary) : option.palette.color(QPalette::Text),
        .secondary = widget ? ViewEnvironment::ink(*widget, InkLevel::secondary)
                            : option.palette.color(QPalette::PlaceholderText),
        .textBackground = option.palette.color(QPalette::Base),
        .selectedText = option.palette.color(QPalette::HighlightedText),
    };
    draw(*painter, option.rect, source_(index.row()), emphasized, colors, option.font);
}
