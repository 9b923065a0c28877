/*
 * Shows a chat's model name and effort, and depending on the actions given lets the user change
 * them. The constructor fixes the form once and builds the matching widgets; setState() then
 * refreshes the texts and, in the menu form, rebuilds the entries. The static helpers turn an
 * agent and a model name into the levels offered, the level shown and its title, so label and menu
 * agree. Picks go out through the actions, and the display changes only with the next setState().
 */
#include "TolvaUI/Composer/ChatModelMenu.h"

#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Composer/ComposerMenus.h"
#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/InkTint.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace Chip = ComposerStyle::Chip;

namespace {

QString capitalised(const QString& word) { return word.isEmpty() ? word : word.front().toUpper() + word.mid(1); }

// One line of the label in a level of the ink.
InkLabel* inkedLine(InkLevel level) {
    auto* label = new InkLabel({}, level, Chip::fontSize, QFont::Medium, nullptr);
    label->setWordWrap(false);
    return label;
}

}  // namespace

const std::vector<ChatModelChoice>& ChatModelChoice::all() {
    // The order here is both the order in the menu and the order in which aliasForModel()
    // searches.
    static const std::vector<ChatModelChoice> choices = {
        {"default", "", false},     {"fable", "fable", false},   {"opus", "opus", false},
        {"opus[1m]", "opus", true}, {"sonnet", "sonnet", false}, {"sonnet[1m]", "sonnet", true},
        {"haiku", "haiku", false},
    };
    return choices;
}

QString ChatModelChoice::title() const {
    if (family.isEmpty()) return QCoreApplication::translate("ChatModelMenu", "Default");
    const QString name = capitalised(family);
    if (!longContext) return name;
    return QCoreApplication::translate("ChatModelMenu", "%1 (1M context)").arg(name);
}

// Matches by the start of the lowered name and by whether it contains "1m". "Opus (1M context)"
// becomes "opus (1m context)" and gives "opus[1m]", while plain "Sonnet" gives "sonnet". "Haiku
// 1M" gives nothing, because haiku has no long-context choice. The default choice is skipped,
// since each name starts with an empty family.
QString ChatModelChoice::aliasForModel(const QString& model) {
    const QString lowered = model.toLower();
    const bool longContext = lowered.contains(QStringLiteral("1m"));
    for (const ChatModelChoice& choice : all())
        if (!choice.family.isEmpty() && lowered.startsWith(choice.family) && choice.longContext == longContext)
            return choice.alias;
    return {};
}

QStringList ChatModelMenu::efforts(AgentKind agent, const QString& model) {
    return agent == AgentKind::claude ? ClaudeEffort::available(model) : QStringList();
}

// Other agents' effort is passed through as recorded, even though efforts() offers them no levels;
// it is shown but cannot be picked here.
std::optional<QString> ChatModelMenu::effort(AgentKind agent, const ChatModelState& state) {
    if (agent != AgentKind::claude) return state.effort;
    return ClaudeEffort::closest(state.effort, efforts(agent, state.name));
}

// Known words have fixed titles, so "xhigh" becomes "Extra High"; an unknown word such as
// "minimal" is shown capitalised as "Minimal", untranslated.
QString ChatModelMenu::effortTitle(const QString& word) {
    static const std::pair<const char*, const char*> titles[] = {
        {"low", "Low"}, {"medium", "Medium"}, {"high", "High"}, {"xhigh", "Extra High"}, {"max", "Max"}};
    for (const auto& [known, title] : titles)
        if (word == QLatin1String(known)) return QCoreApplication::translate("ChatModelMenu", title);
    return capitalised(word);
}

// The form is chosen from actions_, not from the parameter, which has been moved from by then;
// this relies on actions_ being declared before form_. Having just one of the two choose actions
// is not enough for a menu, and the form then falls back to the panel button or the label.
ChatModelMenu::ChatModelMenu(AgentKind agent, ChatModelState state, Actions actions, QWidget* parent)
    : QWidget(parent), agent_(agent), state_(std::move(state)), actions_(std::move(actions)),
      form_(actions_.chooseModel && actions_.chooseEffort ? Form::menu
            : actions_.openPanel                          ? Form::button
                                                          : Form::label),
      effort_(inkedLine(InkLevel::tertiary)) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout* label = nullptr;
    // The chip colours the name itself; the plain label takes the ink.
    // The name gives way with an ellipsis in a narrow composer.
    name_ = composerLine(ControlPainting::designFont(font(), Chip::fontSize, QFont::Medium));
    if (form_ == Form::label) InkTint::apply(*name_, InkLevel::secondary);
    if (form_ == Form::label) {
        auto* row = new QWidget;
        label = new QHBoxLayout(row);
        label->setContentsMargins(Chip::horizontalPadding, 0, Chip::horizontalPadding, 0);
        label->setSpacing(Chip::labelSpacing);
        row->setFont(ControlPainting::designFont(font(), Chip::fontSize, QFont::Medium));
        row->setMinimumHeight(Chip::minimumSide);
        outer->addWidget(row);
    } else {
        chip_ = new ComposerChip({});
        chip_->setToolTip(tr("Model and Effort"));
        label = &chip_->content();
        outer->addWidget(chip_);
    }
    auto* mark = new AgentMark(agent_);
    mark->setFixedSize(ComposerStyle::ModelMenu::markSide, ComposerStyle::ModelMenu::markSide);
    label->addWidget(mark);
    label->addWidget(name_);
    label->addWidget(effort_);
    if (chip_) label->addWidget(ComposerMenus::chevron());
    if (form_ == Form::menu) {
        menu_ = new QMenu(this);
        // The menu is opened by hand on a click, placed relative to the chip.
        connect(chip_, &QAbstractButton::clicked, this, [this] { ComposerMenus::open(*menu_, *chip_); });
        // The menu keeps its ideal size; the button may be squeezed.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    if (form_ == Form::button) connect(chip_, &QAbstractButton::clicked, this, [this] { actions_.openPanel(); });
    // Must come after the menu is created, because setState() fills it only when menu_ is set. The
    // argument is a copy, so moving it back into state_ is harmless.
    setState(state_);
}

void ChatModelMenu::setState(ChatModelState state) {
    state_ = std::move(state);
    name_->setText(state_.name);
    const auto shown = effort(agent_, state_);
    effort_->setText(shown ? effortTitle(*shown) : QString());
    effort_->setVisible(shown.has_value());
    if (menu_) fillMenu();
}

QString ChatModelMenu::shownName() const { return name_->text(); }

// Visibility is asked relative to this widget, so the answer is right even while the window itself
// is not shown.
QString ChatModelMenu::shownEffort() const { return effort_->isVisibleTo(this) ? effort_->text() : QString(); }

void ChatModelMenu::fillMenu() {
    menu_->clear();
    const QString current = ChatModelChoice::aliasForModel(state_.name);
    std::vector<ComposerMenus::Item> models;
    for (const ChatModelChoice& choice : ChatModelChoice::all())
        models.push_back(
            {choice.title(), {}, choice.alias == current, true, [this, choice] { actions_.chooseModel(choice); }});
    ComposerMenus::addPicker(*menu_, tr("Model"), models);
    // The levels depend on the model, so a new model name can change or remove the whole effort
    // section.
    const QStringList levels = efforts(agent_, state_.name);
    if (levels.isEmpty()) return;
    const QString shown = effort(agent_, state_).value_or(QString());
    // From here on this local hides the static efforts(), which is why the levels are fetched
    // above.
    std::vector<ComposerMenus::Item> efforts;
    for (const QString& level : levels)
        efforts.push_back(
            {effortTitle(level), {}, level == shown, true, [this, level] { actions_.chooseEffort(level); }});
    ComposerMenus::addPicker(*menu_, tr("Effort"), efforts);
}
