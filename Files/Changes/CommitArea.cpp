/*
 * Builds the fixed controls once, then fills them from the source control model for the project
 * last given to show(). Data goes round one way: a control writes to the model or to the user
 * defaults, the model signals, and refresh() or refreshFailure() brings the widgets in line. Until
 * the first show() there is no project, and committing, amending and typing change nothing in the
 * model. blocker() decides whether the buttons and the keyboard shortcut may lead to commit(),
 * which does not ask again itself.
 */
#include "Files/Changes/CommitArea.h"

#include "Files/Changes/CommitMessageField.h"
#include "Files/Changes/FailureCard.h"
#include "Files/Changes/FailureDetails.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace {

constexpr int optionsSide = 22;
// The spring the notice comes and goes with, as an eased curve of its length.
constexpr int noticeFadeDuration = 500;

// key refers to a string held elsewhere, here the class's static ones, which must live as long as
// the table. title is only marked for translation; tr() looks it up when the menu is built.
struct Option {
    const char* title;
    const QString& key;
    bool fallback;
};

// The menu's actions are added in this order and showOptions() matches them by index, so both must
// keep to it. commit() repeats the fallbacks (hooks on, sign-off off); if the two differed, an
// unset option would show one value and commit with another.
const std::array<Option, 2>& commitOptions() {
    static const std::array<Option, 2> options{
        Option{QT_TRANSLATE_NOOP("CommitArea", "Run Git Hooks"), CommitArea::runsHooksKey, true},
        Option{QT_TRANSLATE_NOOP("CommitArea", "Sign-off Commit"), CommitArea::signOffKey, false},
    };
    return options;
}

}  // namespace

CommitArea::CommitArea(const ChangesEnvironment& environment, QWidget* parent)
    : CommitArea(environment, LoginShellEnvironment::shared(), parent) {}

// Both environment and loginShell are kept as references and must outlive the area.
CommitArea::CommitArea(const ChangesEnvironment& environment, LoginShellEnvironment& loginShell, QWidget* parent)
    : QWidget(parent), environment_(environment), loginShell_(loginShell) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(Style::Spacing::small, Style::Spacing::small, Style::Spacing::small,
                                Style::Spacing::small);
    column_->setSpacing(Style::Spacing::small);
    setFont(ControlPainting::designFont(font(), GitDialogStyle::callout));

    auto* options = new QHBoxLayout;
    options->setSpacing(Style::Spacing::small);
    amend_ = new QuietCheckbox(CheckboxState::off, environment_.style, this);
    auto* amendTitle = new InkLabel(tr("Amend"), InkLevel::primary, GitDialogStyle::callout, QFont::Normal, this);
    amendTitle->setWordWrap(false);
    for (QWidget* each : std::initializer_list<QWidget*>{amend_, amendTitle}) {
        each->setToolTip(tr("Change the last commit instead of making a new one"));
        options->addWidget(each);
    }
    // The click only asks the model; refresh() sets the box from the model's answer when
    // amendingChanged arrives.
    connect(amend_, &QuietCheckbox::toggleRequested, this, [this](bool on) {
        if (project_) environment_.sourceControl.setAmending(on, *project_);
    });
    options->addStretch(1);
    options->addSpacing(Style::Spacing::xSmall);

    notice_ = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(Style::Spacing::xSmall);
    noticeText_ = new InkLabel(QString(), InkLevel::secondary, GitDialogStyle::caption, QFont::Normal, notice_);
    noticeText_->setWordWrap(false);
    noticeIcon_ = new QLabel(notice_);
    noticeRow->addWidget(noticeIcon_);
    noticeRow->addWidget(noticeText_);
    notice_->hide();
    noticeOpacity_ = new QGraphicsOpacityEffect(notice_);
    noticeOpacity_->setOpacity(0);
    notice_->setGraphicsEffect(noticeOpacity_);
    noticeFade_ = new QVariantAnimation(this);
    noticeFade_->setDuration(noticeFadeDuration);
    noticeFade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(noticeFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { noticeOpacity_->setOpacity(value.toDouble()); });
    // Runs at the end of either fade. After a fade out shownNotice_ is empty and the row is
    // hidden; after a fade in it holds the text and the row stays.
    connect(noticeFade_, &QVariantAnimation::finished, this, [this] {
        if (!shownNotice_) notice_->hide();
    });
    options->addWidget(notice_);

    optionsButton_ = new QuietIconButton(QStringLiteral("gearshape"), optionsSide, this);
    optionsButton_->setToolTip(tr("Commit Options"));
    optionsButton_->setAccessibleName(tr("Commit Options"));
    options_ = new QMenu(this);
    for (const Option& option : commitOptions()) {
        QAction* action = options_->addAction(tr(option.title));
        action->setCheckable(true);
        // triggered comes from the user's choice and not from setChecked(), so ticking the actions
        // in showOptions() writes nothing to the defaults.
        connect(action, &QAction::triggered, this,
                [this, key = option.key](bool on) { environment_.defaults.setValue(key, on); });
    }
    connect(options_, &QMenu::aboutToShow, this, &CommitArea::showOptions);
    connect(optionsButton_, &QAbstractButton::clicked, this,
            [this] { options_->popup(optionsButton_->mapToGlobal(QPoint(0, optionsButton_->height()))); });
    options->addWidget(optionsButton_);
    column_->addLayout(options);

    message_ = new CommitMessageField(this);
    message_->setPlaceholder(tr("Commit Message"));
    connect(message_, &BoundTextView::onTextChange, this, [this](const QString& text) { writeMessage(text); });
    // The shortcut does not pass through the buttons and their enabled state, so it has to ask
    // blocker() itself.
    message_->submit = [this] {
        if (!blocker()) commit(false);
    };
    new QuietFieldBackground(*message_, false);
    column_->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Style::Spacing::small);
    commitButton_ = new PanelButton(tr("Commit"), PanelButton::Kind::primary, false, environment_.style, this);
    connect(commitButton_, &QAbstractButton::clicked, this, [this] { commit(false); });
    buttons->addWidget(commitButton_);
    pushButton_ =
        new PanelButton(tr("Commit and Push…"), PanelButton::Kind::secondary, false, environment_.style, this);
    connect(pushButton_, &QAbstractButton::clicked, this, [this] { commit(true); });
    buttons->addWidget(pushButton_);
    buttons->addStretch(1);
    column_->addLayout(buttons);

    SourceControlModel& model = environment_.sourceControl;
    // These signals share one signature, which lets a single loop connect them. failuresChanged is
    // kept apart because it may replace the card, which the other changes need not touch.
    for (auto signal : {&SourceControlModel::runningChanged, &SourceControlModel::messagesChanged,
                        &SourceControlModel::amendingChanged, &SourceControlModel::noticesChanged,
                        &SourceControlModel::checksChanged, &SourceControlModel::focusRequestChanged})
        connect(&model, signal, this, &CommitArea::refresh);
    connect(&model, &SourceControlModel::failuresChanged, this, &CommitArea::refreshFailure);
}

FailureDetails* CommitArea::details() const { return details_; }

bool CommitArea::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) shade();
    return QWidget::event(event);
}

// The symbol is a pixmap with its colour drawn in, so it has to be drawn again whenever the
// surrounding ink changes. Its side is the height of the notice's text line.
void CommitArea::shade() {
    noticeIcon_->setPixmap(
        ControlPainting::symbolPixmap(QStringLiteral("checkmark.circle.fill"), noticeText_->fontMetrics().height(),
                                      ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF()));
}

void CommitArea::show(const Project& project, const std::vector<LocalChange>& local) {
    // Worked out before project_ is overwritten. It is true on the first show and when going
    // between a local and a remote project; going from one local project to another leaves it
    // false and skips the login shell.
    const bool remoteChanged = !project_ || project_->isRemote() != project.isRemote();
    project_ = project;
    local_ = local;
    if (remoteChanged && !project.isRemote() && !loginShell_.isAsked()) loginShell_.environment();
    refresh();
    refreshFailure();
}

// The first reason found wins: conflicts, then nothing checked, then no message. A running
// operation is not a reason here; refresh() weighs that separately.
std::optional<QString> CommitArea::blocker() const {
    if (std::any_of(local_.cbegin(), local_.cend(),
                    [](const LocalChange& each) { return each.kind == GitFileChange::Kind::conflicted; }))
        return tr("Resolve the merge conflicts first");
    const SourceControlModel& model = environment_.sourceControl;
    const QUuid id = project_ ? project_->id : QUuid();
    // Amending needs no checked file, since it can change the last commit's message alone. With
    // nothing checked, a message and amending on, the result is none.
    if (!model.amending().contains(id) && model.checkedChanges(local_, id).empty())
        return tr("Check the files to commit");
    // A message of spaces and line breaks alone counts as empty.
    if (model.messages().value(id).trimmed().isEmpty()) return tr("Enter a commit message");
    return std::nullopt;
}

// Callers check blocker() first. The files are picked from the list given to the last show(), as
// they are checked at this moment.
void CommitArea::commit(bool push) {
    if (!project_) return;
    const CommitOptions options{.runsHooks = environment_.defaults.boolValue(runsHooksKey, true),
                                .signOff = environment_.defaults.boolValue(signOffKey, false)};
    SourceControlModel& model = environment_.sourceControl;
    model.commit(model.checkedChanges(local_, project_->id), *project_, options,
                 push ? std::optional(CommitFollowUp::push) : std::nullopt);
}

// Changes a copy of all projects' messages and hands it back whole, so the other projects' drafts
// are kept. Empty text removes the entry, which reads back as the same empty string.
void CommitArea::writeMessage(const QString& text) {
    if (!project_) return;
    QHash<QUuid, QString> messages = environment_.sourceControl.messages();
    if (text.isEmpty())
        messages.remove(project_->id);
    else
        messages.insert(project_->id, text);
    environment_.sourceControl.setMessages(std::move(messages));
}

// Brings every control but the failure card in line with the model. It may run at any time and
// often, so each step sets a state outright rather than toggling it.
void CommitArea::refresh() {
    if (!project_) return;
    const SourceControlModel& model = environment_.sourceControl;
    const QUuid id = project_->id;
    const bool amending = model.amending().contains(id);
    const auto running = model.running().constFind(id);
    const bool busy = running != model.running().cend();

    amend_->setState(amending ? CheckboxState::on : CheckboxState::off);
    const auto notice = model.notices().constFind(id);
    showNotice(notice == model.notices().cend() ? std::nullopt : std::optional(*notice));

    message_->setText(model.messages().value(id));
    message_->setFieldEnabled(!busy);
    // The same request is seen again on later refreshes; the field remembers its token and acts on
    // it once.
    if (const auto& request = model.focusRequest(); request && request->project == id)
        message_->requestFocus(request->token);

    const std::optional<QString> blocked = blocker();
    commitButton_->setText(amending ? tr("Amend Commit") : tr("Commit"));
    // Only a running commit shows as busy on the button. During any other operation, such as a
    // push, both buttons are disabled but neither shows progress.
    commitButton_->setBusy(busy && *running == GitOperation::commit);
    for (PanelButton* button : {commitButton_, pushButton_}) button->setEnabled(!blocked && !busy);
    // The tooltip gives the reason while a commit is blocked, and otherwise what the button does.
    commitButton_->setToolTip(blocked.value_or(Platform::KeyEquivalents::hint(tr("Commit the checked files (⌘↩)"))));
    pushButton_->setToolTip(blocked.value_or(tr("Commit, then choose what to push")));
}

// The label keeps its old text when there is none, so the words stay readable while they fade out.
void CommitArea::showNotice(const std::optional<QString>& text) {
    if (text) noticeText_->setText(*text);
    // Going from one notice to another, or from none to none, starts no fade: the new text simply
    // replaces the old, and a fade under way carries on.
    if (text.has_value() == shownNotice_.has_value()) {
        shownNotice_ = text;
        return;
    }
    shownNotice_ = text;
    if (text) notice_->show();
    noticeFade_->stop();
    // Starts from the present opacity, so a notice that returns while fading out at 0.4 rises from
    // 0.4 instead of jumping to 0 first.
    noticeFade_->setStartValue(noticeOpacity_->opacity());
    noticeFade_->setEndValue(text ? 1.0 : 0.0);
    noticeFade_->start();
}

double CommitArea::noticeOpacity() const { return noticeOpacity_->opacity(); }

// Moving to the end time also ends the animation and emits finished, so a completed fade out hides
// the row as usual.
void CommitArea::finishNoticeFade() {
    if (noticeFade_->state() == QAbstractAnimation::Running) noticeFade_->setCurrentTime(noticeFade_->duration());
}

// Replaces the card only when the project's failure differs from the one shown; with no project or
// no failure the card is removed.
void CommitArea::refreshFailure() {
    const auto& failures = environment_.sourceControl.failures();
    const auto current = project_ ? failures.constFind(project_->id) : failures.cend();
    const bool showing = current != failures.cend();
    // An equal failure keeps its card, and with it an open details sheet.
    if (failure_ && showing && failure_->failure() == *current) return;
    // The sheet shows the card's failure and goes with it.
    if (details_) details_->close();
    delete failure_;
    failure_ = nullptr;
    if (!showing) return;
    // The callback reads project_ when clicked instead of capturing an id. A card kept because two
    // projects have equal failures therefore dismisses that of the project now shown.
    failure_ = new FailureCard(
        *current, [this] { showDetails(); },
        [this] {
            if (project_) environment_.sourceControl.dismissFailure(project_->id);
        },
        this);
    column_->addWidget(failure_);
}

// Ticks are read afresh each time the menu opens, because another area may have changed the shared
// defaults since.
void CommitArea::showOptions() {
    const auto actions = options_->actions();
    for (qsizetype index = 0; index < actions.size(); ++index) {
        const Option& option = commitOptions()[size_t(index)];
        actions[index]->setChecked(environment_.defaults.boolValue(option.key, option.fallback));
    }
}

// One sheet at a time. It deletes itself on closing, which clears the guarded pointer and lets the
// sheet be opened again.
void CommitArea::showDetails() {
    if (!failure_ || details_) return;
    details_ = new FailureDetails(failure_->failure(), this);
    details_->setAttribute(Qt::WA_DeleteOnClose);
    details_->open();
}
