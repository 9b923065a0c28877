/*
 * Builds a chip that shows one permission mode and a popup menu for picking another. setState() is
 * the one path by which the display changes: it stores the mode and choices, then refreshes the
 * icon, spinner, title, colour and menu from them. A pick only calls choose_; the chip keeps
 * showing the old mode until the owner calls setState() with the new one.
 */
#include "TolvaUI/Composer/ChatModeMenu.h"

#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Composer/ComposerMenus.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>

namespace Mode = ComposerStyle::ModeMenu;

// The switch picks the English source text, which is then translated in one place under a fixed
// context, because a free function has no tr() of its own.
QString title(ChatInputMode mode) {
    const char* text = "";
    switch (mode) {
    case ChatInputMode::manual: text = "Manual"; break;
    case ChatInputMode::acceptEdits: text = "Edit Automatically"; break;
    case ChatInputMode::plan: text = "Plan Mode"; break;
    case ChatInputMode::auto_: text = "Auto Mode"; break;
    case ChatInputMode::dontAsk: text = "Don't Ask"; break;
    case ChatInputMode::bypassPermissions: text = "Bypass Permissions"; break;
    }
    return QCoreApplication::translate("ChatModeMenu", text);
}

QString symbolName(ChatInputMode mode) {
    switch (mode) {
    case ChatInputMode::manual: return QStringLiteral("hand.raised");
    case ChatInputMode::acceptEdits: return QStringLiteral("forward.fill");
    case ChatInputMode::plan: return QStringLiteral("list.bullet.clipboard");
    case ChatInputMode::auto_: return QStringLiteral("sparkles");
    case ChatInputMode::dontAsk: return QStringLiteral("nosign");
    case ChatInputMode::bypassPermissions: return QStringLiteral("exclamationmark.shield");
    }
    return {};
}

ChatModeMenu::ChatModeMenu(ChatInputMode mode, std::vector<ChatInputMode> choices, bool isSwitching,
                           std::function<void(ChatInputMode)> choose, IndicatorClock& clock,
                           const InterfaceStyle& style, QWidget* parent)
    : ComposerChip({}, parent), mode_(mode), choose_(std::move(choose)), style_(style),
      icon_(new ComposerSymbol(symbolName(mode), Mode::iconSize)),
      spinner_(new SpinningArc(AgentPresentation::secondaryColor(), Mode::spinnerLineWidth, clock)),
      title_(composerLine(font())), menu_(new QMenu(this)) {
    spinner_->setFixedSize(Mode::spinnerSide, Mode::spinnerSide);
    content().addWidget(icon_);
    content().addWidget(spinner_);
    content().addWidget(title_);
    content().addWidget(ComposerMenus::chevron());
    setToolTip(tr("Permission Mode"));
    // A narrow composer squeezes the title to an ellipsis; the chip never grows past its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { ComposerMenus::open(*menu_, *this); });
    connect(&style_, &InterfaceStyle::changed, this, &ChatModeMenu::colourIcon);
    // Fills in what the initialisers leave open: the choices, the title's text, the menu and which
    // of icon and spinner is visible.
    setState(mode, std::move(choices), isSwitching);
}

void ChatModeMenu::setState(ChatInputMode mode, std::vector<ChatInputMode> choices, bool isSwitching) {
    // The mode and choices must be stored before the calls below, since colourIcon() and
    // fillMenu() read the members and take no arguments.
    mode_ = mode;
    choices_ = std::move(choices);
    icon_->setSymbol(symbolName(mode_));
    icon_->setVisible(!isSwitching);
    spinner_->setVisible(isSwitching);
    title_->setText(title(mode_));
    colourIcon();
    fillMenu();
    updateGeometry();
}

QString ChatModeMenu::shownTitle() const { return title_->text(); }

// The colour depends on the mode, the style and the widget's palette, so it is worked out again
// whenever one of them may have changed. Modes without a case of their own take the palette's
// secondary colour.
void ChatModeMenu::colourIcon() {
    QColor colour;
    switch (mode_) {
    case ChatInputMode::acceptEdits:
    case ChatInputMode::bypassPermissions: colour = AgentPresentation::color(AgentStatus::needsInput, style_); break;
    case ChatInputMode::plan: colour = InterfaceStyle::platformAccentColor(); break;
    default: colour = ChatPalette::of(*this).secondary; break;
    }
    icon_->setColor(colour);
}

void ChatModeMenu::fillMenu() {
    std::vector<ComposerMenus::Item> items;
    // Each entry captures its own mode by value, as the loop variable is gone when the entry is
    // picked. The entry equal to mode_ is flagged as current, and dontAsk alone gets false in the
    // field after that.
    for (const ChatInputMode mode : choices_)
        items.push_back({title(mode), symbolName(mode), mode == mode_, mode != ChatInputMode::dontAsk,
                         [this, mode] { choose_(mode); }});
    // The same QMenu is refilled on each state change, so the old entries must go first or they
    // would pile up.
    menu_->clear();
    ComposerMenus::addPicker(*menu_, tr("Permission Mode"), items);
}

bool ChatModeMenu::event(QEvent* event) {
    const bool handled = ComposerChip::event(event);
    // Runs after the base class has handled the event; polishing or a new view environment can
    // change the palette that colourIcon() reads.
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) colourIcon();
    return handled;
}
