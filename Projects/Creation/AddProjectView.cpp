/*
 * Lays out the add-project dialog and ties its widgets to an AddProjectForm, which holds the state
 * and decides what an action does. Edits, clicks and the folder field's keys go to the form; its
 * changed() signal leads back to refresh(), which writes the form's state into the widgets again.
 * While refresh() updates the location box and the folder field, their signals are blocked, so the
 * dialog doesn't react to its own changes. The form ends the dialog through the callback that
 * accepts it.
 */
#include "Projects/Creation/AddProjectView.h"

#include "Projects/ProjectsModel.h"
#include "Projects/Creation/SheetParts.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Machines/MachineEditor.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int sheetWidth = 520;
constexpr int listHeight = 150;
// Kept as item data next to machine ids. The text of a QUuid is in braces, so neither word can
// collide with one.
const QString macChoice = QStringLiteral("mac");
const QString addMachineChoice = QStringLiteral("add");

}  // namespace

AddProjectView::AddProjectView(ProjectsModel& model, std::optional<QString> directory, std::optional<QUuid> machine,
                               std::optional<QUuid> moving, QWidget* parent)
    : QDialog(parent), model_(model), form_(model, std::move(directory), machine, moving, [this] { accept(); }) {
    setWindowTitle(QStringLiteral("Add Project"));
    QVBoxLayout* column = SheetParts::column(*this, sheetWidth);
    column->addLayout(SheetParts::header(
        QStringLiteral("Add Project"),
        QStringLiteral("New terminals in this project start in this folder. They stay in the project wherever you cd."),
        this));

    auto* fields = new QFormLayout;
    // Without remote access there is no location row; refresh() tests location_ for that.
    if (model.remote) {
        location_ = new QComboBox(this);
        fields->addRow(QStringLiteral("Location:"), location_);
        // `activated` comes from the user's choice only, not from the index that refresh() sets.
        connect(location_, &QComboBox::activated, this, [this](int index) {
            const QString choice = location_->itemData(index).toString();
            if (choice == addMachineChoice) {
                RemoteMachine blank;
                blank.id = QUuid::createUuid();
                blank.addedAt = QDateTime::currentDateTime();
                editMachine(blank, true);
                // Picking this entry made it the box's current item although the form's machine is
                // unchanged. The editor opens without blocking, so this puts the box back at once.
                refresh();
            } else {
                form_.setMachine(choice == macChoice ? std::nullopt : std::optional(QUuid(choice)));
            }
        });
    }

    auto* folderColumn = new QVBoxLayout;
    folderColumn->setSpacing(Style::Spacing::xSmall);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(Style::Spacing::small);
    folder_ = new QLineEdit(form_.location(), this);
    // The filter sees keys before the field does, Tab included, which would otherwise move the
    // focus.
    folder_->installEventFilter(this);
    folderRow->addWidget(folder_, 1);
    choose_ = new QPushButton(QStringLiteral("Choose…"), this);
    // Buttons in a dialog are auto-default, and a focused one would take Return. Turning that off
    // leaves the default to what refresh() sets on submit_.
    choose_->setAutoDefault(false);
    folderRow->addWidget(choose_);
    folderColumn->addLayout(folderRow);

    list_ = new FolderList(this);
    list_->setFixedHeight(listHeight);
    folderColumn->addWidget(list_);
    // A child of the list and in no layout, so refresh() has to place it over the rows.
    overlay_ = new QWidget(list_);
    auto* overlayLayout = new QVBoxLayout(overlay_);
    overlayLayout->setContentsMargins(Style::Spacing::medium, Style::Spacing::medium, Style::Spacing::medium,
                                      Style::Spacing::medium);
    overlayLayout->setAlignment(Qt::AlignCenter);
    overlayText_ = SheetParts::secondaryLabel(QString(), overlay_);
    overlayText_->setAlignment(Qt::AlignCenter);
    overlayText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    overlayLayout->addWidget(overlayText_);
    overlayButtons_ = new QWidget(overlay_);
    auto* overlayButtonRow = new QHBoxLayout(overlayButtons_);
    auto* edit = new QPushButton(QStringLiteral("Edit Machine…"), overlayButtons_);
    auto* retry = new QPushButton(QStringLiteral("Try Again"), overlayButtons_);
    overlayButtonRow->addWidget(edit);
    overlayButtonRow->addWidget(retry);
    overlayLayout->addWidget(overlayButtons_, 0, Qt::AlignCenter);

    hint_ = SheetParts::caption(QString(), this);
    folderColumn->addWidget(hint_);
    fields->addRow(QStringLiteral("Folder:"), folderColumn);

    name_ = new QLineEdit(this);
    fields->addRow(QStringLiteral("Name:"), name_);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    submit_ = new QPushButton(QStringLiteral("Add"), this);
    submit_->setAutoDefault(false);
    buttons->addWidget(submit_);
    column->addLayout(buttons);

    form_.fieldEditor = [this](const QString& text) {
        // When declined, the form stores the text itself and refresh() copies it into the field.
        if (!folder_->hasFocus()) return false;
        // Through the field's own editing, so the change can be undone like typing.
        folder_->selectAll();
        folder_->insert(text);
        return true;
    };
    form_.beep = [] { QApplication::beep(); };
    // Also runs for text inserted by fieldEditor, which is how that text reaches the form.
    connect(folder_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.setLocation(text); });
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.name = text; });
    connect(list_, &FolderList::onChoose, this, [this](const FolderSuggestion& row) {
        form_.choose(row);
        // Clicking a row took the focus. With it back in the field, typing goes on and the next
        // choice can be undone.
        folder_->setFocus();
    });
    connect(choose_, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a Folder"), form_.chooserFolder());
        // The result is empty when the chooser is cancelled, and the text then stays.
        if (!chosen.isEmpty()) form_.chooserPicked(QUrl::fromLocalFile(chosen));
    });
    connect(retry, &QPushButton::clicked, this, [this] { form_.retryConnection(); });
    connect(edit, &QPushButton::clicked, this, [this] {
        if (const auto machine = form_.machineToEdit()) editMachine(*machine, false);
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, [this] { form_.submit(); });
    connect(&form_, &AddProjectForm::changed, this, &AddProjectView::refresh);
    refresh();
}

void AddProjectView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    folder_->setFocus();
    // Starts the connection, check and listing only now, not when the dialog is constructed.
    form_.appear();
}

void AddProjectView::editMachine(const RemoteMachine& machine, bool isNew) {
    if (!model_.remote) return;
    // open() returns at once, so the result comes later through the callback. The editor deletes
    // itself when closed.
    auto* editor = new MachineEditor(
        machine, isNew, *model_.remote, [this, isNew](const RemoteMachine& saved) { form_.machineSaved(saved, isNew); },
        this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

void AddProjectView::refresh() {
    if (location_) {
        const QSignalBlocker blocker(location_);
        location_->clear();
        location_->addItem(DesktopWords::thisComputer(), macChoice);
        const QList<RemoteMachine> machines = form_.machines();
        if (!machines.isEmpty()) location_->insertSeparator(location_->count());
        for (const RemoteMachine& machine : machines) location_->addItem(machine.name, machine.id.toString());
        location_->insertSeparator(location_->count());
        location_->addItem(QStringLiteral("Add Remote Machine…"), addMachineChoice);
        // If the chosen machine is no longer listed, findData() gives -1 and the box shows no
        // selection.
        location_->setCurrentIndex(location_->findData(form_.machine() ? form_.machine()->toString() : macChoice));
    }
    // setText() moves the cursor to the end and clears the undo history, so it must not run when
    // the text came from the field itself.
    if (folder_->text() != form_.location()) {
        const QSignalBlocker blocker(folder_);
        folder_->setText(form_.location());
    }
    folder_->setPlaceholderText(form_.placeholder());
    // The system chooser shows this computer's folders, which say nothing about a remote machine.
    choose_->setEnabled(!form_.machine());

    const auto query = form_.folderQuery();
    list_->showRows(form_.suggestions(), query ? query->partial : QString(), form_.highlighted());
    const auto overlay = form_.overlay();
    overlay_->setVisible(overlay.has_value());
    if (overlay) {
        overlayText_->setText(overlay->text);
        overlayButtons_->setVisible(overlay->kind == AddProjectForm::Overlay::Kind::failure);
        // Taken from the list at each refresh, since no layout keeps the two aligned.
        overlay_->setGeometry(list_->rect());
        overlay_->raise();
    }

    hint_->setText(form_.hint());
    // A folder's name from outside: a line break in it shows, it doesn't break the field.
    name_->setPlaceholderText(visibleName(form_.defaultName()));
    // A project that exists already has its name, shown as the placeholder.
    name_->setEnabled(!form_.existingProject());
    submit_->setText(form_.submitTitle());
    submit_->setEnabled(form_.canSubmit());
    // While a row is highlighted, Return and Escape belong to the folder field.
    submit_->setDefault(!form_.highlighted());
}

// Returning true keeps a key from the field. A key the form ignores goes on to its usual effect,
// such as Tab moving the focus.
bool AddProjectView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != folder_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    using Key = AddProjectForm::Key;
    Key result = Key::ignored;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Tab: result = form_.handleTab(); break;
    case Qt::Key_Down: result = form_.moveHighlight(1); break;
    case Qt::Key_Up: result = form_.moveHighlight(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A highlighted row wins over submitting, so Return first descends into the folder and
        // submits once no row is highlighted.
        result = form_.chooseHighlighted();
        if (result == Key::ignored && submit_->isEnabled()) {
            form_.submit();
            // The key must end here: passed on, Return could press the default button and submit a
            // second time.
            return true;
        }
        break;
    case Qt::Key_Escape:
        // Closes the dialog only when there was no highlight to remove.
        result = form_.escape();
        if (result == Key::ignored) {
            reject();
            return true;
        }
        break;
    default: break;
    }
    return result == Key::handled || QDialog::eventFilter(watched, event);
}
