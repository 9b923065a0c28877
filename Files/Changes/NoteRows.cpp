/*
 * Shows review notes as a flat list of file and note rows and turns mouse input on them into
 * signals. Rows enter through the model; the delegate measures and paints them, and the view adds
 * up the delegate's heights so that an outer container can do the scrolling. Copy and Delete are
 * not widgets: painting, tooltips and clicks all ask the same layout functions for their
 * rectangles, so a change there moves all three together. The view changes no notes itself;
 * whoever receives its signals acts on them.
 */
#include "Files/Changes/NoteRows.h"

#include "Files/Diff/DiffNotesBar.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace ControlPainting;

namespace {

constexpr int fileIndent = 28;
constexpr int noteIndent = 22;
constexpr int noteVerticalPadding = 3;
constexpr int bodyLines = 2;
constexpr int symbolSide = 14;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;
// More than two lines' worth of text is never drawn.
constexpr qsizetype drawnCharacters = 2000;

// Gives the left edge of the line chip, not of the text after it. A rectangle starting at 0 yields
// the bare inset, which is how the size hint uses it.
int bodyLeft(const QRect& row) { return row.left() + InspectorStyle::rowPadding + noteIndent; }

}  // namespace

// The prefixes keep file and note rows from sharing an identity. A file row is known by its full
// path, so it stays the same row when only the shown path changes, as a note does when its body
// changes.
QString NoteListRow::identity() const {
    return kind == Kind::file ? QStringLiteral("f:") + path
                              : QStringLiteral("n:") + note.id.toString(QUuid::WithoutBraces);
}

NoteRowsModel::NoteRowsModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void NoteRowsModel::show(QList<NoteListRow> rows) {
    publish(std::move(rows), [](const NoteListRow& row) { return row.identity(); });
}

// Any index out of range gives null, including the -1 of an invalid QModelIndex, so callers can
// pass the result of indexAt() straight in. The pointer leads into the model's own list: don't
// hold it across a change of rows.
const NoteListRow* NoteRowsModel::row(int index) const {
    return index < 0 || index >= rows_.size() ? nullptr : &rows_[index];
}

QVariant NoteRowsModel::data(const QModelIndex& index, int role) const {
    const NoteListRow* shown = row(index.row());
    if (!shown || role != Qt::DisplayRole) return {};
    return shown->kind == NoteListRow::Kind::file ? shown->shownPath : shown->note.body;
}

// Layout.

QFont NoteRowLayout::bodyFont(const QFont& base) { return designFont(base, calloutPoints); }

QFont NoteRowLayout::fileFont(const QFont& base) { return designFont(base, captionPoints, QFont::DemiBold); }

// The extra spacing is a gap above the path; painting moves the top of the text rectangle down by
// the same amount.
int NoteRowLayout::fileHeight(const QFont& base) {
    return QFontMetrics(fileFont(base)).height() + Style::Spacing::xSmall;
}

// Takes the whole row's width and subtracts the indent itself. A row narrower than the indent
// counts as having no room rather than a negative width.
QString NoteRowLayout::fileText(const QString& shownPath, const QFont& base, int width) {
    return QFontMetrics(fileFont(base)).elidedText(shownPath, Qt::ElideLeft, std::max(0, width - fileIndent));
}

// A line break needs two lines only if text follows it: "a\nb" returns at once, while "a\n" is
// measured as the single line "a".
int NoteRowLayout::noteLines(const ReviewNote& note, const QFont& base, int width) {
    const qsizetype lineEnd = note.body.indexOf(u'\n');
    if (lineEnd >= 0 && lineEnd + 1 < note.body.size()) return bodyLines;
    const QFontMetrics metrics(bodyFont(base));
    // Only as many characters as could fit are measured.
    const qsizetype measured = std::max(1, width / std::max(1, metrics.horizontalAdvance(u'i')) + 1);
    // With 200 px of room and an "i" 4 px wide, 200 / 4 + 1 = 51 characters are measured; 51 of
    // them already take 204 px, so a long body is found too wide without measuring it all. The
    // room can be negative in a narrow view, and then one character is still measured.
    return metrics.horizontalAdvance(note.body.left(std::min(lineEnd < 0 ? note.body.size() : lineEnd, measured))) >
                   width
               ? bodyLines
               : 1;
}

// The standard row height is the floor. With a line spacing of 15, two lines need 2 * 3 + 15 * 2 =
// 36 px, and a higher line count adds nothing.
int NoteRowLayout::noteHeight(int lines, const QFont& base) {
    return std::max(InspectorStyle::rowHeight,
                    2 * noteVerticalPadding + QFontMetrics(bodyFont(base)).lineSpacing() * std::min(lines, bodyLines));
}

// Copy is Delete moved left by exactly one button side, so the two touch without overlapping.
QRect NoteRowLayout::copyButton(const QRect& row) {
    return deleteButton(row).translated(-InspectorIconButton::side, 0);
}

QRect NoteRowLayout::deleteButton(const QRect& row) {
    const int side = InspectorIconButton::side;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach the real edge:
    // a row 300 px wide from 0 has right() 299.
    return QRect(row.right() + 1 - InspectorStyle::rowPadding - side, row.top() + noteVerticalPadding, side, side);
}

// Painting.

NoteRowDelegate::NoteRowDelegate(const NoteRowsModel& rows, QWidget& view)
    : QStyledItemDelegate(&view), rows_(rows), view_(view), chip_(std::make_unique<LineChip>(ReviewNote())) {
    // One chip without a parent serves all note rows: paint() refills it for each note and draws
    // its picture.
    chip_->setContentsMargins(0, Style::Spacing::xxSmall, 0, 0);
}

// Defined here because the header only forward-declares LineChip, and destroying the unique_ptr
// needs the complete type.
NoteRowDelegate::~NoteRowDelegate() = default;

int NoteRowDelegate::chipWidth(const ReviewNote& note) const {
    return QFontMetrics(chip_->font()).horizontalAdvance(LineChip::text(note));
}

// Heights follow the view's current width; the option is not read. The width part of the hint is 0
// because rows span the view anyway.
QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const NoteListRow* shown = rows_.row(index.row());
    if (!shown) return {};
    if (shown->kind == NoteListRow::Kind::file) return {0, NoteRowLayout::fileHeight(view_.font())};
    const int width = view_.width();
    // Line counts are cached by note id along with the width they were measured at. Another width
    // measures again, and the insert replaces the old entry.
    auto known = lines_.find(shown->note.id);
    if (known == lines_.end() || known->first != width) {
        // The room is what remains after the indent, the chip, the gap and the trailing padding.
        // The hover buttons are left out on purpose of the sum, so a row keeps its height when the
        // pointer enters it.
        const int room = width - bodyLeft(QRect(0, 0, width, 0)) - InspectorStyle::rowPadding - chipWidth(shown->note) -
                         Style::Spacing::xSmall;
        known = lines_.insert(shown->note.id, {width, NoteRowLayout::noteLines(shown->note, view_.font(), room)});
    }
    return {0, NoteRowLayout::noteHeight(known->second, view_.font())};
}

void NoteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const NoteListRow* shown = rows_.row(index.row());
    if (!shown) return;
    const Ink ink = ViewEnvironment::ink(view_);
    const QRect bounds = option.rect;
    painter->save();
    if (shown->kind == NoteListRow::Kind::file) {
        painter->setFont(NoteRowLayout::fileFont(view_.font()));
        painter->setPen(ink.secondary);
        const QRect text = bounds.adjusted(fileIndent, Style::Spacing::xSmall, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          NoteRowLayout::fileText(shown->shownPath, view_.font(), bounds.width()));
        painter->restore();
        return;
    }
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    InspectorStyle::paintRowBackground(*painter, bounds, InspectorStyle::rowBackground(false, hovering, ink.primary));
    int x = bodyLeft(bounds);
    const int top = bounds.top() + noteVerticalPadding;
    // The chip as the diff's notes show it.
    chip_->setText(LineChip::text(shown->note));
    QPalette inked = view_.palette();
    inked.setColor(QPalette::WindowText, ink.primary);
    chip_->setPalette(inked);
    // The chip has no layout to size it, and the pixmap takes its size from it, so this has to
    // follow the new text and come before rendering.
    chip_->resize(chip_->sizeHint());
    const qreal ratio = view_.devicePixelRatioF();
    // The pixmap is made in device pixels and then told the ratio, which keeps it sharp: at ratio
    // 2 a 40 × 16 chip gets 80 × 32 pixels and still draws at 40 × 16.
    QPixmap chip(chip_->size() * ratio);
    chip.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels. The transparent fill, and rendering without the window
    // background, let the row's hover colour show around the chip.
    chip.fill(Qt::transparent);
    chip_->render(&chip, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(x, top, chip);
    x += chip_->width() + Style::Spacing::xSmall;
    int right = bounds.right() + 1 - InspectorStyle::rowPadding;
    if (hovering) {
        for (const auto& [button, symbol] : {std::pair(NoteRowLayout::copyButton(bounds), QStringLiteral("doc.on.doc")),
                                             std::pair(NoteRowLayout::deleteButton(bounds), QStringLiteral("trash"))}) {
            const QPointF centre = QRectF(button).center();
            drawSymbol(*painter, symbol,
                       QRectF(centre - QPointF(symbolSide, symbolSide) / 2, QSizeF(symbolSide, symbolSide)),
                       ink.secondary, ratio);
        }
        // While the buttons show, the text ends before Copy instead of running beneath the
        // symbols.
        right = NoteRowLayout::copyButton(bounds).left() - Style::Spacing::xSmall;
    }
    const QFont font = NoteRowLayout::bodyFont(view_.font());
    const QRect body(x, top, std::max(0, right - x), QFontMetrics(font).lineSpacing() * bodyLines);
    // The body rectangle is two lines high even in a one-line row, so it is cut to the row's
    // bounds to stay out of the row below. The restore() at the end lifts the clip.
    painter->setClipRect(body.intersected(bounds));
    painter->setFont(font);
    painter->setPen(ink.primary);
    painter->drawText(body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown->note.body.left(drawnCharacters));
    painter->restore();
}

bool NoteRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    const NoteListRow* shown = rows_.row(index.row());
    if (!event || !shown || event->type() != QEvent::ToolTip || shown->kind != NoteListRow::Kind::note)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString text;
    if (NoteRowLayout::copyButton(option.rect).contains(event->pos())) text = tr("Copy Note");
    if (NoteRowLayout::deleteButton(option.rect).contains(event->pos())) text = tr("Delete Note");
    // Over the rest of a note row, a tip left from one of the buttons has to disappear.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

// The view.

NoteRowsView::NoteRowsView(QWidget* parent)
    : QListView(parent), rows_(new NoteRowsModel(this)), delegate_(new NoteRowDelegate(*rows_, *this)) {
    setModel(rows_);
    setItemDelegate(delegate_);
    InspectorStyle::setUpRowList(*this);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The size hint is a sum over the rows, so the surrounding layout must be told when their
    // number changes.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows_, signal, this, [this] { updateGeometry(); });
}

QSize NoteRowsView::sizeHint() const {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width(), 0);
    int height = 0;
    for (int index = 0; index < rows_->rowCount(); ++index)
        height += delegate_->sizeHint(option, rows_->index(index)).height();
    return {QListView::sizeHint().width(), height};
}

// Using the full height as the minimum keeps a layout from squeezing the list, which has no
// vertical scroll bar to reach hidden rows. The width may shrink to nothing.
QSize NoteRowsView::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRect NoteRowsView::rowRect(int index) const { return visualRect(rows_->index(index)); }

void NoteRowsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The notes wrap anew at another width.
    updateGeometry();
}

bool NoteRowsView::event(QEvent* event) {
    // Inks are looked up while painting, so a repaint is enough to take on new ones.
    if (event->type() == ViewEnvironment::changeEvent()) viewport()->update();
    return QListView::event(event);
}

// Remembers the note's id rather than its row, since rows can shift before the release. A press on
// a file row or with another button clears it.
void NoteRowsView::mousePressEvent(QMouseEvent* event) {
    const NoteListRow* shown = rows_->row(indexAt(event->position().toPoint()).row());
    pressed_ = event->button() == Qt::LeftButton && shown && shown->kind == NoteListRow::Kind::note
                   ? std::optional(shown->note.id)
                   : std::nullopt;
    event->accept();
}

void NoteRowsView::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any check, so a release that comes to nothing leaves no stale press behind.
    const std::optional<QUuid> pressed = std::exchange(pressed_, std::nullopt);
    event->accept();
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const NoteListRow* shown = rows_->row(index.row());
    // A click counts only if the release lands on the note that was pressed; the release position
    // then picks the signal. With nothing pressed, the empty optional equals no id and the release
    // is dropped.
    if (event->button() != Qt::LeftButton || !shown || shown->kind != NoteListRow::Kind::note ||
        pressed != shown->note.id)
        return;
    // Later: the signal may take the row away.
    const ReviewNote note = shown->note;
    const QRect row = visualRect(index);
    if (NoteRowLayout::copyButton(row).contains(at))
        emit copyRequested(note);
    else if (NoteRowLayout::deleteButton(row).contains(at))
        emit deleteRequested(note);
    else
        emit noteClicked(note);
}

// Qt sends the second press of a double click here, so pressed_ stays empty and the second release
// emits nothing: a double click acts once.
void NoteRowsView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void NoteRowsView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    viewport()->update();
}

void NoteRowsView::contextMenuEvent(QContextMenuEvent* event) {
    const NoteListRow* shown = rows_->row(indexAt(event->pos()).row());
    if (!shown || shown->kind != NoteListRow::Kind::file) return;
    event->accept();
    // Sends both paths: the full one to find the notes by, the shown one for the menu's wording.
    emit fileMenuRequested(shown->path, shown->shownPath, event->globalPos());
}
