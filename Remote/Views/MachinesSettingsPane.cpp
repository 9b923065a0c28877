/*
 * Shows the ssh machines as a settings section that is built anew when the model signals a changed
 * list, while a change of one machine's connection only refreshes its row. Clicks go to the model,
 * and the widgets follow its signals instead of updating themselves. Removal and errors pass
 * through alerts that are answered later, so their callbacks first check that the pane still
 * exists.
 */
#include "Remote/Views/MachinesSettingsPane.h"

#include "Remote/RemoteMachines.h"
#include "Remote/Views/ConnectionDot.h"
#include "Remote/Views/MachinesMetrics.h"
#include "Remote/Views/MachinesSectionParts.h"
#include "Remote/Views/SSHConfigImporter.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Machines/MachineEditor.h"
#include "TolvaUI/Style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using Case = RemoteConnectionState::Case;

// state() already runs in this initializer list, so machines_ and machine_ have to stay declared
// ahead of dot_ and status_. The argument has been moved from by then, so the body reads machine_
// instead.
MachineRow::MachineRow(RemoteMachines& machines, RemoteMachine machine, const InterfaceStyle& style,
                       std::function<void()> edit, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), machines_(machines), machine_(std::move(machine)), dot_(new ConnectionDot(state(), style, this)),
      status_(new ConnectionStatusText(state(), style, this)), action_(new QPushButton(this)), more_(new QMenu(this)) {
    const auto [row, lines] = MachineRowLayout::make(this, dot_, machine_.name);
    auto* address = new InkLabel(machine_.displayAddress(), InkLevel::secondary, MachinesMetrics::captionPointSize,
                                 QFont::Normal, this);
    address->setTextFormat(Qt::PlainText);
    lines->addWidget(address);
    status_->setTextFormat(Qt::PlainText);
    lines->addWidget(status_);
    row->addLayout(lines, 1);
    row->addSpacing(Style::Spacing::small);

    action_->setAutoDefault(false);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    auto* more = new QuietIconButton(QStringLiteral("ellipsis"), MachinesMetrics::moreButtonSide, this);
    more->setAccessibleName(tr("More"));
    more->setToolTip(tr("More"));
    row->addWidget(more, 0, Qt::AlignVCenter);
    more_->addAction(tr("Edit…"), this, std::move(edit));
    more_->addSeparator();
    more_->addAction(tr("Remove…"), this, std::move(remove));
    // popup() returns at once, so no nested event loop runs inside the click. The point (0,
    // height) is the button's lower left corner, which aims the menu right under it.
    connect(more, &QAbstractButton::clicked, this,
            [this, more] { more_->popup(more->mapToGlobal(QPoint(0, more->height()))); });

    connect(action_, &QPushButton::clicked, this, &MachineRow::act);
    // The signal carries the id of the machine it is about; a row passes over the others.
    connect(&machines_, &RemoteMachineAccess::stateChanged, this, [this](const QUuid& id) {
        if (id == machine_.id) refresh();
    });
    refresh();
}

// A machine the model has no state for gets a default-constructed one, so callers need no check of
// their own.
RemoteConnectionState MachineRow::state() const {
    return machines_.state(machine_.id).value_or(RemoteConnectionState{});
}

// A state that is neither disconnected nor failed offers "Disconnect". act() splits the states the
// same way, and the two must change together, or a button would do something other than its title
// says.
QString MachineRow::actionTitle(const RemoteConnectionState& state) {
    switch (state.state) {
    case Case::disconnected: return tr("Connect");
    case Case::failed: return tr("Try Again");
    default: return tr("Disconnect");
    }
}

void MachineRow::refresh() {
    const RemoteConnectionState now = state();
    dot_->setState(now);
    status_->setState(now);
    action_->setText(actionTitle(now));
}

void MachineRow::act() {
    // The state is read afresh at the click rather than inferred from the button's text.
    const Case now = state().state;
    if (now == Case::disconnected || now == Case::failed)
        machines_.connectMachine(machine_.id);
    else
        machines_.disconnectMachine(machine_.id);
}

MachinesSettingsPane::MachinesSettingsPane(RemoteMachines& machines, Projects& projects,
                                           Platform::UserDefaults& defaults, const InterfaceStyle& style,
                                           QWidget* linkedMacs, QWidget* parent)
    : SettingsForm(defaults, style, parent), machines_(machines), projects_(projects), style_(style) {
    // Added before the first rebuild() so that it comes above the section; later rebuilds replace
    // the section and leave this widget alone.
    if (linkedMacs) addContent(linkedMacs);
    rebuild();
    connect(&machines_, &RemoteMachineAccess::machinesChanged, this, &MachinesSettingsPane::rebuild);
    connect(&machines_, &RemoteMachines::errorChanged, this, &MachinesSettingsPane::showError);
    // Over the window the page ends up in.
    QMetaObject::invokeMethod(this, &MachinesSettingsPane::showError, Qt::QueuedConnection);
}

QString MachinesSettingsPane::removalTitle(const RemoteMachine& machine) {
    return tr("Remove “%1”?").arg(machine.name);
}

// A count of 0 gives the text without projects. From 1 up, counted() gets the number along with
// one text for a single project and one with %1 for several.
QString MachinesSettingsPane::removalMessage(int projects) {
    if (projects < 1) return tr("Files and the background service on the machine are not touched.");
    return LocalizedText::counted(
        projects,
        tr("Its project will be removed from the sidebar. Files and the background service on "
           "the machine are not touched."),
        tr("Its %1 projects will be removed from the sidebar. Files and the background service "
           "on the machine are not touched."));
}

void MachinesSettingsPane::rebuild() {
    // The rows may be deleted from one of their own menus' actions.
    if (section_) section_->deleteLater();
    // Just the pointers are dropped here; the old rows were made as children of the old section. A
    // pointer taken from rows() must not be kept past a rebuild.
    rows_.clear();
    section_ = addSection(
        tr("Remote Machines"),
        tr("Open projects and terminals on Linux machines and Macs over SSH. Tolva uses your SSH keys or ssh-agent "
           "and your ~/.ssh/config, and installs a small background service on the machine, so terminals keep "
           "running when you disconnect or quit."));
    for (const RemoteMachine& machine : machines_.machines()) {
        // The lambdas copy the machine, since the loop's reference is gone by the time a menu
        // action runs.
        auto* row = new MachineRow(
            machines_, machine, style_, [this, machine] { openEditor(machine, false); },
            [this, machine] { confirmRemoval(machine); }, section_);
        rows_ << row;
        section_->addRow(row);
    }
    QList<QPushButton*> buttons;
    // With at least one machine the text is empty, which makes emptyText_ null. The order of the
    // titles fixes the indices below: 0 is import, 1 is add.
    const SectionButtons bar =
        SectionButtons::make(section_, machines_.machines().isEmpty() ? tr("No remote machines yet.") : QString(),
                             {tr("Import from SSH Config…"), tr("Add Machine…")}, buttons);
    emptyText_ = bar.emptyText;
    import_ = buttons[0];
    add_ = buttons[1];
    connect(import_, &QPushButton::clicked, this, [this] {
        // The pane is the parent, not the section, so a rebuild while the sheet is open leaves it
        // standing.
        auto* sheet = new SSHConfigImporter(machines_, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        openEditor(RemoteMachine{QUuid::createUuid(),
                                 {},
                                 {},
                                 std::nullopt,
                                 std::nullopt,
                                 std::nullopt,
                                 std::nullopt,
                                 QDateTime::currentDateTimeUtc()},
                   true);
    });
    section_->addRow(bar.bar);
}

void MachinesSettingsPane::openEditor(const RemoteMachine& machine, bool isNew) {
    // The callback has nothing to do, as the pane follows the list through machinesChanged.
    auto* editor = new MachineEditor(machine, isNew, machines_, [](const RemoteMachine&) {}, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

void MachinesSettingsPane::confirmRemoval(const RemoteMachine& machine) {
    const Alert alert{
        .title = removalTitle(machine),
        .message = removalMessage(projects_.count(machine.id)),
        .buttons = {{tr("Remove"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}},
    };
    // By the time of the answer a rebuild may have deleted the row whose copy of the machine was
    // passed in, so the id is copied and the pane held weakly.
    AlertPresenter::current().present(window(), alert,
                                      [pane = QPointer(this), id = machine.id](const AlertAnswer& answer) {
                                          // Button 0 is "Remove", the first in the list above; any
                                          // other answer changes nothing.
                                          if (!pane || answer.button != 0) return;
                                          pane->projects_.remove(id);
                                          pane->machines_.remove(id);
                                      });
}

void MachinesSettingsPane::showError() {
    // One alert at a time: while one is up, further signals return here, as does a call with no
    // error set, such as the queued one from the constructor on a normal start.
    if (showsError_ || !machines_.error()) return;
    showsError_ = true;
    const Alert alert{
        .title = tr("Remote Machines"),
        .message = *machines_.error(),
        .buttons = {{tr("OK"), AlertButton::Role::defaultAction}},
    };
    AlertPresenter::current().present(window(), alert, [pane = QPointer(this)](const AlertAnswer&) {
        if (!pane) return;
        // The flag falls before clearError(), so a showError() that runs from within that call is
        // not turned away by it.
        pane->showsError_ = false;
        pane->machines_.clearError();
    });
}
