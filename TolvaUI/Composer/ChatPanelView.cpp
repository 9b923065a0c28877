/*
 * Presents a menu taken from a terminal as a panel: a title with a spinner, a row for each option
 * and a footer with a Back button. ChatPanelView keeps the menu and the busy flag, and both the
 * constructor and setState() end in rebuild(), which discards the old body and makes a new one.
 * Rows therefore never need updating in place. Clicks leave through choose_ and backAction_, and
 * the panel itself does not change until the next setState().
 */
#include "TolvaUI/Composer/ChatPanelView.h"

#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Panel = ComposerStyle::Panel;
using ControlPainting::designFont;
using ControlPainting::withOpacity;

namespace {

// The room a row's texts have in the fixed-width panel.
constexpr int textWidth =
    Panel::width - 2 * Panel::padding - 2 * Panel::rowHorizontalPadding - Panel::badgeSide - Panel::spacing;

// The text wrapped at the width and cut with an ellipsis after the given number of lines.
QString cutAfterLines(const QString& text, const QFont& font, int width, int lines) {
    // One line more than allowed is laid out just to learn whether text is left over. With a limit
    // of 2 and text that wraps to 3 lines, lastStart ends at the start of the second line and the
    // third sets cut; the text before lastStart is kept, and all the rest is elided into one line.
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lastStart = 0;  // where the last kept line starts
    bool cut = false;
    for (int made = 0;; ++made) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the next createLine(), as it decides where this line ends
        // and the next begins.
        line.setLineWidth(width);
        if (made == lines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
    }
    layout.endLayout();
    if (!cut) return text;
    return text.left(lastStart) + QFontMetrics(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
}

// Mouse events pass through to the row beneath, so that a click on the text counts as a click on
// the option. Plain format keeps any markup in the text from being interpreted.
QLabel* wrappingLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The option's number, centred on a 20 × 20 rounded badge.
class NumberBadge final : public QWidget {
public:
    explicit NumberBadge(int number) : number_(QString::number(number)) {
        setFixedSize(Panel::badgeSide, Panel::badgeSide);
        setFont(designFont(font(), Panel::badgeSize, QFont::DemiBold));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ink is read at paint time, so a repaint is enough to pick up changed colours.
        const Ink ink = ViewEnvironment::ink(*this);
        ControlPainting::fillRounded(painter, rect(), Panel::badgeRadius, withOpacity(ink.primary, Panel::quaternary));
        painter.setPen(ink.secondary);
        painter.drawText(rect(), Qt::AlignCenter, number_);
    }

private:
    QString number_;
};

}  // namespace

// The row takes no keyboard focus, so clicking it leaves the focus where it was. The pointed state
// shows only in the label's weight and is set once, here.
PanelOptionRow::PanelOptionRow(TerminalMenu::Option option, bool isPointed, QWidget* parent)
    : HoverTracked(parent), option_(std::move(option)), isPointed_(isPointed) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Panel::rowHorizontalPadding, Panel::rowVerticalPadding, Panel::rowHorizontalPadding,
                            Panel::rowVerticalPadding);
    row->setSpacing(Panel::spacing);
    auto* badge = new NumberBadge(option_.number);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Panel::rowSpacing);
    QFont labelFont = font();
    labelFont.setWeight(isPointed_ ? QFont::DemiBold : QFont::Normal);
    label_ = wrappingLabel(option_.label, labelFont);
    texts->addWidget(label_);
    if (option_.detail) {
        auto* detail = new InkLabel({}, InkLevel::secondary, Panel::captionSize, QFont::Normal, nullptr);
        // The detail is shortened to a fixed number of lines, while the label above wraps in full.
        // The detail's own font must be used, or the measured line breaks would not match the
        // drawn ones.
        detail->setText(cutAfterLines(*option_.detail, detail->font(), textWidth, Panel::detailLines));
        detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(detail_ = detail);
    }
    row->addLayout(texts, 1);
}

// At rest nothing is painted, so the panel shows through and the child widgets draw the content.
void PanelOptionRow::paintEvent(QPaintEvent*) {
    if (!isHovering()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), Panel::rowRadius,
                                 withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), Panel::quaternary));
}

ChatPanelView::ChatPanelView(std::optional<TerminalMenu> menu, bool isBusy,
                             std::function<void(const TerminalMenu::Option&)> choose, std::function<void()> back,
                             IndicatorClock& clock, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), style_(style), menu_(std::move(menu)), isBusy_(isBusy), choose_(std::move(choose)),
      backAction_(std::move(back)), title_(new QLabel),
      spinner_(new SpinningArc(AgentPresentation::secondaryColor(), Panel::spinnerLineWidth, clock)) {
    setFixedWidth(Panel::width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Panel::padding, Panel::padding, Panel::padding, Panel::padding);
    column->setSpacing(Panel::spacing);
    auto* header = new QHBoxLayout;
    header->setSpacing(Panel::headerSpacing);
    title_->setFont(designFont(font(), Panel::headlineSize, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    header->addWidget(title_, 1);
    header->addSpacing(Panel::headerSpacing);
    spinner_->setFixedSize(Panel::spinnerSide, Panel::spinnerSide);
    header->addWidget(spinner_);
    column->addLayout(header);
    // The title's text, the spinner's visibility and the body are all set by this call.
    rebuild();
}

void ChatPanelView::setState(std::optional<TerminalMenu> menu, bool isBusy) {
    menu_ = std::move(menu);
    isBusy_ = isBusy;
    rebuild();
}

void ChatPanelView::rebuild() {
    const QString title = menu_ && menu_->title ? *menu_->title : tr("Opening…");
    // The title is cut by hand and so needs its exact room, which shrinks while the spinner shows.
    // With a width of 300, padding of 12, spacing of 6 and a spinner of 14, it has 270 when idle
    // and 250 when busy.
    const int titleWidth = Panel::width - 2 * Panel::padding - Panel::headerSpacing -
                           (isBusy_ ? Panel::spinnerSide + Panel::headerSpacing : 0);
    title_->setText(cutAfterLines(title, title_->font(), titleWidth, Panel::titleLines));
    spinner_->setVisible(isBusy_);
    // Deleting the body also deletes its child rows and the Back button, so rows_ and back_ must
    // be cleared with it or they would dangle. On the first call body_ is null and the delete does
    // nothing.
    delete body_;
    body_ = nullptr;
    rows_.clear();
    back_ = nullptr;
    // Without a menu the panel consists of the header alone, with the opening text as its title.
    if (menu_) {
        body_ = new QWidget;
        auto* body = new QVBoxLayout(body_);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(Panel::spacing);
        auto* options = new QVBoxLayout;
        options->setSpacing(Panel::rowSpacing);
        for (const TerminalMenu::Option& option : menu_->options) {
            auto* row = new PanelOptionRow(option, menu_->selected == option.number);
            // The option is captured by copy, so the handler does not depend on menu_, which
            // setState() replaces.
            connect(row, &QAbstractButton::clicked, this, [this, option] { choose_(option); });
            options->addWidget(row);
            rows_.push_back(row);
        }
        body->addLayout(options);
        auto* footer = new QHBoxLayout;
        back_ = new PanelButton(tr("Back"), PanelButton::Kind::secondary, false, style_);
        connect(back_, &QAbstractButton::clicked, this, [this] { backAction_(); });
        footer->addWidget(back_);
        footer->addStretch();
        auto* source =
            new InkLabel(tr("From the terminal"), InkLevel::tertiary, Panel::captionSize, QFont::Normal, nullptr);
        source->setWordWrap(false);
        footer->addWidget(source);
        body->addLayout(footer);
        // Nothing answers the terminal while it is still answering the last pick.
        body_->setEnabled(!isBusy_);
        // Adding the body to the layout makes this panel its parent, and so its owner.
        layout()->addWidget(body_);
    }
    updateGeometry();
}
