/*
 * Lists a change tree's groups, folders and files as flat rows, each indented by its depth. The
 * owner hands finished rows to the model's show, which turns the difference from the last list
 * into removals and insertions; the view then resizes to fit them all. The delegate reads the rows
 * straight from the model, and painting, tool tips and presses share one geometry, so what is
 * drawn is what can be hit. Selection, expansion and checks live in the rows: the view emits
 * signals with a row's id, and nothing changes until show brings new values.
 */
#include "Files/Changes/ChangeRowsView.h"

#include "FileIcons/FileIcons.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>

using namespace ControlPainting;

namespace {

constexpr int disclosureWidth = 12;
constexpr int checkboxSide = Style::Checkbox::frame;
constexpr int checkboxGap = 3;
constexpr int iconGap = 6;
constexpr int labelSpacing = Style::Spacing::small;
constexpr int trailingSpacing = Style::Spacing::xSmall;
constexpr int minimumGap = Style::Spacing::xSmall;
constexpr int countPadding = 6;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;
constexpr double chevronPoints = 9;
constexpr double symbolPoints = 11;

// A free function has no class to name its translation context, so the texts are looked up under
// "ChangesList". Another context here would lose their translations.
QString tr(const char* text) { return QCoreApplication::translate("ChangesList", text); }

QFont callout(const QFont& base) { return designFont(base, calloutPoints); }

QFont caption(const QFont& base) { return designFont(base, captionPoints); }

QString groupTitle(ChangeTree::Group group) {
    switch (group) {
    case ChangeTree::Group::conflicts: return tr("Merge Conflicts");
    case ChangeTree::Group::changes: return tr("Changes");
    case ChangeTree::Group::unversioned: return tr("Unversioned Files");
    }
    return {};
}

// The path as the rows show it, worked out against the labels' prefix; title, detail and tool tip
// all start from it.
QString relative(const LocalChange& change, const TreeRowLabels& labels) {
    return ChangeTree::relativePath(change.path, labels.prefix);
}

// The parts at a row's trailing edge, from the edge inwards.
struct TrailingPart {
    enum class Kind { count, letter, lines, notes };
    Kind kind;
    QString text;
    QFont font;
    QColor color;
    int width;
};

// Both TreeRowGeometry::make and the delegate's paint walk this list, so a part added here takes
// its room from the label and is drawn in the same place. A folder has its count and nothing else,
// a group has no parts.
std::vector<TrailingPart> trailingParts(const TreeRow& shown, const TreeRowLabels& labels, const QFont& base,
                                        const Ink& ink, const InterfaceStyle& style) {
    std::vector<TrailingPart> parts;
    const auto add = [&](TrailingPart::Kind kind, const QString& text, const QFont& font, const QColor& color,
                         int extra) {
        // The width is the text's own plus room for what is drawn beside it, such as padding or a
        // symbol.
        parts.push_back({kind, text, font, color, QFontMetrics(font).horizontalAdvance(text) + extra});
    };
    if (std::holds_alternative<ChangeTree::Folder>(shown.row.kind)) {
        add(TrailingPart::Kind::count, TreeRowText::countText(shown.row), caption(base), ink.tertiary, countPadding);
        return parts;
    }
    const LocalChange* change = shown.row.change();
    if (!change) return parts;
    const QFont letter = StatusLetter::letterFont();
    // The letter gets a fixed cell instead of its measured width, so the letters stand in one
    // column however wide each is.
    parts.push_back({TrailingPart::Kind::letter, GitFileChange::letter(change->kind), letter,
                     FileStatusIndex::color(change->kind, style), InspectorStyle::iconCellWidth});
    if (labels.showsLineCounts && change->lines && (change->lines->added != 0 || change->lines->removed != 0)) {
        const QFont digits = LineCountLabel::font(base);
        const auto counts = LineCountLabel::parts(*change->lines, style);
        // Goes backwards because parts are placed from the edge inwards: with two counts, the
        // second is placed first, at the right, and they read in their usual order.
        for (auto part = counts.crbegin(); part != counts.crend(); ++part)
            add(TrailingPart::Kind::lines, part->first, digits, part->second, 0);
    }
    // The extra width is the room for the bubble symbol that paint draws at the left of the
    // number.
    if (shown.notes > 0)
        add(TrailingPart::Kind::notes, QLocale().toString(shown.notes), caption(base), style.accentColor(),
            int(captionPoints) + Style::Spacing::xxSmall);
    return parts;
}

}  // namespace

// Texts.

QString TreeRowText::title(const ChangeTree::Row& row, const TreeRowLabels& labels) {
    if (const auto* group = std::get_if<ChangeTree::Group>(&row.kind)) return groupTitle(*group);
    if (const auto* folder = std::get_if<ChangeTree::Folder>(&row.kind)) return visibleName(folder->name);
    // The last piece of the path: "src/ui/Main.cpp" gives "Main.cpp", and a path without a slash
    // gives itself.
    return visibleName(relative(*row.change(), labels).section(u'/', -1));
}

// A group tells its number of files, a file the folder it lies in: "src/ui/Main.cpp" gives
// "src/ui". There is none for a file at the top, or where folders have rows of their own and would
// be told twice.
QString TreeRowText::detail(const ChangeTree::Row& row, const TreeRowLabels& labels) {
    if (std::holds_alternative<ChangeTree::Group>(row.kind))
        return LocalizedText::counted(qint64(row.files.size()), tr("1 file"), tr("%1 files"));
    const LocalChange* change = row.change();
    if (!change || labels.groupsByFolder) return {};
    const QString path = relative(*change, labels);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : visibleName(path.left(slash));
}

QString TreeRowText::toolTip(const ChangeTree::Row& row, const TreeRowLabels& labels) {
    if (const auto* folder = std::get_if<ChangeTree::Folder>(&row.kind)) return visibleName(folder->name);
    const LocalChange* change = row.change();
    if (!change) return {};
    // A change with an earlier path shows both, old before new, each relative to the same prefix.
    if (change->originalPath)
        return visibleName(ChangeTree::relativePath(*change->originalPath, labels.prefix) + QStringLiteral(" → ") +
                           relative(*change, labels));
    return visibleName(relative(*change, labels));
}

QString TreeRowText::notesToolTip(int notes) {
    return LocalizedText::counted(notes, tr("1 note for the AI"), tr("%1 notes for the AI"));
}

QString TreeRowText::countText(const ChangeTree::Row& row) { return QString::number(row.files.size()); }

// The model.

ChangeRowsModel::ChangeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// Takes the -1 of an invalid index too and answers null, which callers use as their test for "no
// row here". The pointer lasts until the next show, which may move or drop the rows.
const TreeRow* ChangeRowsModel::row(int index) const {
    return index < 0 || index >= int(rows_.size()) ? nullptr : &rows_[size_t(index)];
}

// Searches from the top, so the first of equal ids wins; -1 when there is none.
int ChangeRowsModel::indexOf(const QString& id) const {
    const auto found =
        std::find_if(rows_.cbegin(), rows_.cend(), [&](const TreeRow& each) { return each.row.id == id; });
    return found == rows_.cend() ? -1 : int(found - rows_.cbegin());
}

// The list is flat: only the root has rows, and a valid parent has none.
int ChangeRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ChangeRowsModel::data(const QModelIndex& index, int role) const {
    const TreeRow* shown = row(index.row());
    if (!shown) return {};
    switch (role) {
    case Qt::DisplayRole: return TreeRowText::title(shown->row, labels_);
    case Qt::ToolTipRole: return plainToolTip(TreeRowText::toolTip(shown->row, labels_));
    default: return {};
    }
}

// Brings the model to the new list by removals and insertions rather than a reset, so the view can
// carry its state over. With A B C D shown and A D E next, B and C go as one run, rows 1 to 2; A
// and D stay and take new values; E goes in at row 2.
void ChangeRowsModel::show(std::vector<TreeRow> next, TreeRowLabels labels) {
    // Set before any signal goes out, since a view that answers one may ask for titles, which
    // depend on the labels.
    labels_ = std::move(labels);
    QSet<QString> kept;
    for (const TreeRow& each : next) kept.insert(each.row.id);
    // Rows that go, from the bottom up, in runs.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (kept.contains(rows_[size_t(i)].row.id)) {
            --i;
            continue;
        }
        // Widens the run upwards to its first row. Going from the bottom up, a removal leaves the
        // numbers of the rows still to be looked at unchanged.
        int first = i;
        while (first > 0 && !kept.contains(rows_[size_t(first - 1)].row.id)) --first;
        // The numbers must be those from before the erase and both ends are included, while erase
        // wants one past the end, hence the + 1 below.
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Rows that stay keep their order unless the tree's layout changed: then they go too.
    QSet<QString> present;
    for (const TreeRow& each : rows_) present.insert(each.row.id);
    QStringList staying;
    for (const TreeRow& each : next)
        if (present.contains(each.row.id)) staying << each.row.id;
    QStringList current;
    for (const TreeRow& each : rows_) current << each.row.id;
    // Compares the surviving ids in their new order with the order they stand in. A B turned into
    // B A ends here, and so does an id that now appears a different number of times.
    if (staying != current && !rows_.empty()) {
        beginRemoveRows({}, 0, int(rows_.size()) - 1);
        rows_.clear();
        endRemoveRows();
        // With nothing left, no id may stop a run below, and the whole new list goes in as one.
        present.clear();
    }
    // The missing runs go in where they belong; every row takes its new values.
    for (int i = 0; i < int(next.size());) {
        // At this point the first i rows already match the new list. As the survivors keep their
        // order, an id that differs here is a missing one, and its run belongs exactly at i.
        if (i < int(rows_.size()) && rows_[size_t(i)].row.id == next[size_t(i)].row.id) {
            rows_[size_t(i)] = next[size_t(i)];
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < int(next.size()) && !present.contains(next[size_t(last + 1)].row.id)) ++last;
        beginInsertRows({}, i, last);
        rows_.insert(rows_.begin() + i, next.begin() + i, next.begin() + last + 1);
        endInsertRows();
        i = last + 1;
    }
    // One signal for the whole list, as the loop overwrites rows silently and new labels can
    // change a title even where the row is the same.
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// Geometry.

TreeRowGeometry TreeRowGeometry::make(const QRect& row, const TreeRow& shown, const TreeRowLabels& labels,
                                      const QFont& base) {
    TreeRowGeometry geometry;
    int x = row.left() + InspectorStyle::rowPadding + shown.row.depth * InspectorStyle::indentPerLevel;
    geometry.disclosure = QRect(x, row.top(), disclosureWidth, row.height());
    // The chevron's room is kept whether or not the row has one, so rows of one depth start their
    // contents at the same place.
    x += disclosureWidth;
    if (shown.check) {
        geometry.checkbox = QRect(x, row.center().y() - checkboxSide / 2 + 1, checkboxSide, checkboxSide);
        x += checkboxSide + checkboxGap;
    }
    // QRect::right() is the last pixel inside, so 1 is added for the edge itself: a row from 0
    // with width 300 has right() 299 and its edge at 300.
    int trailing = row.right() + 1 - InspectorStyle::rowPadding;
    // Any ink will do here, as only kinds and widths are used and colours don't change a width.
    const std::vector<TrailingPart> parts =
        trailingParts(shown, labels, base, Ink::system(Qt::black), InterfaceStyle::shared());
    for (const TrailingPart& part : parts) {
        if (part.kind == TrailingPart::Kind::notes)
            geometry.notes = QRect(trailing - part.width, row.top(), part.width, row.height());
        trailing -= part.width + trailingSpacing;
    }
    // The loop leaves one spacing too many behind the last part, which is given back before the
    // gap is taken off. Both are the same size, so a row without parts has a label up to the
    // padding. Where parts need more than the row has, the width stops at 0.
    geometry.label = QRect(x, row.top(), std::max(0, trailing + trailingSpacing - minimumGap - x), row.height());
    return geometry;
}

// Painting.

TreeRowDelegate::TreeRowDelegate(const ChangeRowsModel& rows, const InterfaceStyle& style, QWidget& view)
    : QStyledItemDelegate(&view), rows_(rows), style_(style), view_(view) {}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), InspectorStyle::rowHeight};
}

// Whatever is neither on nor off is drawn as mixed, such as a folder with some of its files
// checked.
void TreeRowDelegate::paintCheckbox(QPainter& painter, const QRect& frame, CheckState state) const {
    const CheckboxState shown = state == CheckState::on    ? CheckboxState::on
                                : state == CheckState::off ? CheckboxState::off
                                                           : CheckboxState::mixed;
    // A themed window draws the kit's box; elsewhere the platform's own.
    if (ViewEnvironment::windowTheme(view_)) {
        QuietCheckbox::paint(
            painter, frame, shown,
            QuietCheckbox::colors(shown, false, ViewEnvironment::ink(view_, InkLevel::primary), style_),
            view_.devicePixelRatioF());
        return;
    }
    QStyleOptionButton box;
    box.rect = frame;
    box.palette = view_.palette();
    box.state = QStyle::State_Enabled | (shown == CheckboxState::on    ? QStyle::State_On
                                         : shown == CheckboxState::off ? QStyle::State_Off
                                                                       : QStyle::State_NoChange);
    view_.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, &view_);
}

// Draws the background first, then the row's parts over it. The painter is shared with other rows,
// so each way out after the save below has to restore it, the early return for groups included.
void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TreeRow* shown = rows_.row(index.row());
    if (!shown) return;
    const TreeRowLabels& labels = rows_.labels();
    const ChangeTree::Row& row = shown->row;
    const Ink ink = ViewEnvironment::ink(view_);
    const qreal ratio = view_.devicePixelRatioF();
    const QRect bounds = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    InspectorStyle::paintRowBackground(*painter, bounds,
                                       InspectorStyle::rowBackground(shown->isSelected, hovering, ink.primary));
    const TreeRowGeometry geometry = TreeRowGeometry::make(bounds, *shown, labels, option.font);

    // Without a value the row can't expand and has no chevron. With one, the same right-pointing
    // symbol serves both states, turned by 90 degrees to point down when open.
    if (shown->isExpanded) {
        const QPointF centre = QRectF(geometry.disclosure).center();
        painter->save();
        // Moves the origin to the chevron's centre and back, as the painter would otherwise turn
        // it around its own origin and out of the row.
        painter->translate(centre);
        painter->rotate(*shown->isExpanded ? 90 : 0);
        painter->translate(-centre);
        drawSymbol(*painter, QStringLiteral("chevron.right"),
                   QRectF(centre - QPointF(chevronPoints / 2, chevronPoints / 2), QSizeF(chevronPoints, chevronPoints)),
                   ink.secondary, ratio);
        painter->restore();
    }
    // The geometry has a checkbox exactly when the row has a check, so both can be read after one
    // test.
    if (shown->check) paintCheckbox(*painter, *geometry.checkbox, *shown->check);

    // The trailing part, from the edge inwards.
    int trailing = bounds.right() + 1 - InspectorStyle::rowPadding;
    // Has to step just as TreeRowGeometry::make does, by width and spacing, or the label and the
    // notes' tool tip area no longer fit what is drawn.
    for (const TrailingPart& part : trailingParts(*shown, labels, option.font, ink, style_)) {
        const QRect cell(trailing - part.width, bounds.top(), part.width, bounds.height());
        painter->setFont(part.font);
        painter->setPen(part.color);
        switch (part.kind) {
        case TrailingPart::Kind::count:
            // The padding that trailingParts added to the width is taken off at the right, which
            // moves the number in from the edge.
            painter->drawText(cell.adjusted(0, 0, -countPadding, 0), Qt::AlignVCenter | Qt::AlignRight, part.text);
            break;
        case TrailingPart::Kind::letter: painter->drawText(cell, Qt::AlignCenter, part.text); break;
        case TrailingPart::Kind::lines: painter->drawText(cell, Qt::AlignVCenter | Qt::AlignRight, part.text); break;
        case TrailingPart::Kind::notes: {
            const QRectF icon(cell.left(), cell.center().y() - captionPoints / 2 + 1, captionPoints, captionPoints);
            drawSymbol(*painter, QStringLiteral("text.bubble"), icon, part.color, ratio);
            painter->drawText(cell, Qt::AlignVCenter | Qt::AlignRight, part.text);
            break;
        }
        }
        trailing -= part.width + trailingSpacing;
    }

    const QRect label = geometry.label;
    const QFont font = callout(option.font);
    const QFontMetrics metrics(font);
    int x = label.left();
    const int right = label.right() + 1;
    const QString title = TreeRowText::title(row, labels);
    const QString detail = TreeRowText::detail(row, labels);
    if (const auto* group = std::get_if<ChangeTree::Group>(&row.kind)) {
        if (*group == ChangeTree::Group::conflicts) {
            drawSymbol(*painter, QStringLiteral("exclamationmark.triangle.fill"),
                       QRectF(x, label.center().y() - symbolPoints / 2 + 1, symbolPoints, symbolPoints),
                       QColor::fromRgb(Style::SystemColor::red), ratio);
            x += int(symbolPoints) + labelSpacing;
        }
        QFont bold = font;
        bold.setWeight(QFont::DemiBold);
        // Bold letters are wider, so the title is cut and stepped over with its own metrics; the
        // plain ones would let the file count run into it.
        const QFontMetrics boldMetrics(bold);
        const QString name = boldMetrics.elidedText(title, Qt::ElideRight, std::max(0, right - x));
        painter->setFont(bold);
        painter->setPen(ink.primary);
        painter->drawText(QRect(x, label.top(), std::max(0, right - x), label.height()), Qt::AlignVCenter, name);
        x += boldMetrics.horizontalAdvance(name) + labelSpacing;
        painter->setFont(font);
        painter->setPen(ink.secondary);
        painter->drawText(QRect(x, label.top(), std::max(0, right - x), label.height()), Qt::AlignVCenter,
                          metrics.elidedText(detail, Qt::ElideRight, std::max(0, right - x)));
        painter->restore();
        return;
    }
    const LocalChange* change = row.change();
    const QRect icon(x, bounds.center().y() - InspectorStyle::iconCellWidth / 2, InspectorStyle::iconCellWidth,
                     InspectorStyle::iconCellWidth);
    // From here on the row is a folder or a file, and a null change means a folder.
    const QIcon& image = change ? FileIcons::fileImage(title) : FileIcons::folderImage(title);
    image.paint(painter, icon);
    x += InspectorStyle::iconCellWidth + iconGap;
    QFont nameFont = font;
    nameFont.setStrikeOut(change && change->kind == GitFileChange::Kind::deleted);
    painter->setFont(nameFont);
    painter->setPen(ink.primary);
    // A folder keeps the end of its name, a file the start.
    const QString name = metrics.elidedText(title, change ? Qt::ElideRight : Qt::ElideLeft, std::max(0, right - x));
    painter->drawText(QRect(x, label.top(), std::max(0, right - x), label.height()), Qt::AlignVCenter, name);
    // The folder path appears only beside a whole name; once the name is cut there is no room left
    // to share.
    if (!detail.isEmpty() && name == title) {
        x += metrics.horizontalAdvance(name) + metrics.horizontalAdvance(QStringLiteral("  "));
        const QFont small = caption(option.font);
        painter->setFont(small);
        painter->setPen(ink.secondary);
        painter->drawText(QRect(x, label.top(), std::max(0, right - x), label.height()), Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(detail, Qt::ElideRight, std::max(0, right - x)));
    }
    painter->restore();
}

// Tells two areas apart, the notes and the label. Elsewhere, or over a group's title, there is no
// text, and a tip still showing from another place is hidden.
bool TreeRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    const TreeRow* shown = rows_.row(index.row());
    if (!event || !shown || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TreeRowGeometry geometry = TreeRowGeometry::make(option.rect, *shown, rows_.labels(), option.font);
    QString text;
    if (geometry.notes && geometry.notes->contains(event->pos()))
        text = TreeRowText::notesToolTip(shown->notes);
    else if (geometry.label.contains(event->pos()))
        text = TreeRowText::toolTip(shown->row, rows_.labels());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(text), view);
    return true;
}

// The view.

ChangeRowsView::Owner& ChangeRowsView::Owner::none() {
    static Owner owner;
    return owner;
}

// The owner is kept by reference and asked at key presses, so it has to outlive the view.
ChangeRowsView::ChangeRowsView(const InterfaceStyle& style, Owner& owner, QWidget* parent)
    : QListView(parent), owner_(owner), rows_(new ChangeRowsModel(this)) {
    setModel(rows_);
    setItemDelegate(new TreeRowDelegate(*rows_, style, *this));
    // Holds because the delegate gives the same height for each row; the list can then measure one
    // and skip the rest.
    setUniformItemSizes(true);
    InspectorStyle::setUpRowList(*this);
    setFocusPolicy(Qt::StrongFocus);
    // The view is as tall as all its rows, so it has nothing to scroll by itself.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the number of rows alone, so a change of values needs no new layout.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows_, signal, this, [this] { updateGeometry(); });
}

QSize ChangeRowsView::sizeHint() const {
    return {QListView::sizeHint().width(), int(rows_->rows().size()) * InspectorStyle::rowHeight};
}

// The full height is also the least height, so a layout can't squeeze rows out of sight; the width
// may shrink to nothing.
QSize ChangeRowsView::minimumSizeHint() const { return {0, sizeHint().height()}; }

// In the viewport's coordinates; an unknown id gives a null rectangle.
QRect ChangeRowsView::rowRect(const QString& id) const {
    const int index = rows_->indexOf(id);
    return index < 0 ? QRect() : visualRect(rows_->index(index));
}

// Tells whether the press hit the chevron or the checkbox, so callers treat it as a press on the
// row only when it returns false. The chevron answers over the row's full height, the checkbox
// within its box.
bool ChangeRowsView::pressControl(const TreeRow& row, const QModelIndex& index, const QPoint& at) {
    const TreeRowGeometry geometry = TreeRowGeometry::make(visualRect(index), row, rows_->labels(), font());
    if (row.isExpanded && geometry.disclosure.contains(at)) {
        emit expansionToggled(row.row.id);
        return true;
    }
    if (geometry.checkbox && geometry.checkbox->contains(at)) {
        // Asks for on unless the box shows on; it shows what the owner sets next.
        emit checkRequested(row.row.id, row.check != CheckState::on);
        return true;
    }
    return false;
}

// A left press on a row isn't passed to QListView, whose own selection would start beside the one
// the rows carry. Other buttons and empty space are.
void ChangeRowsView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const TreeRow* row = rows_->row(index.row());
    if (event->button() != Qt::LeftButton || !row) return QListView::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // Copied, so the id stays good while receivers of rowClicked run, even if they have new rows
    // shown.
    const QString id = row->row.id;
    if (!pressControl(*row, index, at)) emit rowClicked(id, event->modifiers());
    event->accept();
}

// The base class isn't told, as it didn't get the press either and would finish a click of its
// own.
void ChangeRowsView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ChangeRowsView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    // Repaints all rows, so the background under the pointer moves along with it.
    viewport()->update();
}

// Qt sends this in place of the second press. The first has already emitted rowClicked, so
// receivers get a click and then a double click.
void ChangeRowsView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const TreeRow* row = rows_->row(index.row());
    event->accept();
    if (event->button() != Qt::LeftButton || !row) return;
    // The second press on a chevron or a checkbox is a press like the first.
    const QString id = row->row.id;
    if (!pressControl(*row, index, at)) emit rowDoubleClicked(id);
}

// Keys go to the owner instead of QListView, so arrows don't move a current row behind its back.
// Repeats from a held key and keys it declines are ignored, which passes them on to the parent
// widget.
void ChangeRowsView::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && owner_.handleKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    event->ignore();
}

// Hands out the row's id rather than its index, which the next show could shift; empty space asks
// for no menu.
void ChangeRowsView::contextMenuEvent(QContextMenuEvent* event) {
    const TreeRow* row = rows_->row(indexAt(event->pos()).row());
    if (!row) return;
    emit menuRequested(row->row.id, event->globalPos());
    event->accept();
}
