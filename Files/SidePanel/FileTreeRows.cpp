/*
 * Holds the tree's rows in a list model, paints them through a delegate and provides the row with
 * a field for creating or renaming. The model publishes rows by identity and keeps the selection
 * and the filter's terms beside them; the delegate reads all three back from it while painting
 * instead of through item roles. One geometry function places the parts of a row for both painting
 * and tooltips, so a tooltip's hit area matches what is drawn. The edit row repeats the same
 * offsets in its layout, and a change to one must be made in the other.
 */
#include "Files/SidePanel/FileTreeRows.h"

#include "Files/FileTree/InlineNameField.h"
#include "FileIcons/FileIcons.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaCore/VisibleName.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

using namespace ControlPainting;

namespace {

// Shared by the painted rows and the edit row, whose icons and names line up only while both use
// it.
constexpr int chevronWidth = 12;
constexpr double chevronSize = 9;
constexpr double nameSize = 12;
constexpr int markSide = 12;

}  // namespace

// The model.

FileTreeRowsModel::FileTreeRowsModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void FileTreeRowsModel::show(QList<FileTreeShownRow> rows, QStringList highlights) {
    // Set before publishing, so that a repaint caused by the new rows already finds the new terms.
    highlights_ = std::move(highlights);
    // The lambda names its return type to hand out a reference; a plain lambda would copy the
    // string for each row.
    publish(std::move(rows), [](const FileTreeShownRow& row) -> const QString& { return row.display.identity(); });
}

void FileTreeRowsModel::select(QSet<QString> selection) {
    selection_ = std::move(selection);
    // Reports the whole list as changed instead of comparing the old and new selection. Without
    // rows the last index would be -1, hence the check.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

bool FileTreeRowsModel::isSelected(const FileTreeShownRow& row) const {
    // The kind is tested first because a new entry's row has a default node, whose path means
    // nothing here.
    return row.display.kind == FileTreeDisplayRow::Kind::node && selection_.contains(row.display.row.node.path);
}

const FileTreeShownRow* FileTreeRowsModel::row(int index) const {
    // Null for an index out of range, including the -1 of an invalid QModelIndex. The pointer
    // leads into the model's own list, so it must not be kept across a change of rows.
    return index < 0 || index >= rows_.size() ? nullptr : &rows_[index];
}

int FileTreeRowsModel::indexOf(const QString& identity) const {
    // A linear search, so its cost grows with the number of listed rows.
    for (qsizetype index = 0; index < rows_.size(); ++index)
        if (rows_[index].display.identity() == identity) return int(index);
    return -1;
}

QVariant FileTreeRowsModel::data(const QModelIndex& index, int role) const {
    const FileTreeShownRow* shown = row(index.row());
    // A new entry's row has no text or tooltip, as its field stands in its place.
    if (!shown || shown->display.kind != FileTreeDisplayRow::Kind::node) return {};
    switch (role) {
    case Qt::DisplayRole: return visibleName(shown->display.row.node.name);
    case Qt::ToolTipRole: return plainToolTip(visibleName(shown->display.row.node.path));
    default: return {};
    }
}

// Geometry.

FileTreeRowGeometry FileTreeRowGeometry::make(const QRect& row, const FileTreeShownRow& shown) {
    const FileTreeRow& entry = shown.display.row;
    FileTreeRowGeometry geometry;
    // Runs a cursor from the left: with x at 20, the chevron takes 20 to 32 and the icon starts at
    // 34. Files keep the chevron's space too, so names at one depth line up.
    int x = row.left() + InspectorStyle::rowPadding + entry.depth * InspectorStyle::indentPerLevel;
    const int middle = row.top() + row.height() / 2;
    geometry.chevron = QRect(x, middle - chevronWidth / 2, chevronWidth, chevronWidth);
    x += chevronWidth + 2;
    geometry.icon = QRect(x, middle - InspectorStyle::iconCellWidth / 2, InspectorStyle::iconCellWidth,
                          InspectorStyle::iconCellWidth);
    x += InspectorStyle::iconCellWidth + 6;
    // QRect::right() is the last pixel inside, so 1 is added to get the edge itself before
    // subtracting widths.
    int right = row.right() + 1 - InspectorStyle::rowPadding;
    // A folder with a status gets no letter, which leaves the place free for its loading or
    // unreadable mark. The paint method picks between the two in the same order and must keep
    // doing so.
    const bool hasLetter = !entry.node.isDirectory && shown.status;
    const bool hasMark = entry.contents != FileTreeRow::Contents::shown;
    if (hasLetter) {
        geometry.trailing =
            QRect(right - InspectorStyle::iconCellWidth, row.top(), InspectorStyle::iconCellWidth, row.height());
        right -= InspectorStyle::iconCellWidth;
    } else if (hasMark) {
        geometry.trailing = QRect(right - markSide, middle - markSide / 2, markSide, markSide);
        right -= markSide;
    }
    // Deep indentation in a narrow panel can use up the width: with x at 200 and right at 190 the
    // sum is -14, and the name gets width 0 instead of a negative one.
    geometry.name = QRect(x, row.top(), std::max(0, right - 4 - x), row.height());
    return geometry;
}

// Painting.

FileTreeRowDelegate::FileTreeRowDelegate(const FileTreeRowsModel& rows, QWidget& view)
    : QStyledItemDelegate(&view), rows_(rows), view_(view) {}

QFont FileTreeRowDelegate::nameFont(const QFont& base, bool isItalic) {
    QFont font = designFont(base, nameSize);
    font.setItalic(isItalic);
    return font;
}

QSize FileTreeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, InspectorStyle::rowHeight};
}

void FileTreeRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    // Uses the same inset as painting, so the editor covers exactly the row's painted area.
    editor->setGeometry(rowRect(option.rect));
}

void FileTreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FileTreeShownRow* shown = rows_.row(index.row());
    // A row being edited is its field, a widget of its own.
    if (!shown || shown->display.kind != FileTreeDisplayRow::Kind::node || shown->isEditing) return;
    const FileTreeRow& entry = shown->display.row;
    const FileNode& node = entry.node;
    const Ink ink = ViewEnvironment::ink(view_);
    const qreal ratio = view_.devicePixelRatioF();
    const QRect bounds = rowRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    InspectorStyle::paintRowBackground(*painter, bounds,
                                       InspectorStyle::rowBackground(rows_.isSelected(*shown), hovering, ink.primary));
    const FileTreeRowGeometry geometry = FileTreeRowGeometry::make(bounds, *shown);

    if (node.isDirectory) {
        const QPointF centre = QRectF(geometry.chevron).center();
        // Rotation turns about the painter's origin, so the origin is moved to the chevron's
        // centre and back. Without this the chevron of an expanded folder would swing away from
        // its place.
        painter->save();
        painter->translate(centre);
        painter->rotate(entry.isExpanded ? 90 : 0);
        painter->translate(-centre);
        drawSymbol(*painter, QStringLiteral("chevron.right"),
                   QRectF(centre - QPointF(chevronSize, chevronSize) / 2, QSizeF(chevronSize, chevronSize)),
                   ink.secondary, ratio);
        painter->restore();
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    (node.isDirectory ? FileIcons::folderImage(node.name) : FileIcons::fileImage(node.name))
        .paint(painter, geometry.icon, Qt::AlignCenter);

    QColor color;
    // The status is dereferenced only under Ink::status, which nameInk returns only when there is
    // one.
    switch (FileTreeDisplay::nameInk(shown->status, entry.isIgnored)) {
    case FileTreeDisplay::Ink::status: color = FileStatusIndex::color(*shown->status, InterfaceStyle::shared()); break;
    case FileTreeDisplay::Ink::primary: color = ink.primary; break;
    case FileTreeDisplay::Ink::tertiary: color = ink.tertiary; break;
    }
    // An ignored entry stays italic even when a status decides its colour.
    const QFont font = nameFont(option.font, entry.isIgnored);
    const QFontMetrics metrics(font);
    const QRect name = geometry.name;
    const int top = name.top() + (name.height() - metrics.height()) / 2;
    const int baseline = top + metrics.ascent();
    painter->setFont(font);
    const QString shownName = visibleName(node.name);
    // Measured on the visible name, the very text that is drawn, and a name exactly as wide as its
    // space still counts as fitting.
    if (metrics.horizontalAdvance(shownName) <= name.width()) {
        const QColor orange =
            withOpacity(QColor::fromRgb(Style::SystemColor::orange), InspectorStyle::highlightOpacity);
        for (const auto& [start, length] : FileTreeDisplay::highlights(shownName, rows_.highlights())) {
            // The width of the text before the match gives its left edge, in the same font the
            // name is drawn with. The marks are filled before the name is drawn, so they lie
            // behind the letters.
            const int left = metrics.horizontalAdvance(shownName.left(start));
            const int span = metrics.horizontalAdvance(shownName.mid(start, length));
            painter->fillRect(QRect(name.left() + left, top, span, metrics.height()), orange);
        }
        painter->setPen(color);
        painter->drawText(name.left(), baseline, shownName);
    } else {
        painter->setPen(color);
        painter->drawText(name.left(), baseline, metrics.elidedText(shownName, Qt::ElideMiddle, name.width()));
    }

    if (!node.isDirectory && shown->status) {
        painter->setFont(StatusLetter::letterFont());
        painter->setPen(FileStatusIndex::color(*shown->status, InterfaceStyle::shared()));
        painter->drawText(geometry.trailing, Qt::AlignCenter, GitFileChange::letter(*shown->status));
    } else if (entry.contents == FileTreeRow::Contents::loading) {
        // The arc's position follows from the shared clock's time, so folders loading at once turn
        // in step and a row needs no animation state.
        SpinningArc::paint(*painter, geometry.trailing, ink.secondary, 1.5, IndicatorClock::shared().seconds());
    } else if (entry.contents == FileTreeRow::Contents::unreadable) {
        drawSymbol(*painter, QStringLiteral("exclamationmark.triangle.fill"), geometry.trailing,
                   QColor::fromRgb(Style::SystemColor::orange), ratio);
    }

    if (shown->isDropTarget) {
        const QColor accent = InterfaceStyle::platformAccentColor();
        QPainterPath outline;
        // The inset is half the 1.5 pen width, which keeps the outline's stroke within the row
        // instead of spilling onto its neighbours.
        const QRectF inside = QRectF(bounds).adjusted(0.75, 0.75, -0.75, -0.75);
        outline.addRoundedRect(inside, InspectorStyle::rowRadius, InspectorStyle::rowRadius);
        painter->fillPath(outline, withOpacity(accent, InspectorStyle::dropTargetFill));
        painter->setPen(QPen(accent, 1.5));
        painter->drawPath(outline);
    }
    painter->restore();
}

bool FileTreeRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const FileTreeShownRow* shown = rows_.row(index.row());
    // Other help events and rows without an entry go to the base class. The event is tested for
    // null before its type is read.
    if (!event || !shown || event->type() != QEvent::ToolTip || shown->display.kind != FileTreeDisplayRow::Kind::node)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const FileTreeRowGeometry geometry = FileTreeRowGeometry::make(rowRect(option.rect), *shown);
    // Over the warning mark the tooltip explains the mark; elsewhere on the row it gives the path.
    const bool onWarning =
        shown->display.row.contents == FileTreeRow::Contents::unreadable && geometry.trailing.contains(event->pos());
    QToolTip::showText(
        event->globalPos(),
        onWarning ? tr("Can't read this folder") : plainToolTip(visibleName(shown->display.row.node.path)), view);
    return true;
}

FileTreeEditRow::FileTreeEditRow(int depth, FileIconView::Kind icon, const QString& initial, bool selectsStem,
                                 std::function<void(const QString&)> commit, std::function<void()> cancel,
                                 QWidget* parent)
    : QWidget(parent), field_(new InlineNameField(initial, selectsStem, std::move(commit), cancel)) {
    setMinimumHeight(InspectorStyle::rowHeight);
    auto* row = new QHBoxLayout(this);
    // Follows the painted row's offsets: padding, indentation by depth, the chevron's width plus
    // 2, the icon, then 6. A field opened for renaming so sits where the name was.
    row->setContentsMargins(InspectorStyle::rowPadding + depth * InspectorStyle::indentPerLevel, 0,
                            InspectorStyle::rowPadding, 0);
    row->setSpacing(0);
    row->addSpacing(chevronWidth + 2);
    row->addWidget(makeIconCell(new FileIconView(std::move(icon), 16)));
    row->addSpacing(6);
    field_->setFixedHeight(22);
    field_->setTextMargins(5, 0, 5, 0);
    field_->setFrame(false);
    // The row draws the field's rounded ground and accent border.
    QPalette clear = field_->palette();
    // The field is a child and is drawn over this widget, so an opaque base would hide the ground
    // painted below it.
    clear.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(clear);
    row->addWidget(field_, 1);
    row->addSpacing(2);
    // Done ends the field's editing by taking its focus away: it commits as Return does.
    row->addWidget(InspectorIconButton::make(tr("Done (Return)"), QStringLiteral("checkmark"), [] {
        // The focus widget is null while no widget of the application has the keyboard focus, and
        // the click then does nothing.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }));
    // The callback is moved only here: the field was given its own copy in the initialiser list,
    // and moving it there would leave this button with an empty one.
    row->addWidget(InspectorIconButton::make(tr("Cancel (Esc)"), QStringLiteral("xmark"), std::move(cancel)));
}

void FileTreeEditRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken from the field's current geometry at each paint, so the frame follows the layout. Half
    // a pixel of inset centres the one-pixel pen on whole pixels and keeps the line sharp.
    const QRectF frame = QRectF(field_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, InspectorStyle::rowRadius, InspectorStyle::rowRadius);
    painter.fillPath(shape, withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.06));
    painter.setPen(QPen(withOpacity(InterfaceStyle::platformAccentColor(), 0.7), 1));
    painter.drawPath(shape);
}
