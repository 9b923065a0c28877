/*
 * Gives the inspector's rows one shared look and builds the small widgets around them.
 * InspectorRow asks rowBackground for a fill from its selection, hover and ink, and
 * paintRowBackground draws it, so rows painted by a list's delegate can take the same shape. A
 * press alone raises no signal on a row. The section header keeps a single expanded flag; a click
 * on its label and a call from outside both go through setExpanded, which turns the chevron and
 * then announces the change.
 */
#include "Files/SidePanel/PanelStyle.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace ControlPainting;

namespace InspectorStyle {

std::optional<QColor> rowBackground(bool isSelected, bool isHovering, const QColor& primary) {
    if (isSelected) return withOpacity(primary, selectionFill);
    if (isHovering) return withOpacity(primary, hoverFill);
    return std::nullopt;
}

void paintRowBackground(QPainter& painter, const QRectF& rect, const std::optional<QColor>& fill) {
    // No fill means no drawing, and the painter's render hints stay as they were.
    if (!fill) return;
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect, rowRadius, *fill);
}

// Name and detail are escaped before they enter the markup, so a file called a<b>.txt shows as
// written instead of turning bold. The two-argument arg fills both places in one pass, so a %1
// inside the detail stays as text.
QString fileRowText(const QString& name, const QString& detail, bool struckThrough, const QColor& secondary) {
    QString text = name.toHtmlEscaped();
    if (struckThrough) text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
    if (detail.isEmpty()) return text;
    return text + QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1; font-size:small\">%2</span>")
                      .arg(secondary.name(QColor::HexArgb), detail.toHtmlEscaped());
}

void setUpRowList(QListView& list) {
    // Without tracking, mouse moves arrive only while a button is held, which is no use for a
    // hover fill.
    list.setMouseTracking(true);
    list.viewport()->setAttribute(Qt::WA_Hover);
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setFrameShape(QFrame::NoFrame);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setAutoFillBackground(false);
    list.viewport()->setAutoFillBackground(false);
}

QString sanitizedFieldText(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Walks whole code points, so a character outside the basic plane is judged once and not as
    // two surrogate halves.
    for (const char32_t scalar : text.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
            category == QChar::Other_Control) {
            // A line break or tab becomes a space and other control characters vanish: "a\tb"
            // gives "a b", and "a\r\nb" gives two spaces between the letters.
            if (QChar::isSpace(scalar)) kept += u' ';
            continue;
        }
        // The zero width joiner is the one format character kept, since joined emoji fall apart
        // without it.
        if (category == QChar::Other_Format && scalar != 0x200D) continue;
        // 0xFFFC counts as a symbol in Unicode, so no category test here would catch it.
        if (category == QChar::Other_PrivateUse || scalar == 0xFFFC) continue;
        kept += QString::fromUcs4(&scalar, 1);
    }
    return kept;
}

}  // namespace InspectorStyle

// The cell takes over the content as its child but has no parent itself; the caller must place it
// in a layout or otherwise own it.
QWidget* makeIconCell(QWidget* content) {
    auto* cell = new QWidget;
    cell->setFixedWidth(InspectorStyle::iconCellWidth);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return cell;
}

StatusLetter::StatusLetter(GitFileChange::Kind kind, QWidget* parent) : QLabel(parent), kind_(kind) {
    setFont(letterFont());
    setAlignment(Qt::AlignCenter);
    setFixedWidth(InspectorStyle::iconCellWidth);
    // setKind has no check for an unchanged kind, so this call fills in the letter and colour the
    // first time.
    setKind(kind);
}

QFont StatusLetter::letterFont() { return MonoFont::font(Style::typePoints(10), QFont::Bold); }

void StatusLetter::setKind(GitFileChange::Kind kind) {
    kind_ = kind;
    setText(GitFileChange::letter(kind));
    QPalette shown = palette();
    shown.setColor(QPalette::WindowText, FileStatusIndex::color(kind, InterfaceStyle::shared()));
    setPalette(shown);
}

InspectorRow::InspectorRow(int minimumHeight, QWidget* parent) : HoverTracked(parent), content_(new QHBoxLayout(this)) {
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover fill depends on.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(minimumHeight);
    content_->setContentsMargins(InspectorStyle::rowPadding, 0, InspectorStyle::rowPadding, 0);
    content_->setSpacing(0);
}

void InspectorRow::setSelected(bool selected) {
    if (isSelected_ == selected) return;
    isSelected_ = selected;
    update();
}

std::optional<QColor> InspectorRow::background() const {
    return InspectorStyle::rowBackground(isSelected_, isHovering(), ViewEnvironment::ink(*this, InkLevel::primary));
}

void InspectorRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    InspectorStyle::paintRowBackground(painter, rect(), background());
}

void InspectorRow::mousePressEvent(QMouseEvent* event) {
    isPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void InspectorRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press that began on this row and a release inside it. Pressing,
    // dragging off the row and letting go gives nothing.
    const bool click = isPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    isPressed_ = false;
    event->accept();
    if (click) emit clicked(event->modifiers());
}

// Qt sends this event in place of the second press, so isPressed_ stays false and the release that
// follows emits no second `clicked`. A double click thus gives one `clicked`, then one
// `doubleClicked`.
void InspectorRow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

class InspectorSectionHeader::Chevron final : public QWidget {
public:
    Chevron() { setFixedSize(InspectorStyle::iconCellWidth, InspectorStyle::iconCellWidth); }
    void setExpanded(bool expanded) {
        expanded_ = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The QRectF centre of the 16 wide square is (8, 8); the integer QRect would round it to
        // (7, 7) and the chevron would wobble as it turns.
        const QPointF centre = QRectF(rect()).center();
        // Moving to the centre and back makes the rotation turn about the middle, not the top left
        // corner. At 90 degrees the right-pointing chevron points down.
        painter.translate(centre);
        painter.rotate(expanded_ ? 90 : 0);
        painter.translate(-centre);
        drawSymbol(painter, QStringLiteral("chevron.right"), QRectF(centre - QPointF(4.5, 4.5), QSizeF(9, 9)),
                   ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF());
    }

private:
    bool expanded_ = false;
};

namespace {

// The header's label: the whole rectangle takes the click.
class HeaderButton final : public QWidget {
public:
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The labels and the chevron inside do not handle the mouse, so events on them come up to
        // this widget.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

InspectorSectionHeader::InspectorSectionHeader(const QString& title, std::optional<int> count,
                                               const QString& countSuffix, bool isExpanded, QWidget* actions,
                                               QWidget* parent)
    : QWidget(parent), chevron_(new Chevron), count_(new QLabel), countSuffix_(countSuffix), isExpanded_(isExpanded) {
    setFixedHeight(height);
    auto* button = new HeaderButton;
    button->onClick = [this] { setExpanded(!isExpanded_); };
    button_ = button;
    auto* label = new QHBoxLayout(button);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(0);
    label->addWidget(chevron_);
    label->addSpacing(6);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont semibold = designFont(titleLabel->font(), 11, QFont::DemiBold);
    titleLabel->setFont(semibold);
    InkTint::apply(*titleLabel, InkLevel::secondary);
    label->addWidget(titleLabel);
    count_->setFont(designFont(count_->font(), 11));
    count_->setContentsMargins(5, 0, 0, 0);
    InkTint::apply(*count_, InkLevel::tertiary);
    label->addWidget(count_);
    label->addStretch(1);
    label->addSpacing(6);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(InspectorStyle::rowPadding, 0, InspectorStyle::rowPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(button, 1);
    // The actions stand outside the button, so a click on them does not toggle the section.
    if (actions) layout->addWidget(actions);
    // The starting state goes straight to the chevron, so building a header announces nothing.
    chevron_->setExpanded(isExpanded);
    setCount(count);
}

void InspectorSectionHeader::setExpanded(bool expanded) {
    // Ends the round trip when a listener of expandedChanged sets the same value again.
    if (isExpanded_ == expanded) return;
    isExpanded_ = expanded;
    chevron_->setExpanded(expanded);
    emit expandedChanged(expanded);
}

void InspectorSectionHeader::setCount(std::optional<int> count) {
    // A count of 0 is still shown; only an absent one hides the label. With 3 and the suffix "+"
    // the text is "3+".
    count_->setVisible(count.has_value());
    count_->setText(count ? QString::number(*count) + countSuffix_ : QString());
}

std::optional<QString> InspectorSectionHeader::countText() const {
    // isHidden reads the label's own flag, so the answer is right even before the window is on
    // screen, when isVisible would be false.
    if (count_->isHidden()) return std::nullopt;
    return count_->text();
}
