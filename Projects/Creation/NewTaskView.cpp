/*
 * Lays out the new-task sheet and keeps its widgets in step with form_. Each user edit is written
 * to form_, and refresh() then redraws the sheet from it, either through the form's changed signal
 * or by a direct call where the edit set a plain field. refresh() refills the combo boxes from
 * scratch with their signals blocked, and finds the selected items again by their data. It never
 * writes the description or the branch text, so typing isn't disturbed.
 */
#include "Projects/Creation/NewTaskView.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Creation/SheetParts.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int sheetWidth = 520;
constexpr int editorHeight = 96;
// Goes into the form as the saved choice, so it must stay the same text as the form's own constant
// for a plain terminal.
const QString terminalTag = QStringLiteral("terminal");

}  // namespace

// The form closes the sheet through accept() when it creates a task; Cancel uses reject().
NewTaskView::NewTaskView(ProjectsModel& model, std::optional<QUuid> project, Platform::UserDefaults& defaults,
                         QWidget* parent)
    : QDialog(parent), model_(model), form_(model, project, defaults, [this] { accept(); }) {
    setWindowTitle(QStringLiteral("New Task"));
    QVBoxLayout* column = SheetParts::column(*this, sheetWidth);
    column->addLayout(SheetParts::header(QStringLiteral("New Task"),
                                         QStringLiteral("The task gets its own branch and worktree, so agents can work "
                                                        "on the same project at the same time without touching each "
                                                        "other's files."),
                                         this));

    auto* fields = new QFormLayout;
    project_ = new QComboBox(this);
    fields->addRow(QStringLiteral("Project:"), project_);
    description_ = new QPlainTextEdit(this);
    description_->setFixedHeight(editorHeight);
    description_->setPlaceholderText(QStringLiteral("What should the agent work on?"));
    description_->setAccessibleName(QStringLiteral("Task"));
    // Tab moves on to the next field instead of putting a tab character into the text.
    description_->setTabChangesFocus(true);
    fields->addRow(QStringLiteral("Task:"), description_);
    start_ = new QComboBox(this);
    fields->addRow(QStringLiteral("Start:"), start_);
    setupRow_ = new QWidget(this);
    auto* setup = new QVBoxLayout(setupRow_);
    setup->setContentsMargins(0, 0, 0, 0);
    setup->setSpacing(Style::Spacing::xxSmall);
    runsSetup_ = new QCheckBox(QStringLiteral("Run it first"), setupRow_);
    // Matches the initial value of runsSetup in the form. No signal is connected yet, so the two
    // have to agree from the start.
    runsSetup_->setChecked(true);
    setup->addWidget(runsSetup_);
    setupCommand_ = SheetParts::secondaryLabel(QString(), setupRow_);
    setupCommand_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setup->addWidget(setupCommand_);
    setup->addWidget(SheetParts::secondaryLabel(
        QStringLiteral("From tolva.json in the repository. If it fails, the agent isn't started."), setupRow_));
    fields->addRow(QStringLiteral("Setup:"), setupRow_);
    column->addLayout(fields);

    advanced_ = new QToolButton(this);
    advanced_->setText(QStringLiteral("Advanced"));
    advanced_->setCheckable(true);
    advanced_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_->setArrowType(Qt::RightArrow);
    advanced_->setAutoRaise(true);
    column->addWidget(advanced_);
    advancedForm_ = new QWidget(this);
    auto* advancedFields = new QFormLayout(advancedForm_);
    advancedFields->setContentsMargins(0, Style::Spacing::small, 0, 0);
    branch_ = new QLineEdit(advancedForm_);
    advancedFields->addRow(QStringLiteral("Branch:"), branch_);
    base_ = new QComboBox(advancedForm_);
    advancedFields->addRow(QStringLiteral("Start From:"), base_);
    advancedForm_->setVisible(false);
    column->addWidget(advancedForm_);

    caption_ = new QLabel(this);
    caption_->setWordWrap(true);
    // Branch names and paths appear in this text; as plain text, a name with angle brackets isn't
    // read as markup.
    caption_->setTextFormat(Qt::PlainText);
    column->addWidget(caption_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    create_ = new QPushButton(QStringLiteral("Create Task"), this);
    create_->setToolTip(Platform::KeyEquivalents::hint(QStringLiteral("Create the task (⌘↩)")));
    // With auto-default off for both buttons, a plain Return in the branch field presses neither.
    create_->setAutoDefault(false);
    buttons->addWidget(create_);
    column->addLayout(buttons);

    // Asks for the agents at the moment of the press, so the choice is matched against the current
    // offer. The button and both shortcuts share it.
    const auto createNow = [this] { form_.create(model_.launcher().taskAgents()); };
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, createNow);
    // Return and the keypad's Enter are separate keys in Qt. On macOS Qt::CTRL stands for the
    // Command key.
    for (const auto key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, createNow);
    connect(advanced_, &QToolButton::toggled, this, [this](bool open) {
        advanced_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        advancedForm_->setVisible(open);
        // The width is fixed, so only the height follows the opened or closed section.
        adjustSize();
    });
    // activated fires for the user's choice and not for setCurrentIndex(), so refresh() can't
    // trigger it. setProjectID() emits changed, hence no refresh() here.
    connect(project_, &QComboBox::activated, this,
            [this](int index) { form_.setProjectID(project_->itemData(index).toUuid()); });
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        form_.description = description_->toPlainText();
        refresh();
    });
    connect(start_, &QComboBox::activated, this,
            [this](int index) { form_.setAgentChoice(start_->itemData(index).toString()); });
    // Nothing in refresh() depends on this value, so there is no redraw.
    connect(runsSetup_, &QCheckBox::toggled, this, [this](bool on) { form_.runsSetup = on; });
    connect(branch_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.branch = text;
        refresh();
    });
    connect(base_, &QComboBox::activated, this, [this](int index) {
        form_.base = base_->itemData(index).toString();
        refresh();
    });
    connect(&form_, &NewTaskForm::changed, this, &NewTaskView::refresh);
    // Fills the sheet once before it is shown; the repository isn't read until showEvent() calls
    // appear().
    refresh();
}

void NewTaskView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    form_.appear();
    description_->setFocus();
}

void NewTaskView::refresh() {
    const QList<Project> projects = model_.taskProjects();
    {
        const QSignalBlocker blocker(project_);
        project_->clear();
        for (const Project& project : projects) project_->addItem(project.name, project.id);
        // Index -1 leaves the box without a selection; findData() gives the same when the project
        // isn't in the list.
        project_->setCurrentIndex(form_.projectID() ? project_->findData(*form_.projectID()) : -1);
    }
    {
        const QSignalBlocker blocker(start_);
        start_->clear();
        const QList<AgentKind> offered = model_.launcher().taskAgents();
        for (AgentKind agent : offered) start_->addItem(displayName(agent), rawValue(agent));
        // Appended after the agents and before "Terminal Only". Two agents take indexes 0 and 1,
        // the separator 2 and the terminal 3; with no agents there is nothing to separate.
        if (!offered.isEmpty()) start_->insertSeparator(start_->count());
        start_->addItem(QStringLiteral("Terminal Only"), terminalTag);
        const auto selected = form_.selectedAgent(offered);
        start_->setCurrentIndex(start_->findData(selected ? rawValue(*selected) : terminalTag));
    }
    const auto& repository = form_.repository();
    setupRow_->setVisible(repository && repository->setup);
    if (repository && repository->setup) {
        setupCommand_->setText(*repository->setup);
        setupCommand_->setToolTip(plainToolTip(*repository->setup));
    }
    branch_->setPlaceholderText(form_.branchPlaceholder());
    {
        const QSignalBlocker blocker(base_);
        base_->clear();
        base_->setEnabled(repository.has_value());
        if (repository) {
            // The mark is only for show: "main (current)" carries the data "main", and that is
            // what reaches form_.base.
            for (const QString& name : repository->branches)
                base_->addItem(name == repository->currentBranch ? name + QStringLiteral(" (current)") : name, name);
        }
        // With no branch checked out, HEAD still names the current commit. Without a repository
        // the box is disabled but has this one item to show.
        if (!repository || !repository->currentBranch)
            base_->addItem(QStringLiteral("Current Commit"), QStringLiteral("HEAD"));
        if (const auto selected = form_.baseSelection()) base_->setCurrentIndex(base_->findData(*selected));
    }
    const auto message = form_.statusMessage();
    caption_->setVisible(message.has_value());
    if (message) {
        caption_->setText(message->text);
        // Set on every pass, since the same label changes between red and the secondary ink.
        QPalette palette = caption_->palette();
        palette.setColor(QPalette::WindowText,
                         message->isWarning ? QColor(Qt::red) : ViewEnvironment::ink(*this, InkLevel::secondary));
        caption_->setPalette(palette);
    }
    create_->setEnabled(form_.canCreate());
}
