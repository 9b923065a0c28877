/*
 * Shows one stored note with a header row above its text, and swaps what stands at the header's
 * right end by state. Hover changes and setSending() both lead to refreshStatus(), which alone
 * decides between the sending indicator, the action buttons and neither. The same step asks the
 * owner where the note can go and keeps the answer for the send menu. Clicks go out through the
 * Actions callbacks; the card changes no stored note itself.
 */
#include "Files/ReviewNotes/NoteCardView.h"

#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int headerSpacing = 8;
constexpr int bodySpacing = 4;
constexpr int iconSide = 12;
constexpr int spinnerSide = 10;

// Works on a copy, so family, weight and style come from the base font and just the size differs.
QFont sized(const QFont& base, double points) {
    QFont font = base;
    font.setPointSizeF(Style::typePoints(points));
    return font;
}

void tint(QLabel& label, const QColor& color) {
    QPalette colors = label.palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    label.setPalette(colors);
}

QuietIconButton* iconButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QuietIconButton(symbol, NoteCardView::headerHeight, parent);
    button->setToolTip(title);
    button->setAccessibleName(title);
    return button;
}

}  // namespace

// The widgets are built first and filled last: applyTheme(), setNote() and refreshStatus() use the
// labels, spinner and buttons without null checks.
NoteCardView::NoteCardView(ReviewNote note, const CodeTheme& theme, Actions actions, QWidget* parent)
    : HoverTracked<CardFrame>(theme, parent), note_(std::move(note)), actions_(std::move(actions)) {
    content()->setSpacing(bodySpacing);
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(headerSpacing);
    auto* icon = new QLabel(header);
    const qreal ratio = devicePixelRatioF();
    // The symbol is rendered in device pixels and then marked with the ratio, so it stays sharp at
    // its logical size: at ratio 2 a 24-pixel image is shown as 12 by 12.
    QPixmap sparkles = QPixmap::fromImage(
        Platform::SymbolImage::render(QStringLiteral("sparkles"), QSize(iconSide, iconSide) * ratio, accent()));
    sparkles.setDevicePixelRatio(ratio);
    icon->setPixmap(sparkles);
    row->addWidget(icon);
    title_ = new QLabel(header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(sized(font(), captionPoints));
    row->addWidget(title_);
    row->addSpacing(headerSpacing);
    row->addStretch(1);

    // Spinner and text share one parent widget, so a single setVisible() in refreshStatus() shows
    // or hides both.
    sendingPart_ = new QWidget(header);
    auto* sending = new QHBoxLayout(sendingPart_);
    sending->setContentsMargins(0, 0, 0, 0);
    spinner_ = new SpinningArc(foreground(secondaryAlpha), 1.5, IndicatorClock::shared(), sendingPart_);
    spinner_->setFixedSize(spinnerSide, spinnerSide);
    sending->addWidget(spinner_);
    sendingText_ = new QLabel(QCoreApplication::translate("ReviewNotes", "Sending…"), sendingPart_);
    sendingText_->setFont(sized(font(), captionPoints));
    sending->addWidget(sendingText_);
    row->addWidget(sendingPart_);

    sendButton_ = iconButton(QCoreApplication::translate("ReviewNotes", "Send to an Agent"),
                             QStringLiteral("paperplane"), header);
    sendButton_->setObjectName(QStringLiteral("sendNote"));
    connect(sendButton_, &QAbstractButton::clicked, this, &NoteCardView::openSendMenu);
    editButton_ = iconButton(QCoreApplication::translate("ReviewNotes", "Edit Note"), QStringLiteral("pencil"), header);
    editButton_->setObjectName(QStringLiteral("editNote"));
    connect(editButton_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a callback the owner left out makes the click
        // do nothing.
        if (actions_.edit) actions_.edit();
    });
    deleteButton_ =
        iconButton(QCoreApplication::translate("ReviewNotes", "Delete Note"), QStringLiteral("trash"), header);
    deleteButton_->setObjectName(QStringLiteral("deleteNote"));
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.remove) actions_.remove();
    });
    for (QWidget* button : {sendButton_, editButton_, deleteButton_}) row->addWidget(button);
    content()->addWidget(header);

    body_ = new QLabel(this);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setFont(sized(font(), calloutPoints));
    content()->addWidget(body_);
    // A virtual call inside the constructor is fine here because the class is final, so this
    // version is the one meant to run.
    applyTheme();
    setNote(note_);
    refreshStatus();
}

// Also runs from setTheme(), so colours taken from the theme's foreground belong here; one set
// just in the constructor would keep the old theme's ink.
void NoteCardView::applyTheme() {
    tint(*title_, foreground(secondaryAlpha));
    tint(*sendingText_, foreground(secondaryAlpha));
    spinner_->setColor(foreground(secondaryAlpha));
    tint(*body_, foreground(1));
}

QString NoteCardView::title(const ReviewNote& note) {
    if (note.startLine == note.endLine)
        return QCoreApplication::translate("ReviewNotes", "Note on line %1").arg(note.endLine);
    return QCoreApplication::translate("ReviewNotes", "Note on lines %1-%2").arg(note.startLine).arg(note.endLine);
}

void NoteCardView::setNote(const ReviewNote& note) {
    note_ = note;
    title_->setText(title(note_));
    body_->setText(note_.body);
}

// An unchanged state returns early, which also avoids asking the owner for targets again.
void NoteCardView::setSending(bool sending) {
    if (isSending_ == sending) return;
    isSending_ = sending;
    refreshStatus();
}

void NoteCardView::hoverChanged() {
    refreshStatus();
    update();
}

// Sending wins over hovering: a hovered card that is sending shows the indicator and no buttons.
// Idle and hovered, it shows edit and delete, plus send if there are targets; idle and not
// hovered, it shows none of them.
void NoteCardView::refreshStatus() {
    const bool actionsShown = !isSending_ && isHovering();
    // Asked anew at each refresh while the actions are shown, and cleared otherwise, so an answer
    // from an earlier hover is not reused. A missing callback counts as no targets.
    targets_ = actionsShown && actions_.targets ? actions_.targets() : std::nullopt;
    sendingPart_->setVisible(isSending_);
    sendButton_->setVisible(actionsShown && targets_.has_value());
    editButton_->setVisible(actionsShown);
    deleteButton_->setVisible(actionsShown);
}

void NoteCardView::openSendMenu() {
    if (!targets_) return;
    // popup() returns before a choice is made, so the menu must live on the heap; it deletes
    // itself when closed, and the card as its parent covers the case where the card goes first.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ReviewSendMenu::fill(*menu, *targets_, [this](const ReviewDestination& destination) {
        if (actions_.send) actions_.send(destination);
    });
    // The point (0, height) in the button's coordinates is its lower left corner, so the menu
    // opens just beneath it.
    menu->popup(sendButton_->mapToGlobal(QPoint(0, sendButton_->height())));
}
