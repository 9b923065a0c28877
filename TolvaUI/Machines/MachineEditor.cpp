/*
 * Turns six text fields into a RemoteMachine and back. The constructor fills the fields from the
 * original record; from then on each text change runs refresh, which builds the edited record anew
 * and enables the buttons by its validity. Testing and saving also build the record from the
 * fields at the moment of the click, so no second copy of the edits has to be kept in step. Work
 * on RemoteMachineAccess finishes later through whenFinished callbacks, and save's callback may
 * come after the dialog has closed.
 */
#include "TolvaUI/Machines/MachineEditor.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaCore/TypedText.h"
#include "TolvaUI/Style.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Blank text becomes no value at all, which is how the record says that a setting is left to the
// ssh configuration.
std::optional<QString> nonEmpty(const QString& text) {
    const QString trimmed = TypedText::trimmed(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

QLineEdit* field(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QWidget* row(std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Spacing::small);
    // The widgets come in as children of the dialog; adding them to this layout makes the holder
    // their parent.
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return holder;
}

}  // namespace

// Starts from a copy, so whatever has no field here is carried over unchanged. The User and Port
// fields win over what the host text holds: if that parses to user "me", host "server" and port
// 2222 while the Port field says 22, the record gets "me", "server" and 22.
RemoteMachine MachineEditor::editedMachine(const RemoteMachine& original, const Fields& fields) {
    RemoteMachine machine = original;
    const RemoteMachine::Destination destination = RemoteMachine::parseDestination(fields.host);
    machine.host = destination.host;
    machine.user = nonEmpty(fields.user) ? nonEmpty(fields.user) : destination.user;
    if (const auto port = nonEmpty(fields.port))
        // A port that is no number makes the record invalid.
        machine.port = TypedText::decimal(*port).value_or(-1);
    else
        machine.port = destination.port;
    machine.identityFile = nonEmpty(fields.identityFile);
    machine.jumpHost = nonEmpty(fields.jumpHost);
    // An empty name falls back to the bare host, without user or port; refresh shows the same text
    // as the placeholder.
    machine.name = nonEmpty(fields.name).value_or(destination.host);
    return machine;
}

MachineEditor::Fields MachineEditor::applyDestination(Fields fields) {
    const RemoteMachine::Destination destination = RemoteMachine::parseDestination(fields.host);
    // Nothing was split off the host text, so the fields go back as typed, outer spaces included.
    if (destination.host == TypedText::trimmed(fields.host)) return fields;
    fields.host = destination.host;
    // A filled field keeps its value and the part typed in the host is dropped, the same
    // precedence as in editedMachine.
    if (destination.user && fields.user.isEmpty()) fields.user = *destination.user;
    if (destination.port && fields.port.isEmpty()) fields.port = QString::number(*destination.port);
    return fields;
}

QString MachineEditor::abbreviatedHome(const QString& path, const QString& home) {
    if (path == home) return QStringLiteral("~");
    // The slash is part of the test so that only whole folder names match: with home "/home/dev",
    // "/home/dev/.ssh/key" becomes "~/.ssh/key", while "/home/device/key" stays as it is.
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

MachineEditor::MachineEditor(RemoteMachine machine, bool isNew, RemoteMachineAccess& access,
                             std::function<void(const RemoteMachine&)> onSave, QWidget* parent)
    : QDialog(parent), original_(std::move(machine)), isNew_(isNew), access_(access), onSave_(std::move(onSave)) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(Style::MachineEditor::width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Style::Spacing::xLarge, Style::Spacing::xLarge, Style::Spacing::xLarge,
                               Style::Spacing::xLarge);
    column->setSpacing(Style::Spacing::large);

    auto* header = new QVBoxLayout;
    header->setSpacing(Style::Spacing::xSmall);
    auto* title = new QLabel(isNew_ ? tr("Add Machine") : tr("Edit Machine"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    auto* explanation = new QLabel(
        tr("A Linux machine or Mac you can log into over SSH. Leave fields empty to use your ~/.ssh/config."), this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(explanation);
    column->addLayout(header);

    host_ = field(tr("server, me@server:2222, ssh-config-alias"), this);
    // Without the filter, Return in this field would go on to the dialog and press its default
    // button, which saves.
    host_->installEventFilter(this);
    configHosts_ = new QToolButton(this);
    configHosts_->setText(tr("SSH Config"));
    configHosts_->setPopupMode(QToolButton::InstantPopup);
    configHosts_->setMenu(new QMenu(configHosts_));
    configHosts_->hide();
    name_ = field(QString(), this);
    user_ = field(tr("From SSH config"), this);
    port_ = field(tr("22"), this);
    identityFile_ = field(tr("ssh-agent or SSH config"), this);
    auto* choose = new QPushButton(tr("Choose…"), this);
    jumpHost_ = field(tr("Optional, like ssh -J"), this);
    auto* form = new QFormLayout;
    form->addRow(tr("Host:"), row({host_, configHosts_}, this));
    form->addRow(tr("Name:"), name_);
    form->addRow(tr("User:"), user_);
    form->addRow(tr("Port:"), port_);
    form->addRow(tr("Identity File:"), row({identityFile_, choose}, this));
    form->addRow(tr("Jump Host:"), jumpHost_);
    column->addLayout(form);

    result_ = new QLabel(this);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->setWordWrap(true);
    result_->hide();
    column->addWidget(result_);

    test_ = new QPushButton(tr("Test Connection"), this);
    progress_ = new QProgressBar(this);
    // An empty range makes the bar show activity without a percentage, as a test reports no
    // progress.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(Style::MachineEditor::progressWidth);
    progress_->hide();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    confirm_ = new QPushButton(isNew_ ? tr("Add") : tr("Save"), this);
    confirm_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test_);
    buttons->addWidget(progress_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    // The values go by position, so their order must match the declaration of Fields.
    setFields({original_.name, original_.host, original_.user.value_or(QString()),
               original_.port ? QString::number(*original_.port) : QString(),
               original_.identityFile.value_or(QString()), original_.jumpHost.value_or(QString())});
    // Connected only after the fields are filled, so that setting them up does not run refresh for
    // each one; the single call below sets the first state.
    for (QLineEdit* edit : {name_, host_, user_, port_, identityFile_, jumpHost_})
        connect(edit, &QLineEdit::textChanged, this, &MachineEditor::refresh);
    connect(test_, &QPushButton::clicked, this, &MachineEditor::testConnection);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &MachineEditor::save);
    connect(choose, &QPushButton::clicked, this, &MachineEditor::chooseIdentity);
    refresh();
    Platform::whenFinished(access_.sshConfigHosts(), this,
                           [this](const QStringList& hosts) { showConfigHosts(hosts); });
}

MachineEditor::Fields MachineEditor::fields() const {
    return {name_->text(), host_->text(), user_->text(), port_->text(), identityFile_->text(), jumpHost_->text()};
}

// Once the signals are connected, each text that changes here runs refresh, so refresh sees some
// fields new and others still old until the last one is set.
void MachineEditor::setFields(const Fields& fields) {
    name_->setText(fields.name);
    host_->setText(fields.host);
    user_->setText(fields.user);
    port_->setText(fields.port);
    identityFile_->setText(fields.identityFile);
    jumpHost_->setText(fields.jumpHost);
}

void MachineEditor::refresh() {
    const QString typedHost = RemoteMachine::parseDestination(host_->text()).host;
    name_->setPlaceholderText(typedHost.isEmpty() ? tr("Dev Box") : typedHost);
    const bool valid = editedMachine().isValid();
    // A second test cannot start while one runs, but saving needs only a valid record and stays
    // possible meanwhile.
    test_->setEnabled(valid && !isTesting_);
    confirm_->setEnabled(valid);
    progress_->setVisible(isTesting_);
}

bool MachineEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return here splits the destination; it does not confirm the sheet.
            setFields(applyDestination(fields()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The record is taken once, at the click. The fields stay editable during the test, so the result
// speaks of the values they had then.
void MachineEditor::testConnection() {
    const RemoteMachine machine = editedMachine();
    isTesting_ = true;
    result_->hide();
    // Needs isTesting_ set already: this call disables the button and shows the bar, and the one
    // in the callback undoes both.
    refresh();
    Platform::whenFinished(access_.test(machine), this, [this](const RemoteTestResult& outcome) {
        const bool connected = outcome.result == RemoteTestResult::Case::connected;
        result_->setText(connected ? tr("Connected: ") + outcome.text : outcome.text);
        QPalette palette = result_->palette();
        palette.setColor(QPalette::WindowText, QColor(connected ? Style::SystemColor::green : Style::SystemColor::red));
        result_->setPalette(palette);
        result_->setProperty("connected", connected);
        result_->show();
        isTesting_ = false;
        refresh();
    });
}

void MachineEditor::save() {
    const RemoteMachine machine = editedMachine();
    // The button is disabled for an invalid record; this keeps the rule for save itself, before
    // the dialog closes.
    if (!machine.isValid()) return;
    // The sheet goes at once; the record is stored afterwards, and only then reported.
    accept();
    // The callback takes copies of the function and the record and is tied to access_, not to this
    // dialog, which may be gone by the time the record is stored. Capturing this would break that.
    auto onSave = onSave_;
    Platform::whenFinished(isNew_ ? access_.add(machine) : access_.update(machine), &access_, [onSave, machine] {
        if (onSave) onSave(machine);
    });
}

void MachineEditor::chooseIdentity() {
    const QString home = QDir::homePath();
    QFileDialog chooser(this, QString(), QDir(home).filePath(QStringLiteral(".ssh")));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // Key files usually lie in a folder whose name starts with a dot, so hidden entries have to be
    // listed.
    chooser.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    identityFile_->setText(abbreviatedHome(chooser.selectedFiles().first(), home));
}

void MachineEditor::showConfigHosts(const QStringList& hosts) {
    QMenu* menu = configHosts_->menu();
    menu->clear();
    // Picking an alias replaces the whole host text and leaves the other fields alone; the change
    // runs refresh like typing does. Clearing the menu first keeps a repeated call from doubling
    // the entries.
    for (const QString& alias : hosts) menu->addAction(alias, this, [this, alias] { host_->setText(alias); });
    configHosts_->setVisible(!hosts.isEmpty());
}
