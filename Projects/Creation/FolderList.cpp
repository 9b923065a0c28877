/*
 * Shows folder suggestions in a list whose highlight is kept in the model and not in the view's
 * selection. showRows passes new rows to the model, which compares them with the old ones and
 * signals removals, insertions or a reset. It then sets the highlight and scrolls to it. The
 * delegate reads names, bold lengths and highlight through the model's roles when a row is
 * painted, so a change shows once the model has signalled it.
 */
#include "Projects/Creation/FolderList.h"

#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int symbolSize = 16;
constexpr int listPadding = 4;
constexpr qreal highlightRadius = 4;
constexpr qreal hoverOpacity = 0.08;
constexpr int rowsPerBatch = 200;
// Beyond this many runs a change is cheaper as a new start.
constexpr qsizetype runsInPlace = 64;

}  // namespace

int FolderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const FolderSuggestion& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.isParent ? QStringLiteral("..") : row.name;
    // The start is checked again here because setRows changes the rows before it stores the new
    // partial, so a read in between can meet a row that the old partial does not begin.
    case boldLengthRole:
        return !row.isParent && !partial_.isEmpty() && row.name.startsWith(partial_, Qt::CaseInsensitive)
                   ? int(partial_.size())
                   : 0;
    case isParentRole: return row.isParent;
    case isHighlightedRole: return highlighted_ == index.row();
    default: return {};
    }
}

// Walks both lists once, matching each row of the longer list with the next unmatched row of the
// shorter. For a, c against a, b, c, d it returns two runs, start 1 and start 3, each of count 1.
std::optional<QList<FolderListModel::Run>> FolderListModel::missingRuns(const QList<FolderSuggestion>& shorter,
                                                                        const QList<FolderSuggestion>& longer) {
    QList<Run> runs;
    qsizetype kept = 0;
    for (qsizetype at = 0; at < longer.size(); ++at) {
        if (kept < shorter.size() && longer[at] == shorter[kept]) {
            ++kept;
            continue;
        }
        // A missing row right after the last run extends it, so a block of neighbours costs one
        // change.
        if (!runs.isEmpty() && runs.back().start + runs.back().count == at)
            ++runs.back().count;
        else if (runs.size() == runsInPlace)
            return std::nullopt;
        else
            runs.append({at, 1});
    }
    // Rows left unmatched mean the shorter list is not contained in order, so no set of runs could
    // turn one list into the other.
    if (kept < shorter.size()) return std::nullopt;
    return runs;
}

void FolderListModel::setRows(QList<FolderSuggestion> rows, const QString& partial) {
    // Lists of equal size come here too: identical ones yield no runs and signal no row change,
    // different ones reset.
    if (rows.size() <= rows_.size()) {
        if (const auto gone = missingRuns(rows, rows_)) {
            // Runs are removed from last to first, because a removal shifts the rows after it and
            // would make later start positions wrong.
            for (auto run = gone->crbegin(); run != gone->crend(); ++run) {
                beginRemoveRows({}, int(run->start), int(run->start + run->count - 1));
                rows_.remove(run->start, run->count);
                endRemoveRows();
            }
        } else {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
        }
    } else if (const auto added = missingRuns(rows_, rows)) {
        // Run positions refer to the new list, so they are inserted from first to last; by then
        // everything before a run is already in its final place.
        for (const Run& run : *added) {
            beginInsertRows({}, int(run.start), int(run.start + run.count - 1));
            // Empty rows make room and are filled before endInsertRows tells the view to read
            // them.
            rows_.insert(run.start, run.count, {});
            std::copy_n(rows.cbegin() + run.start, run.count, rows_.begin() + run.start);
            endInsertRows();
        }
    } else {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    if (partial != partial_) {
        partial_ = partial;
        // Rows that stayed need repainting as well, since a different partial changes how much of
        // their names is bold.
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size() - 1)), {boldLengthRole});
    }
}

void FolderListModel::setHighlighted(std::optional<int> row) {
    // A row outside the current list becomes no highlight, so setRows has to run before this.
    if (row && (*row < 0 || *row >= rows_.size())) row.reset();
    if (row == highlighted_) return;
    const std::optional<int> before = std::exchange(highlighted_, row);
    // Both the old and the new row are repainted. The old one may lie past the end after a
    // removal, hence the range test.
    for (const std::optional<int>& changed : {before, row})
        if (changed && *changed < rows_.size()) emit dataChanged(index(*changed), index(*changed), {isHighlightedRole});
}

QImage FolderRowDelegate::symbol(const QString& name, const QColor& color, qreal scale) const {
    // The key holds everything that affects the picture, so a new color or screen scale renders a
    // new image and leaves the cached ones valid.
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(scale);
    if (const auto found = symbols_.constFind(key); found != symbols_.cend()) return *found;
    QImage image = Platform::SymbolImage::render(name, QSize(symbolSize, symbolSize) * scale, color);
    // At scale 2 the image has 32 pixels a side, and this ratio makes it draw at 16.
    image.setDevicePixelRatio(scale);
    symbols_.insert(key, image);
    return image;
}

void FolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget& view = *option.widget;
    const bool highlighted = index.data(FolderListModel::isHighlightedRole).toBool();
    const QColor primary = ViewEnvironment::ink(view, InkLevel::primary);
    const QColor onAccent = InterfaceStyle::shared().onAccentColor();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The rows sit inside the list's padding.
    const QRect rect = option.rect.adjusted(listPadding, 0, -listPadding, 0);
    const QRectF row = QRectF(rect);
    if (highlighted || option.state & QStyle::State_MouseOver) {
        QColor fill = highlighted ? InterfaceStyle::shared().accentColor() : primary;
        if (!highlighted) fill.setAlphaF(hoverOpacity);
        QPainterPath shape;
        shape.addRoundedRect(row, highlightRadius, highlightRadius);
        painter->fillPath(shape, fill);
    }

    const bool isParent = index.data(FolderListModel::isParentRole).toBool();
    const QColor symbolColor = highlighted ? onAccent : ViewEnvironment::ink(view, InkLevel::secondary);
    const QRect symbolRect(rect.left() + Style::Spacing::small, rect.top() + (rect.height() - symbolSize) / 2,
                           symbolSize, symbolSize);
    painter->drawImage(symbolRect.topLeft(),
                       symbol(isParent ? QStringLiteral("arrow.turn.left.up") : QStringLiteral("folder"), symbolColor,
                              painter->device()->devicePixelRatioF()));

    const int textLeft = symbolRect.right() + 1 + Style::Spacing::small;
    // QRect::right() is the last column inside the rectangle, which is why 1 is added both here
    // and for textLeft.
    const QRect textRect(textLeft, rect.top(), rect.right() - Style::Spacing::small - textLeft + 1, rect.height());
    const QString name = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const QString shown = metrics.elidedText(name, Qt::ElideMiddle, textRect.width());
    // The typed start in bold, up to where the name was cut short.
    const qsizetype elision = shown == name ? name.size() : shown.indexOf(QChar(0x2026));
    // With 10 typed characters and the ellipsis at position 6, only the first 6 are bold, so the
    // ellipsis is drawn in the regular font.
    const qsizetype bold = std::min<qsizetype>(index.data(FolderListModel::boldLengthRole).toInt(), elision);
    painter->setPen(highlighted ? onAccent : primary);
    QFont boldFont = option.font;
    boldFont.setBold(true);
    painter->setFont(boldFont);
    QRect rest = textRect;
    if (bold > 0) {
        const QString start = shown.left(bold);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, start);
        // Measured in the bold font, which was used to draw the start; the regular font's width
        // would misplace the rest.
        rest.setLeft(textRect.left() + QFontMetrics(boldFont).horizontalAdvance(start));
    }
    painter->setFont(option.font);
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.mid(bold));
    painter->restore();
}

QSize FolderRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(0, rowHeight); }

// The delegate is both a member and a child of this view. Members are destroyed before the QObject
// base deletes its children, so it has left the child list by then.
FolderList::FolderList(QWidget* parent) : QListView(parent), delegate_(this) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    // Lets the view measure one row for all, which holds while sizeHint returns a fixed height.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(rowsPerBatch);
    // Clicking a row leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < model_.rows().size()) emit onChoose(model_.rows()[index.row()]);
    });
}

void FolderList::showRows(QList<FolderSuggestion> rows, const QString& partial, std::optional<int> highlighted) {
    // Rows go first because setHighlighted checks its row against the list in place.
    model_.setRows(std::move(rows), partial);
    model_.setHighlighted(highlighted);
    if (const auto row = model_.highlighted()) scrollTo(model_.index(*row));
}
