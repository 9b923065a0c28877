/*
 * Builds the card in which a note is typed and keeps its field and a shared draft in step, in both
 * directions. Typing updates the draft, and the draft's signal refreshes the field and the save
 * button. Saving hands the trimmed text to the callback and does not reset the draft itself, while
 * cancelling resets it. The draft belongs to someone else, so each handler tests draft_ before
 * using it.
 */
#include "Files/ReviewNotes/NoteEditorCard.h"

#include "Files/ReviewNotes/NoteCardView.h"
#include "Files/ReviewNotes/NoteTextView.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The note field's rounded ground, in its card's theme, with its accent outline.
class FieldGround final : public QWidget {
public:
    // The card is held by reference and must outlive this widget, which it does as its parent. Its
    // theme is read at each paint, so no copy of the fill colour has to be kept up to date.
    FieldGround(const CardFrame& card, QColor border, QWidget* parent)
        : QWidget(parent), card_(card), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = NoteEditorCard::fieldRadius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            card_.foreground(card_.theme().isDark ? NoteEditorCard::darkFieldFill : NoteEditorCard::lightFieldFill));
        // The fill covers the whole rectangle, while the outline below uses the inset one so that
        // its 1-wide stroke is not cut off at the edges.
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds, radius - 0.5, radius - 0.5);
    }

private:
    const CardFrame& card_;
    QColor border_;
};

}  // namespace

NoteEditorCard::NoteEditorCard(const QString& title, const QString& saveTitle, NoteDraft& draft, const CodeTheme& theme,
                               std::function<void(const QString&)> save, QWidget* parent)
    : CardFrame(theme, parent), draft_(&draft), save_(std::move(save)) {
    content()->setSpacing(spacing);
    heading_ = new QLabel(title, this);
    QFont caption = font();
    caption.setPointSizeF(Style::typePoints(NoteCardView::captionPoints));
    caption.setWeight(QFont::DemiBold);
    heading_->setFont(caption);
    content()->addWidget(heading_);

    QColor border = accent();
    border.setAlphaF(float(fieldBorderOpacity));
    auto* ground = new FieldGround(*this, border, this);
    auto* groundLayout = new QVBoxLayout(ground);
    groundLayout->setContentsMargins(fieldHorizontalPadding, fieldVerticalPadding, fieldHorizontalPadding,
                                     fieldVerticalPadding);
    field_ = new NoteTextView(ground);
    field_->setPlaceholder(QCoreApplication::translate("ReviewNotes", "Add note for the AI"));
    // Filled before onTextChange is connected, so loading the draft's text does not write it back.
    field_->setText(draft.text());
    // The field's submit and the save button share saveStep(), so both apply the same trimming and
    // empty check.
    field_->submit = [this] { saveStep(); };
    field_->cancel = [this] {
        if (draft_) draft_->reset();
    };
    connect(field_, &BoundTextView::onTextChange, this, [this](const QString& text) {
        // Typing "a" sets the draft to "a", whose textChanged then sets the field to the text it
        // already holds; a repeated setText("a") would end at the draft's equality check.
        if (draft_) draft_->setText(text);
    });
    groundLayout->addWidget(field_);
    content()->addWidget(ground);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The card stands in a code view, whose font its buttons would otherwise take.
    QFont interface = QApplication::font("QPushButton");
    // Setting the family and size to their own values looks idle, but it marks them as explicitly
    // set in the QFont. Without that, setFont() would let the parent's font fill them in.
    interface.setFamily(interface.family());
    interface.setPointSizeF(interface.pointSizeF());
    cancelButton_ = new QPushButton(QCoreApplication::translate("ReviewNotes", "Cancel"), this);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (draft_) draft_->reset();
    });
    cancelButton_->setFont(interface);
    buttons->addWidget(cancelButton_);
    saveButton_ = new QPushButton(saveTitle + QStringLiteral(" \u21B5"), this);
    saveButton_->setDefault(true);
    saveButton_->setFont(interface);
    connect(saveButton_, &QPushButton::clicked, this, &NoteEditorCard::saveStep);
    buttons->addWidget(saveButton_);
    content()->addLayout(buttons);

    // This also carries changes made elsewhere: when a reset clears a draft that had text, the
    // field empties and the save button turns off.
    connect(&draft, &NoteDraft::textChanged, this, [this] {
        if (!draft_) return;
        field_->setText(draft_->text());
        refreshSaveButton();
    });
    // Both calls use the field or the buttons, so they come after everything is built.
    applyTheme();
    refreshSaveButton();
}

void NoteEditorCard::applyTheme() {
    QPalette headingColors = heading_->palette();
    headingColors.setColor(QPalette::WindowText, foreground(NoteCardView::secondaryAlpha));
    heading_->setPalette(headingColors);
    field_->setTextColor(foreground(1));
    // The buttons stand on the card: the application's palette would leave the theme's ink on
    // a ground of the other brightness.
    for (QPushButton* button : {cancelButton_, saveButton_}) {
        QPalette colors = button->palette();
        colors.setColor(QPalette::Button, qColor(theme().background));
        colors.setColor(QPalette::ButtonText, foreground(1));
        // The two-argument setColor() above covers all colour groups, the disabled one included,
        // so this dimmer ink has to be set after it.
        colors.setColor(QPalette::Disabled, QPalette::ButtonText, foreground(NoteCardView::secondaryAlpha));
        button->setPalette(colors);
    }
}

void NoteEditorCard::saveStep() {
    if (!draft_) return;
    // Only the text handed on is trimmed: "  fix this " is saved as "fix this", while the draft
    // keeps its spaces. Text of nothing but spaces is not saved; the check is needed here because
    // the field's submit does not pass through the button's enabled state.
    const QString text = draft_->text().trimmed();
    if (!text.isEmpty() && save_) save_(text);
}

// Uses the same trimmed test as saveStep(), so the button is enabled just when there is text to
// save; the two must change together.
void NoteEditorCard::refreshSaveButton() { saveButton_->setEnabled(draft_ && !draft_->text().trimmed().isEmpty()); }
