#include "Remote/Views/SSHConfigImporter.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "Remote/Views/MachinesMetrics.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// One machine per alias, each added (saved and connecting) before the next; the machines' own
// task, so it goes on after the dialog closes.
Platform::Task<> addAliases(RemoteMachineAccess* machines, QStringList aliases) {
    for (const QString& alias : aliases) {
        // Named, not a temporary of the awaited expression: g++ 12 may destroy those twice.
        const RemoteMachine machine{QUuid::createUuid(), alias, alias, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc()};
        const QFuture<void> added = machines->add(machine);
        co_await Platform::awaitedOrDropped(added);
    }
}

QWidget* aliasRow(const QString& alias, bool added, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Style::Spacing::xSmall, Style::Spacing::xxSmall, Style::Spacing::xSmall,
                               Style::Spacing::xxSmall);
    auto* name = new QLabel(alias, row);
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    layout->addStretch();
    if (added)
        layout->addWidget(new InkLabel(SSHConfigImporter::tr("Added"), InkLevel::secondary,
                                       MachinesMetrics::captionPointSize, QFont::Normal, row));
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

}  // namespace

SSHConfigImporter::SSHConfigImporter(RemoteMachineAccess& machines, QWidget* parent)
    : QDialog(parent),
      machines_(&machines),
      filter_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      empty_(new EmptyState(QStringLiteral("server.rack"), tr("No Hosts in ~/.ssh/config"), std::nullopt, {}, this)),
      cancel_(new QPushButton(tr("Cancel"), this)),
      add_(new QPushButton(this)) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(MachinesMetrics::importSheetSide, MachinesMetrics::importSheetSide);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Style::Spacing::xLarge, Style::Spacing::xLarge, Style::Spacing::xLarge,
                               Style::Spacing::xLarge);
    column->setSpacing(Style::Spacing::medium);

    auto* title = new QLabel(tr("Import from SSH Config"), this);
    title->setFont(ControlPainting::designFont(title->font(), MachinesMetrics::headlinePointSize, QFont::Bold));
    column->addWidget(title);

    filter_->setAccessibleName(tr("Filter"));
    filter_->setPlaceholderText(tr("Filter hosts"));
    filter_->setClearButtonEnabled(true);
    column->addWidget(filter_);

    // The overlay stands over the list while there is nothing to list at all.
    auto* listArea = new QWidget(this);
    auto* stack = new QStackedLayout(listArea);
    stack->setStackingMode(QStackedLayout::StackAll);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    stack->addWidget(empty_);
    stack->addWidget(list_);
    empty_->raise();
    column->addWidget(listArea, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    add_->setDefault(true);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &SSHConfigImporter::addPicked);
    connect(filter_, &QLineEdit::textChanged, this, &SSHConfigImporter::refresh);
    connect(list_, &QListWidget::itemSelectionChanged, this, &SSHConfigImporter::refresh);
    connect(&machines, &RemoteMachineAccess::machinesChanged, this, [this] { showAliases(aliases_); });
    showAliases({});
    Platform::whenFinished(machines.sshConfigHosts(), this, [this](const QStringList& aliases) { showAliases(aliases); });
}

QString SSHConfigImporter::addTitle(qsizetype picked) {
    return picked < 2 ? tr("Add Machine") : tr("Add %1 Machines").arg(picked);
}

QStringList SSHConfigImporter::picked() const {
    QSet<QString> selected;
    for (const QListWidgetItem* item : list_->selectedItems()) selected.insert(item->data(Qt::UserRole).toString());
    QStringList picked;
    for (const QString& alias : aliases_)
        if (selected.contains(alias)) picked << alias;
    return picked;
}

void SSHConfigImporter::showAliases(const QStringList& aliases) {
    const QStringList kept = picked();
    aliases_ = aliases;
    QSet<QString> hosts;
    if (machines_)
        for (const RemoteMachine& machine : machines_->machines()) hosts.insert(machine.host);
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const QString& alias : aliases_) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, alias);
        const bool added = hosts.contains(alias);
        if (added) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        QWidget* row = aliasRow(alias, added, list_);
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        item->setSelected(!added && kept.contains(alias));
    }
    empty_->setVisible(aliases_.isEmpty());
    refresh();
}

void SSHConfigImporter::refresh() {
    const QString filter = filter_->text();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        item->setHidden(!filter.isEmpty() && !item->data(Qt::UserRole).toString().contains(filter, Qt::CaseInsensitive));
    }
    const qsizetype count = list_->selectedItems().size();
    add_->setText(addTitle(count));
    add_->setEnabled(count > 0);
}

void SSHConfigImporter::addPicked() {
    const QStringList aliases = picked();
    if (aliases.isEmpty()) return;
    accept();
    if (machines_) Platform::launch(machines_, addAliases(machines_, aliases));
}
