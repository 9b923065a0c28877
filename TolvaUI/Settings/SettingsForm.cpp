/*
 * Builds a scrolling form from sections of rows and restyles it in place when the stored design
 * changes. SettingsForm listens for that change, sets the width and margins of its column and
 * passes the design to each section directly in it. A section wraps each row in a frame, and
 * relayout() rebuilds the card from these frames, leaving out rows their owners hid and drawing
 * new lines between the rest. Adding a row, hiding or showing one, and changing the design all end
 * there. The grouped card's fill and border are painted by the section itself, behind the rows.
 */
#include "TolvaUI/Settings/SettingsForm.h"

#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/TextWidth.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace ControlPainting;
namespace Metrics = Style::Settings;

namespace {

// The colour is asked for at each paint, so the line keeps none that could go stale.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), Metrics::hairline));
    }
};

// One row with its padding and least height.
QWidget* rowFrame(QWidget* row, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    // The row must stay the first item of this layout: relayout(), rows() and eventFilter() find
    // it there. Adding it also makes it the frame's child. The margins are set in relayout(), as
    // they depend on the design.
    layout->addWidget(row);
    frame->setMinimumHeight(Metrics::rowMinimumHeight);
    return frame;
}

// Hidden by its owner, rather than not shown yet.
bool isHiddenRow(const QWidget& row) {
    // A child that is not shown yet is marked hidden too, but without the explicit mark. Testing
    // both keeps rows that merely wait for their window from being dropped.
    return row.testAttribute(Qt::WA_WState_ExplicitShowHide) && row.testAttribute(Qt::WA_WState_Hidden);
}

}  // namespace

SettingsRowLabel::SettingsRowLabel(const QString& title, const QStringList& descriptions, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::labelSpacing);
    // Without a title the descriptions stand alone, with no empty line above them.
    if (!title.isEmpty()) {
        auto* titleLabel = new InkLabel(title, InkLevel::primary, Metrics::titlePointSize, QFont::Normal, this);
        titleLabel->setWordWrap(false);
        column->addWidget(titleLabel);
    }
    for (const QString& description : descriptions)
        column->addWidget(
            new InkLabel(description, InkLevel::secondary, Metrics::descriptionPointSize, QFont::Normal, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SettingsRow::SettingsRow(QWidget* label, QWidget* control, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Metrics::rowSpacing);
    // The label takes all the spare width, which pushes the control to the end of the row; the
    // control keeps the size it hints at, whatever policy it came with.
    row->addWidget(label, 1);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(control, 0, Qt::AlignVCenter);
}

SettingsPicker::SettingsPicker(QWidget* parent) : QComboBox(parent) {
    setFrame(false);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

// A value that no item carries gives index -1, which clears the choice.
void SettingsPicker::select(const QVariant& value) { setCurrentIndex(findData(value)); }

// Measures every item and not just the current one, so the width stays put when the choice
// changes. Texts 40 and 60 wide give 60 plus the gap and the chevron; with no items just the gap
// and the chevron remain.
QSize SettingsPicker::sizeHint() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, textWidth(font(), itemText(i)));
    return {widest + Metrics::pickerGap + Metrics::pickerChevron,
            std::max(fontMetrics().height(), Metrics::pickerChevron)};
}

// The same as the hint, so a layout does not squeeze the picker below its widest text.
QSize SettingsPicker::minimumSizeHint() const { return sizeHint(); }

void SettingsPicker::paintEvent(QPaintEvent*) {
    // A borderless menu button: the choice and a chevron, no box.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    const QColor ink = ViewEnvironment::ink(*this, InkLevel::primary);
    // Takes off the same width that sizeHint() adds, so at the hinted size the widest text has its
    // full room; in a narrower picker it is elided.
    const QRect text = rect().adjusted(0, 0, -(Metrics::pickerGap + Metrics::pickerChevron), 0);
    painter.setPen(ink);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, text.width()));
    const QRectF chevron(width() - Metrics::pickerChevron, (height() - Metrics::pickerChevron) / 2.0,
                         Metrics::pickerChevron, Metrics::pickerChevron);
    drawSymbol(painter, QStringLiteral("chevron.up.chevron.down"), chevron,
               ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF());
}

SettingsFormSection::SettingsFormSection(const QString& header, const QString& footer, const InterfaceStyle& style,
                                         QWidget* parent)
    : QWidget(parent), style_(style), candidate_(SettingsFormCandidate::custom), headerText_(header),
      card_(new QWidget(this)), cardLayout_(new QVBoxLayout(card_)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!header.isEmpty()) {
        // Made empty: setCandidate() fills in the text, in the letter case of the design.
        header_ = new InkLabel({}, InkLevel::tertiary, Metrics::headerPointSize, QFont::DemiBold, this);
        header_->setWordWrap(false);
        column->addWidget(header_);
        column->addSpacing(Metrics::headerGap);
    }
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(0);
    column->addWidget(card_);
    if (!footer.isEmpty()) {
        column->addSpacing(Metrics::footerGap);
        footer_ = new InkLabel(footer, InkLevel::primary, Metrics::footerPointSize, QFont::Normal, this);
        column->addWidget(footer_);
    }
    // Comes last, as it works on the header and the card's layout made above. It also runs the
    // first relayout().
    setCandidate(candidate_);
}

void SettingsFormSection::addRow(QWidget* row) {
    rowFrames_.append(rowFrame(row, card_));
    // A row its owner hides takes its frame and lines with it, so no empty row shows.
    row->installEventFilter(this);
    relayout();
}

bool SettingsFormSection::eventFilter(QObject* watched, QEvent* event) {
    // A row gets these when it is itself hidden or shown, even while the section is off the
    // screen.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (QWidget* frame : rowFrames_) {
            QWidget* row = frame->layout()->itemAt(0)->widget();
            // Only a row whose state differs from its frame's calls for a new layout; relayout()
            // then brings the two into line.
            if (row == watched && isHiddenRow(*row) != isHiddenRow(*frame)) {
                relayout();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

SettingsSwitch* SettingsFormSection::addToggle(const QString& title, bool isOn, const QStringList& descriptions) {
    auto* toggle = new SettingsSwitch(style_);
    toggle->setChecked(isOn);
    toggle->setAccessibleName(title);
    // Nothing here has a parent yet. The layouts adopt each widget as it is added, so the section
    // owns the switch that the caller gets back.
    addRow(new SettingsRow(new SettingsRowLabel(title, descriptions), toggle));
    return toggle;
}

void SettingsFormSection::addLabeledContent(const QString& title, QWidget* content, const QStringList& descriptions) {
    // Gives the content the point size of the title, so both ends of the row match.
    content->setFont(designFont(content->font(), Metrics::titlePointSize));
    addRow(new SettingsRow(new SettingsRowLabel(title, descriptions), content));
}

QLabel* SettingsFormSection::addLabeledValue(const QString& title, const QString& value,
                                             const QStringList& descriptions) {
    auto* label = new QLabel(value);
    addLabeledContent(title, label, descriptions);
    return label;
}

SettingsPicker* SettingsFormSection::addPicker(const QString& title, const QStringList& descriptions) {
    auto* picker = new SettingsPicker;
    picker->setAccessibleName(title);
    addLabeledContent(title, picker, descriptions);
    return picker;
}

void SettingsFormSection::setHeaderAccessory(QWidget* accessory) {
    // A section made without a header has no row to put the accessory in, and leaves it untouched.
    if (!header_) return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* row = new QHBoxLayout;
    row->setSpacing(Metrics::headerGap + 2);
    // Only the header leaves the column. The spacing after it stays, so the new row put in at 0
    // keeps the same gap to the card.
    column->removeWidget(header_);
    row->addWidget(header_);
    row->addWidget(accessory);
    row->addStretch(1);
    column->insertLayout(0, row);
}

void SettingsFormSection::addFooterWidget(QWidget* footer) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(Metrics::footerGap);
    footer->setParent(this);
    column->addWidget(footer);
}

QList<QWidget*> SettingsFormSection::rows() const {
    QList<QWidget*> rows;
    // Hidden rows are included, in the order they were added.
    for (QWidget* frame : rowFrames_) rows.append(frame->layout()->itemAt(0)->widget());
    return rows;
}

int SettingsFormSection::hairlineCount() const { return int(hairlines_.size()); }

bool SettingsFormSection::isGrouped() const { return candidate_ == SettingsFormCandidate::grouped; }

void SettingsFormSection::setCandidate(int candidate) {
    candidate_ = candidate;
    if (header_) {
        QFont font = designFont(
            header_->font(), isGrouped() ? Metrics::groupedHeaderPointSize : Metrics::headerPointSize, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, isGrouped() ? 0 : Metrics::headerTracking);
        header_->setFont(font);
        // The text is kept as it was given, so a change back to the grouped design restores its
        // letter case.
        header_->setText(isGrouped() ? headerText_ : headerText_.toUpper());
    }
    relayout();
}

// Emptying the layout deletes its items and not the widgets in them: the frames stay children of
// the card and are used again, while the lines are made anew each time.
void SettingsFormSection::relayout() {
    while (cardLayout_->count() > 0) delete cardLayout_->takeAt(0);
    // Later: a row can change while the card shows its children, which it walks meanwhile.
    for (QWidget* line : std::exchange(hairlines_, {})) {
        line->hide();
        line->deleteLater();
    }
    const int inset = isGrouped() ? Metrics::groupedRowInset : 0;
    const auto addHairline = [&] {
        auto* line = new Hairline(card_);
        hairlines_.append(line);
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(inset, 0, inset, 0);
        indented->addWidget(line);
        cardLayout_->addLayout(indented);
    };
    // The custom design rules a headed section off above and below; the grouped
    // design's card has edges of its own, so lines go only between its rows.
    const bool ruled = !isGrouped() && header_;
    int shown = 0;
    for (QWidget* frame : rowFrames_) {
        if (isHiddenRow(*frame->layout()->itemAt(0)->widget())) {
            frame->hide();
            continue;
        }
        // Only a frame hidden by an earlier pass needs this; one that has not been shown yet comes
        // up with the card.
        if (isHiddenRow(*frame)) frame->show();
        // The count goes up whichever side decides. Take three rows with the middle one hidden:
        // under a header the custom design draws lines above, between and below, 3 in all, and the
        // grouped design draws 1.
        if (shown++ > 0 || ruled) addHairline();
        frame->layout()->setContentsMargins(inset, Metrics::rowPadding, inset, Metrics::rowPadding);
        cardLayout_->addWidget(frame);
    }
    // With all rows hidden there is no line above either, so none is left standing alone.
    if (ruled && shown > 0) addHairline();
    // A child made while the card is already on screen starts out hidden.
    for (QWidget* line : hairlines_) line->show();
    // The grouped card is painted by this widget, and may have to appear or go with this change.
    update();
}

void SettingsFormSection::paintEvent(QPaintEvent*) {
    // This also holds for a section that has no rows yet, so no empty card is drawn.
    if (!isGrouped() || std::ranges::all_of(rowFrames_, [](const QWidget* frame) { return isHiddenRow(*frame); }))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ViewEnvironment::ink(*this, InkLevel::primary);
    const QRectF card = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(ink, Metrics::groupedBorder), 1));
    painter.setBrush(withOpacity(ink, Metrics::groupedFill));
    painter.drawRoundedRect(card, Metrics::groupedRadius, Metrics::groupedRadius);
}

SettingsForm::SettingsForm(Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent)
    : QScrollArea(parent), defaults_(defaults), style_(style), candidate_(SettingsFormCandidate::read(defaults)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column_ = new QWidget(content);
    sections_ = new QVBoxLayout(column_);
    // Stays the last item and takes the spare height, so that the sections keep to the top.
    sections_->addStretch(1);
    row->addWidget(column_, 1);
    // Takes the width beyond the column's maximum, so the column stays at the leading side instead
    // of being centred.
    row->addStretch(0);
    setWidget(content);
    content->setAutoFillBackground(false);  // the scroll area turns it on; the form shows what lies behind
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key != SettingsFormCandidate::key) return;
        candidate_ = SettingsFormCandidate::read(defaults_);
        applyCandidate();
    });
    applyCandidate();
}

SettingsFormSection* SettingsForm::addSection(const QString& header, const QString& footer) {
    auto* section = new SettingsFormSection(header, footer, style_, column_);
    // A section starts out in the custom design, whatever the form shows.
    section->setCandidate(candidate_);
    // Goes in before the closing stretch: with two sections in place the count is 3 and the new
    // one lands at 2.
    sections_->insertWidget(sections_->count() - 1, section);
    return section;
}

void SettingsForm::addContent(QWidget* content) {
    content->setParent(column_);
    sections_->insertWidget(sections_->count() - 1, content);
}

void SettingsForm::applyCandidate() {
    const bool grouped = candidate_ == SettingsFormCandidate::grouped;
    if (grouped) {
        // Lifts the limit set by the other branch, as a form can change design more than once.
        column_->setMaximumWidth(QWIDGETSIZE_MAX);
        sections_->setContentsMargins(Metrics::groupedPadding, Metrics::groupedPadding, Metrics::groupedPadding,
                                      Metrics::groupedPadding);
        sections_->setSpacing(Metrics::groupedSectionSpacing);
    } else {
        column_->setMaximumWidth(Metrics::maxWidth);
        sections_->setContentsMargins(Metrics::horizontalPadding, Metrics::topPadding, Metrics::horizontalPadding,
                                      Metrics::bottomPadding);
        sections_->setSpacing(Metrics::sectionSpacing);
    }
    // Only direct children of the column: a section nested inside a widget given to addContent()
    // is not reached.
    for (auto* section : column_->findChildren<SettingsFormSection*>(Qt::FindDirectChildrenOnly))
        section->setCandidate(candidate_);
}
