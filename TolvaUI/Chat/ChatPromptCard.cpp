/*
 * Builds and paints the card for a waiting agent, and turns the menu's options into clickable
 * rows. The constructor lays out one column, and setInputs then swaps the title and the option
 * rows at fixed places in it, so the header stays above them and the terminal link below. Clicks
 * leave through the two callbacks and change nothing here: the caller shows progress by calling
 * setInputs again with isAnswering set. Colours are looked up while painting, so a repaint is
 * enough to pick up a new theme.
 */
#include "TolvaUI/Chat/ChatPromptCard.h"

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace CardStyle = ChatStyle::Items::PromptCard;
using namespace ChatItemKit;

namespace {

// The widget goes unused: the parameter gives the function the shape of a colour role, so the
// header's line text can take it as one.
QColor needsInput(const QWidget&) { return statusColor(AgentStatus::needsInput); }

// The needs-input dot of the header.
class Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(CardStyle::dot, CardStyle::dot); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(needsInput(*this));
        painter.drawEllipse(rect());
    }
};

// "Answer in Terminal", underlined, with no button chrome.
class TerminalLink final : public QAbstractButton {
public:
    explicit TerminalLink(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Answer in Terminal"));
        text_ = new ChatLineText(text(), systemFont(CardStyle::linkSize), paletteRole(&ChatPalette::secondary),
                                 Qt::ElideNone, this);
        text_->setUnderline(paletteRole(&ChatPalette::tertiary));
        // Fixed both ways, the link keeps the size of its text and the stretch before it in the
        // row pushes it to the right.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return text_->sizeHint(); }

protected:
    // The text is a plain child outside any layout, so it has to be given the button's area here.
    void resizeEvent(QResizeEvent*) override { text_->setGeometry(rect()); }
    // QAbstractButton leaves this pure virtual; the child text does the drawing.
    void paintEvent(QPaintEvent*) override {}

private:
    ChatLineText* text_;
};

// The option's number on an 18-point badge.
class NumberBadge final : public QWidget {
public:
    NumberBadge(int number, bool isCursor, QWidget* parent) : QWidget(parent), number_(number), isCursor_(isCursor) {
        setFixedSize(CardStyle::badgeFrame, CardStyle::badgeFrame);
        // A click on the number falls through to the option under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ChatPalette palette = ChatPalette::of(*this);
        QPainter painter(this);
        paintCard(painter, rect(), CardStyle::badgeRadius,
                  isCursor_ ? withOpacity(accentColor(), CardStyle::badgeCursorFill) : palette.raised);
        painter.setFont(codeFont(CardStyle::badgeSize, QFont::DemiBold));
        painter.setPen(isCursor_ ? accentColor() : palette.secondary);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
    bool isCursor_;
};

QMargins optionMargins() {
    return {CardStyle::optionHorizontal, CardStyle::optionVertical, CardStyle::optionHorizontal,
            CardStyle::optionVertical};
}

}  // namespace

// Builds the row of badge and texts. The labels are child widgets, so paintEvent draws just the
// box behind them.
PromptOption::PromptOption(const TerminalMenu::Option& option, bool isCursor, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), option_(option), isCursor_(isCursor) {
    setCursor(Qt::PointingHandCursor);
    // Never drawn from here; it gives the button a text() matching the label its child shows.
    setText(option.label);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Labels wrap, so the layout above must ask for the height at the width it gives, or long
    // options would be cut.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(optionMargins());
    row->setSpacing(CardStyle::optionRowSpacing);
    row->addWidget(new NumberBadge(option.number, isCursor, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(CardStyle::labelSpacing);
    auto* label =
        new ChatPlainText(option.label, systemFont(CardStyle::labelSize), paletteRole(&ChatPalette::text), 0, this);
    // The label and the detail let the mouse through, so the whole row acts as one button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(label);
    if (option.detail) {
        auto* detail = new ChatPlainText(*option.detail, systemFont(CardStyle::detailSize),
                                         paletteRole(&ChatPalette::secondary), 0, this);
        detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
}

int PromptOption::heightForWidth(int width) const { return layout()->heightForWidth(width); }

QSize PromptOption::sizeHint() const { return layout()->sizeHint(); }

void PromptOption::paintEvent(QPaintEvent*) {
    const ChatPalette palette = ChatPalette::of(*this);
    QPainter painter(this);
    // Dims the box alone: the child texts paint themselves with painters of their own.
    if (!isEnabled()) painter.setOpacity(Style::Quiet::disabledOpacity);
    // A disabled option does not light up under the mouse. The border width is 0 for options other
    // than the cursor's.
    paintCard(painter, rect(), CardStyle::optionRadius, isHovering() && isEnabled() ? palette.raised : palette.surface,
              withOpacity(accentColor(), CardStyle::cursorBorderOpacity), isCursor_ ? CardStyle::cursorBorder : 0);
}

ChatPromptCard::ChatPromptCard(std::function<void(const TerminalMenu::Option&)> choose,
                               std::function<void()> openTerminal, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(CardStyle::padding, CardStyle::padding, CardStyle::padding, CardStyle::padding);
    column_->setSpacing(CardStyle::spacing);
    auto* header = new QHBoxLayout;
    header->setSpacing(CardStyle::headerSpacing);
    header->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    header->addWidget(new ChatLineText(QStringLiteral("Waiting for You"),
                                       systemFont(CardStyle::headerSize, QFont::DemiBold), needsInput, Qt::ElideRight,
                                       this));
    header->addStretch(1);
    column_->addLayout(header);
    // With an empty openTerminal no link is made, and terminalLink() stays null.
    if (openTerminal) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        link_ = new TerminalLink(this);
        // The connection owns the callback from here on, and ends with the card.
        connect(link_, &QAbstractButton::clicked, this, [open = std::move(openTerminal)] { open(); });
        row->addWidget(link_);
        column_->addLayout(row);
    }
    // inputs_ is still empty and equals no tuple, so this call gets past the comparison and gives
    // the card its first title.
    setInputs(std::nullopt, std::nullopt, false);
}

// Presence decides, not content: a detail that is present but empty gives an empty title.
QString ChatPromptCard::title(const std::optional<QString>& detail, const std::optional<TerminalMenu>& menu) {
    if (menu && menu->title) return *menu->title;
    if (detail) return *detail;
    return QStringLiteral("Waiting for your input");
}

void ChatPromptCard::setInputs(std::optional<QString> detail, std::optional<TerminalMenu> menu, bool isAnswering) {
    // The tuple copies detail and menu, so both are still whole for the rebuild after the tuple is
    // moved away.
    auto next = std::make_tuple(detail, menu, isAnswering);
    // Equal inputs keep the present widgets, so repeated updates do not disturb a row under the
    // mouse.
    if (inputs_ == next) return;
    inputs_ = std::move(next);
    // Deleting the title also takes it out of the column, which frees index 1 for the new one. On
    // the first call it is null and nothing happens.
    delete title_;
    title_ = new ChatPlainText(title(detail, menu), systemFont(CardStyle::titleSize, QFont::DemiBold),
                               paletteRole(&ChatPalette::text), 0, this);
    column_->insertWidget(1, title_);
    if (optionsView_) {
        // The old options may be in their own click: they go once it has returned.
        column_->removeWidget(optionsView_);
        // Until the event loop deletes it the old view is still a child of the card, so it must be
        // hidden.
        optionsView_->hide();
        optionsView_->deleteLater();
        optionsView_ = nullptr;
    }
    if (!menu) return;
    optionsView_ = new QWidget(this);
    auto* rows = new QVBoxLayout(optionsView_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(CardStyle::optionSpacing);
    for (const TerminalMenu::Option& option : menu->options) {
        // Matched by number, not by place: a selected value of 2 marks the option numbered 2
        // wherever it stands in the list.
        auto* row = new PromptOption(option, menu->selected == option.number, optionsView_);
        // While an answer is under way the rows take no clicks, so a second choice cannot follow
        // the first.
        row->setEnabled(!isAnswering);
        // The option is captured by copy, as the loop's reference points into a menu that is gone
        // when setInputs returns.
        connect(row, &QAbstractButton::clicked, this, [this, option] { choose_(option); });
        rows->addWidget(row);
    }
    column_->insertWidget(2, optionsView_);
}

QString ChatPromptCard::shownTitle() const { return title_->text(); }

// Reads the rows from the current view, so old rows waiting for deletion are not among them.
// Children are found in the order they were added, which is the menu's order.
std::vector<PromptOption*> ChatPromptCard::options() const {
    if (!optionsView_) return {};
    const auto found = optionsView_->findChildren<PromptOption*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void ChatPromptCard::paintEvent(QPaintEvent*) {
    const ChatPalette palette = ChatPalette::of(*this);
    QPainter painter(this);
    paintCard(painter, rect(), CardStyle::radius, palette.surface, palette.border, ChatStyle::Items::Details::hairline);
}
