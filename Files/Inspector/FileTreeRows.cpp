/*
 * Draws the lines of the file tree: a row for an entry and a row for typing a name. The entry row
 * keeps its last Values and pushes them into its child widgets through setValues, which the
 * constructor, callers and a change of the view environment all go through. The name is painted by
 * its own widget so that matched ranges can be marked. Both rows use the same paddings, indent and
 * chevron width, so an entry's icon stays in its column when the edit row takes its place.
 */
#include "Files/Inspector/FileTreeRows.h"

#include "Files/FileTree/InlineNameField.h"
#include "Files/Inspector/FileTreeDisplay.h"
#include "Files/Inspector/InspectorIconButton.h"
#include "Platform/SymbolImage.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace ControlPainting;

namespace {

// Shared by the chevron widget and by the edit row, which leaves this width empty in its place.
constexpr int chevronWidth = 12;
constexpr double chevronSize = 9;
constexpr double nameSize = 12;

QFont nameFont(QFont font, bool isItalic) {
    font = designFont(font, nameSize);
    font.setItalic(isItalic);
    return font;
}

}  // namespace

HighlightedName::HighlightedName(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The font is set before updateGeometry() because both size hints measure the name with the
// widget's own font; italic text may have another width.
void HighlightedName::show(const QString& name, const QList<std::pair<qsizetype, qsizetype>>& highlights,
                           const QColor& color, bool isItalic) {
    name_ = name;
    highlights_ = highlights;
    color_ = color;
    setFont(nameFont(font(), isItalic));
    updateGeometry();
    update();
}

QSize HighlightedName::sizeHint() const {
    return {fontMetrics().horizontalAdvance(name_), fontMetrics().height()};
}

// A minimum width of zero lets the layout squeeze a long name below its full width; paintEvent
// then elides it.
QSize HighlightedName::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void HighlightedName::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // Centres the line of text vertically: in a height of 28 with a font 15 high and an ascent of
    // 12, the baseline is 6 + 12 = 18.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    if (metrics.horizontalAdvance(name_) <= width()) {
        const QColor orange = withOpacity(QColor::fromRgb(Style::SystemColor::orange), InspectorStyle::highlightOpacity);
        for (const auto& [start, length] : highlights_) {
            // Positions come from measuring text, not from counting characters: for the range (3,
            // 2) in "readme", the mark starts after the width of "rea" and is as wide as "dm".
            const int left = metrics.horizontalAdvance(name_.left(start));
            const int span = metrics.horizontalAdvance(name_.mid(start, length));
            painter.fillRect(QRect(left, (height() - metrics.height()) / 2, span, metrics.height()), orange);
        }
        // The marks are filled first so that the letters lie on top of them.
        painter.setPen(color_);
        painter.drawText(0, baseline, name_);
        return;
    }
    painter.setPen(color_);
    painter.drawText(0, baseline, metrics.elidedText(name_, Qt::ElideMiddle, width()));
}

// Keeps its fixed width for a file too and merely paints nothing, so the icons of files and
// folders at one depth line up.
class FileTreeRowView::Chevron final : public QWidget {
public:
    Chevron() { setFixedSize(chevronWidth, chevronWidth); }
    void set(bool isFolder, bool isExpanded) {
        isFolder_ = isFolder;
        isExpanded_ = isExpanded;
        update();
    }
    bool isExpanded() const { return isExpanded_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isFolder_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the symbol turn in place. A quarter turn
        // takes the right-pointing chevron of a closed folder to the downward one of an open
        // folder.
        painter.translate(centre);
        painter.rotate(isExpanded_ ? 90 : 0);
        painter.translate(-centre);
        drawSymbol(painter, QStringLiteral("chevron.right"),
                   QRectF(centre - QPointF(chevronSize, chevronSize) / 2, QSizeF(chevronSize, chevronSize)),
                   ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF());
    }

private:
    bool isFolder_ = false;
    bool isExpanded_ = false;
};

FileTreeRowView::FileTreeRowView(Values values, QWidget* parent)
    : InspectorRow(InspectorStyle::rowHeight, parent),
      chevron_(new Chevron),
      icon_(new FileIconView(FileIconView::Kind::file({}), 16)),
      name_(new HighlightedName),
      letter_(new StatusLetter(GitFileChange::Kind::modified)),
      spinner_(new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared())),
      warning_(new QLabel) {
    spinner_->setFixedSize(12, 12);
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the ratio: at a ratio of 2 the image is 24 by
    // 24 pixels but still takes up 12 by 12 points.
    QPixmap triangle = QPixmap::fromImage(Platform::SymbolImage::render(
        QStringLiteral("exclamationmark.triangle.fill"), QSize(12, 12) * ratio, QColor::fromRgb(Style::SystemColor::orange)));
    triangle.setDevicePixelRatio(ratio);
    warning_->setPixmap(triangle);
    warning_->setToolTip(tr("Can't read this folder"));
    QHBoxLayout* row = content();
    row->addWidget(chevron_);
    row->addSpacing(2);
    row->addWidget(makeIconCell(icon_));
    row->addSpacing(6);
    // The only stretching item, so the name takes the spare width and the letter, spinner and
    // warning sit at the right edge.
    row->addWidget(name_, 1);
    row->addSpacing(4);
    row->addWidget(letter_);
    row->addWidget(spinner_);
    row->addWidget(warning_);
    // Comes last because it writes to all the child widgets and to the layout's margins.
    setValues(std::move(values));
}

// Brings every child in line with the new values, whatever the row showed before, so one widget
// can be reused for another entry. It must set both outcomes of each condition, or a spinner or
// letter of the former entry would linger.
void FileTreeRowView::setValues(Values values) {
    values_ = std::move(values);
    const FileTreeRow& row = values_.row;
    const bool isFolder = row.node.isDirectory;
    // Only the left margin grows with depth: an entry at depth 2 begins two indent steps further
    // in than one at depth 0, and the right edge stays put.
    content()->setContentsMargins(InspectorStyle::rowPadding + row.depth * InspectorStyle::indentPerLevel, 0,
                                  InspectorStyle::rowPadding, 0);
    chevron_->set(isFolder, row.isExpanded);
    icon_->setKind(isFolder ? FileIconView::Kind::folder(row.node.name) : FileIconView::Kind::file(row.node.name));
    QColor color;
    switch (FileTreeDisplay::nameInk(values_.status, row.isIgnored)) {
    // Dereferencing the status relies on nameInk answering Ink::status only when there is one.
    case FileTreeDisplay::Ink::status: color = FileStatusIndex::color(*values_.status, InterfaceStyle::shared()); break;
    case FileTreeDisplay::Ink::primary: color = ViewEnvironment::ink(*this, InkLevel::primary); break;
    case FileTreeDisplay::Ink::tertiary: color = ViewEnvironment::ink(*this, InkLevel::tertiary); break;
    }
    name_->show(row.node.name, FileTreeDisplay::highlights(row.node.name, values_.highlights), color, row.isIgnored);
    // A folder with a status gets no letter; its status can show only in the colour of its name.
    letter_->setVisible(!isFolder && values_.status);
    if (values_.status) letter_->setKind(*values_.status);
    spinner_->setVisible(row.contents == FileTreeRow::Contents::loading);
    warning_->setVisible(row.contents == FileTreeRow::Contents::unreadable);
    setToolTip(plainToolTip(row.node.path));
    setSelected(values_.isSelected);
    update();
}

// setValues takes its argument by value, so passing values_ hands it a copy and not the object it
// is about to overwrite.
bool FileTreeRowView::event(QEvent* event) {
    // The name is drawn in the ink: again whenever it changes.
    if (event->type() == ViewEnvironment::changeEvent()) setValues(values_);
    return InspectorRow::event(event);
}

// Asks isHidden() and not isVisible(), which would be false for as long as the row itself is not
// on screen.
bool FileTreeRowView::showsStatusLetter() const {
    return !letter_->isHidden();
}

void FileTreeRowView::hoverChanged() {
    InspectorRow::hoverChanged();
    emit hovered(isHovering());
}

// The drop outline goes over the base row's painting but under the icon and name, since child
// widgets are painted after their parent.
void FileTreeRowView::paintEvent(QPaintEvent* event) {
    InspectorRow::paintEvent(event);
    if (!values_.isDropTarget) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = InterfaceStyle::platformAccentColor();
    QPainterPath outline;
    // Inset by half of the 1.5-point pen, so the whole stroke falls inside the widget and is not
    // clipped.
    const QRectF inside = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    outline.addRoundedRect(inside, InspectorStyle::rowRadius, InspectorStyle::rowRadius);
    painter.fillPath(outline, withOpacity(accent, InspectorStyle::dropTargetFill));
    painter.setPen(QPen(accent, 1.5));
    painter.drawPath(outline);
}

// The field receives a copy of cancel because the Cancel button below needs it as well; commit
// goes to the field alone and can be moved.
FileTreeEditRow::FileTreeEditRow(int depth, FileIconView::Kind icon, const QString& initial, bool selectsStem,
                                 std::function<void(const QString&)> commit, std::function<void()> cancel,
                                 QWidget* parent)
    : QWidget(parent), field_(new InlineNameField(initial, selectsStem, std::move(commit), cancel)) {
    setMinimumHeight(InspectorStyle::rowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(InspectorStyle::rowPadding + depth * InspectorStyle::indentPerLevel, 0,
                            InspectorStyle::rowPadding, 0);
    row->setSpacing(0);
    // Stands in for the chevron and the gap after it, 12 + 2 = 14 points, as in an entry's row.
    row->addSpacing(chevronWidth + 2);
    row->addWidget(makeIconCell(new FileIconView(std::move(icon), 16)));
    row->addSpacing(6);
    field_->setFixedHeight(22);
    field_->setTextMargins(5, 0, 5, 0);
    field_->setFrame(false);
    // The row draws the field's rounded ground and accent border.
    QPalette clear = field_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(clear);
    row->addWidget(field_, 1);
    row->addSpacing(2);
    // Done ends the field's editing by taking its focus away: it commits as Return does.
    row->addWidget(InspectorIconButton::make(tr("Done (Return)"), QStringLiteral("checkmark"), [] {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }));
    row->addWidget(InspectorIconButton::make(tr("Cancel (Esc)"), QStringLiteral("xmark"), std::move(cancel)));
}

// Painted by the row around the field's geometry, which is in the row's coordinates; the field's
// transparent base lets this ground show through. The half-point inset keeps the 1-point border
// within the field's bounds.
void FileTreeEditRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(field_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, InspectorStyle::rowRadius, InspectorStyle::rowRadius);
    painter.fillPath(shape, withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.06));
    painter.setPen(QPen(withOpacity(InterfaceStyle::platformAccentColor(), 0.7), 1));
    painter.drawPath(shape);
}
