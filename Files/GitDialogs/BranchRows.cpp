/*
 * Supplies the rows of a branch list and paints them. BranchRowsModel takes a complete list
 * through show and answers the view's questions by row number; BranchRowDelegate reads the same
 * rows directly to measure and draw them by kind. Kinds without a case of their own in the
 * delegate are shown by a widget the view holds for the row, so the delegate just reserves their
 * height. Measuring and painting share fonts and insets, and have to change together.
 */
#include "Files/GitDialogs/BranchRows.h"

#include "Files/GitDialogs/ActionRow.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

QFont designFont(const QWidget& view, double size, QFont::Weight weight = QFont::Normal) {
    return ControlPainting::designFont(view.font(), size, weight);
}

// Used for both measuring and drawing; a different font in either place would cut the text or
// leave a gap.
QFont headerFont(const QWidget& view) { return designFont(view, GitDialogStyle::subheadline, QFont::DemiBold); }
QFont messageFont(const QWidget& view) { return designFont(view, GitDialogStyle::body); }

}  // namespace

// The prefix keeps kinds apart, so a branch row and an entry row for the same ref differ. Rows of
// one kind without a branch are told apart by their text alone, so two with equal text share an
// identity. A row of kind branch must have its branch set, as it is dereferenced unchecked.
QString BranchListRow::identity() const {
    switch (kind) {
    case Kind::branch: return QStringLiteral("branch:") + branch->refname;
    case Kind::entry: return QStringLiteral("entry:") + (branch ? branch->refname : text);
    case Kind::action: return QStringLiteral("action:") + text;
    default: return QString::number(int(kind)) + u':' + text;
    }
}

void BranchRowsModel::show(QList<BranchListRow> rows) {
    publish(std::move(rows), [](const BranchListRow& row) { return row.identity(); });
}

// Null for an index out of range and for a row without a branch. The pointer is the one stored in
// the row, not a copy, so it is good only while the branch it points to lives.
const GitBranchList::Branch* BranchRowsModel::branch(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) return nullptr;
    return rows_[index.row()].branch;
}

QVariant BranchRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const BranchListRow& row = rows_[index.row()];
    const QString shown = row.branch ? visibleName(row.branch->name) : row.text;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shown;
    // The delegate may cut a long name, so rows with a branch offer the full one here.
    case Qt::ToolTipRole: return row.branch ? QVariant(plainToolTip(shown)) : QVariant();
    default: return {};
    }
}

Qt::ItemFlags BranchRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) return Qt::NoItemFlags;
    const BranchListRow::Kind kind = rows_[index.row()].kind;
    const bool choosable = kind == BranchListRow::Kind::branch || kind == BranchListRow::Kind::entry;
    // Rows without flags can't be selected or become current by keyboard, so moving through the
    // list passes over headers and messages.
    return choosable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

BranchRowDelegate::BranchRowDelegate(QWidget& view) : QStyledItemDelegate(&view), view_(view) {}

QSize BranchRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The cast is unchecked: the view must use a BranchRowsModel directly, as a proxy model in
    // between would break this and paint.
    const auto& rows = static_cast<const BranchRowsModel&>(*index.model()).rows();
    const BranchListRow& row = rows[index.row()];
    const auto* list = qobject_cast<const QAbstractItemView*>(&view_);
    // The viewport leaves out the scroll bar, so messages wrap at the width that is really drawn.
    const int width = list ? list->viewport()->width() : view_.width();
    switch (row.kind) {
    case BranchListRow::Kind::branch:
    case BranchListRow::Kind::entry: return {width, GitDialogStyle::branchRowHeight};
    case BranchListRow::Kind::header:
        return {width,
                QFontMetrics(headerFont(view_)).height() + GitDialogStyle::sectionTop + GitDialogStyle::sectionBottom};
    case BranchListRow::Kind::message: {
        // The text is measured at the width paint leaves it, with a height limit too large to
        // matter. At a width of 300 and a spacing of 12 it wraps at 276, and a text 34 high gives
        // a row of 58.
        const int room = std::max(0, width - 2 * GitDialogStyle::spacing);
        const QRect text = QFontMetrics(messageFont(view_))
                               .boundingRect(QRect(0, 0, room, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, row.text);
        return {width, text.height() + 2 * GitDialogStyle::spacing};
    }
    default: {
        // A row of its own widget.
        const QWidget* shown = list ? list->indexWidget(index) : nullptr;
        // The height is 0 until the view has the row's widget, so sizes have to be asked for again
        // once it is set.
        return {width, shown ? shown->sizeHint().height() : 0};
    }
    }
}

void BranchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto& rows = static_cast<const BranchRowsModel&>(*index.model()).rows();
    const BranchListRow& row = rows[index.row()];
    const Ink ink = ViewEnvironment::ink(view_);
    painter->save();
    // Focus lights the row here, whatever its kind, before its content goes on top.
    if (option.state.testFlag(QStyle::State_HasFocus)) ActionRow::paintLit(*painter, option.rect, ink.primary);
    switch (row.kind) {
    case BranchListRow::Kind::branch:
        paintBranch(*painter, option.rect, *row.branch, index.data(Qt::DisplayRole).toString());
        break;
    case BranchListRow::Kind::entry: paintEntry(*painter, option.rect, index.data(Qt::DisplayRole).toString()); break;
    case BranchListRow::Kind::header:
        painter->setFont(headerFont(view_));
        painter->setPen(ink.secondary);
        painter->drawText(option.rect.adjusted(GitDialogStyle::rowSpacing, GitDialogStyle::sectionTop,
                                               -GitDialogStyle::rowSpacing, -GitDialogStyle::sectionBottom),
                          Qt::AlignLeft | Qt::AlignVCenter, row.text);
        break;
    case BranchListRow::Kind::message: {
        const int inset = GitDialogStyle::spacing;
        painter->setFont(messageFont(view_));
        painter->setPen(ink.secondary);
        painter->drawText(option.rect.adjusted(inset, inset, -inset, -inset), Qt::AlignCenter | Qt::TextWordWrap,
                          row.text);
        break;
    }
    default: break;
    }
    painter->restore();
}

void BranchRowDelegate::paintSymbol(QPainter& painter, const QRect& row, const QString& symbol, double size,
                                    const QColor& color, int x) const {
    // Turns points into pixels at 96 to the inch, dropping the fraction: 9 gives 12, and 10 gives
    // 13.
    const int pixels = int(size * 96 / 72);
    const double ratio = view_.devicePixelRatioF();
    // Colour and device size are part of the key, so a change of theme or of screen scale leads to
    // a new image instead of a stale one. Earlier images stay in the cache.
    const QString key = symbol + u' ' + color.name(QColor::HexArgb) + u' ' + QString::number(pixels * ratio);
    auto found = symbols_.find(key);
    if (found == symbols_.end()) {
        QImage image = Platform::SymbolImage::render(symbol, QSize(pixels, pixels) * ratio, color);
        image.setDevicePixelRatio(ratio);
        found = symbols_.insert(key, image);
    }
    const int side = GitDialogStyle::iconSize;
    // Centred in a square of the icon size, so symbols of different sizes line up in a column;
    // with a side of 16, one of 12 starts 2 further right.
    painter.drawImage(QPointF(x + (side - pixels) / 2.0, row.top() + (row.height() - pixels) / 2.0), *found);
}

// Lays the row out with a fixed left edge and a right edge that moves inwards past the chevron and
// then the upstream. The name has first claim on the room, and the upstream gets what is left.
void BranchRowDelegate::paintBranch(QPainter& painter, const QRect& rect, const GitBranchList::Branch& branch,
                                    const QString& name) const {
    const Ink ink = ViewEnvironment::ink(view_);
    const int padding = GitDialogStyle::rowSpacing, side = GitDialogStyle::iconSize;
    const bool current = branch.isCurrent;
    paintSymbol(painter, rect,
                current ? QStringLiteral("checkmark")
                        : (branch.remoteName() ? QStringLiteral("cloud") : QStringLiteral("arrow.triangle.branch")),
                GitDialogStyle::branchIcon, current ? InterfaceStyle::shared().accentColor() : ink.secondary,
                rect.left() + padding);
    // QRect::right is one less than the true edge, hence the 1. For a rect from 0 to 300 wide,
    // with a padding of 8 and a side of 16, the chevron starts at 276 and the text runs from 32 to
    // 268.
    int right = rect.right() + 1 - padding - side;
    paintSymbol(painter, rect, QStringLiteral("chevron.right"), GitDialogStyle::chevron, ink.tertiary, right);
    right -= padding;
    const int left = rect.left() + padding + side + padding;
    const QFont nameFont = designFont(view_, GitDialogStyle::callout, current ? QFont::DemiBold : QFont::Normal);
    // Measured no further than the room there is: a long name costs its row's width.
    const QString elided = QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, right - left);
    const int nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(elided), right - left);
    if (branch.upstream) {
        const QFont small = designFont(view_, GitDialogStyle::caption);
        // Of 236 units, a name of 100 leaves 128 after a padding of 8. It goes negative when the
        // name fills the row, so it is held at 0 for the cut.
        const int room = right - left - nameWidth - padding;
        const QString upstream =
            QFontMetrics(small).elidedText(visibleName(*branch.upstream), Qt::ElideMiddle, std::max(0, room));
        painter.setFont(small);
        painter.setPen(ink.tertiary);
        painter.drawText(QRect(left, rect.top(), right - left, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                         upstream);
        // An upstream of 90 leaves the name 236 - 90 - 8 = 138, still more than the 100 it needs.
        right -= QFontMetrics(small).horizontalAdvance(upstream) + padding;
    }
    painter.setFont(nameFont);
    painter.setPen(ink.primary);
    painter.drawText(QRect(left, rect.top(), right - left, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, right - left));
}

void BranchRowDelegate::paintEntry(QPainter& painter, const QRect& rect, const QString& title) const {
    const int padding = GitDialogStyle::rowSpacing;
    const QRect text = rect.adjusted(padding, 0, -padding, 0);
    const QFont font = designFont(view_, GitDialogStyle::callout);
    painter.setFont(font);
    painter.setPen(ViewEnvironment::ink(view_).primary);
    // Cutting in the middle keeps both the start and the end of the title readable.
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(title, Qt::ElideMiddle, text.width()));
}
