/*
 * Reads the host aliases of the ssh configuration in the background and lists them through a
 * filter, for the user to pick some as new machines. The picks and the "Added" marks live in the
 * source model; the view only paints them and passes clicks on. After a change to the aliases,
 * machines or picks, refresh() brings the add button in line. Adding closes the sheet first and
 * then runs as a task tied to the machines, not to the dialog.
 */
#include "Remote/Views/SSHConfigImporter.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "Remote/Views/MachinesMetrics.h"
#include "Remote/Views/SSHConfigImporterModel.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One machine per alias, each added (saved and connecting) before the next; the machines' own
// task, so it goes on after the dialog closes.
Platform::Task<> addAliases(RemoteMachineAccess* machines, QStringList aliases) {
    // The list is a by-value parameter and so lives in the coroutine's frame, which keeps the loop
    // valid across each co_await, even when the dialog is gone.
    for (const QString& alias : aliases) {
        // Named, not a temporary of the awaited expression: g++ 12 may destroy those twice.
        const RemoteMachine machine{QUuid::createUuid(), alias,        alias,        std::nullopt,
                                    std::nullopt,        std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc()};
        const QFuture<void> added = machines->add(machine);
        co_await Platform::awaitedOrDropped(added);
    }
}

// Paints a row as the alias and, for one already a machine's host, "Added" at the far side; a
// picked row shows as selected. Rows are painted, not made of widgets, so the list holds any number.
class AliasRowDelegate final : public QStyledItemDelegate {
public:
    // The list is also the parent, since a view does not take ownership of a delegate set on it.
    explicit AliasRowDelegate(QListView& list) : QStyledItemDelegate(&list), list_(list) {}

    // The height is that of the taller font plus the margins paint() insets by: fonts 16 and 13
    // high give 16 plus twice xxSmall. It does not depend on the index, as the list's uniform item
    // sizes require.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int line = std::max(QFontMetrics(option.font).height(), QFontMetrics(captionFont()).height());
        return {option.rect.width(), line + 2 * Style::Spacing::xxSmall};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        // The view's own selection is switched off, so the selected look has to come from the
        // model's role.
        row.state.setFlag(QStyle::State_Selected, index.data(SSHAliasModel::pickedRole).toBool());
        row.state.setFlag(QStyle::State_HasFocus, false);
        // Without its text the style draws just the row's background; the alias is painted below,
        // where it can leave room for "Added".
        row.text.clear();
        list_.style()->drawControl(QStyle::CE_ItemViewItem, &row, painter, &list_);

        const QRect inside = option.rect.adjusted(Style::Spacing::xSmall, Style::Spacing::xxSmall,
                                                  -Style::Spacing::xSmall, -Style::Spacing::xxSmall);
        painter->save();
        QRect nameArea = inside;
        if (index.data(SSHAliasModel::addedRole).toBool()) {
            // The delegate has no Q_OBJECT of its own, so the text is looked up in the dialog's
            // translation context.
            const QString added = SSHConfigImporter::tr("Added");
            const QFont caption = captionFont();
            painter->setFont(caption);
            painter->setPen(ViewEnvironment::ink(list_, InkLevel::secondary));
            painter->drawText(inside, Qt::AlignRight | Qt::AlignVCenter, added);
            // With the right edge at 380 and a caption 36 wide, the name's area ends xSmall short
            // of 344, and a longer alias is elided there instead of running into the caption.
            nameArea.setRight(inside.right() - QFontMetrics(caption).horizontalAdvance(added) - Style::Spacing::xSmall);
        }
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QString alias = index.data(Qt::DisplayRole).toString();
        painter->drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(alias, Qt::ElideRight, nameArea.width()));
        painter->restore();
    }

private:
    QFont captionFont() const {
        return ControlPainting::designFont(list_.font(), MachinesMetrics::captionPointSize, QFont::Normal);
    }

    QListView& list_;
};

}  // namespace

SSHConfigImporter::SSHConfigImporter(RemoteMachineAccess& machines, QWidget* parent)
    : QDialog(parent), machines_(&machines), model_(new SSHAliasModel(this)),
      filtered_(new QSortFilterProxyModel(this)), filter_(new QLineEdit(this)), list_(new QListView(this)),
      empty_(new EmptyState(QStringLiteral("server.rack"), tr("No Hosts in ~/.ssh/config"), std::nullopt, {}, this)),
      cancel_(new QPushButton(tr("Cancel"), this)), add_(new QPushButton(this)) {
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
    // StackAll keeps both widgets on show, so showAliases() can cover or uncover the list just by
    // toggling the visibility of the raised empty state.
    stack->setStackingMode(QStackedLayout::StackAll);
    // Picking lives in the model, so an alias the filter hides stays picked.
    filtered_->setSourceModel(model_);
    filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    list_->setModel(filtered_);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new AliasRowDelegate(*list_));
    stack->addWidget(empty_);
    stack->addWidget(list_);
    empty_->raise();
    column->addWidget(listArea, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    // Return in the filter field presses this button while it is enabled.
    add_->setDefault(true);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &SSHConfigImporter::addPicked);
    // A fixed string matches literally, so a dot or star typed for a host name is no pattern.
    connect(filter_, &QLineEdit::textChanged, filtered_, &QSortFilterProxyModel::setFilterFixedString);
    connect(list_, &QListView::clicked, this, &SSHConfigImporter::toggle);
    // The same aliases are shown again to bring the "Added" marks up to date with the machines.
    connect(&machines, &RemoteMachineAccess::machinesChanged, this, [this] { showAliases(aliases_); });
    // However the sheet ends, the reading it started ends too.
    connect(this, &QDialog::finished, this, [this] { reading_.cancel(); });
    // Gives the add button its title and disabled state before the reading has answered.
    showAliases({});
    reading_ = machines.sshConfigHosts();
    Platform::whenFinished(reading_, this, [this](const QStringList& aliases) { showAliases(aliases); });
}

// Covers a sheet destroyed without having emitted finished; cancelling a second time has no
// effect.
SSHConfigImporter::~SSHConfigImporter() { reading_.cancel(); }

// 0 and 1 both give the singular, 3 gives "Add 3 Machines". The title for 0 shows on the disabled
// button.
QString SSHConfigImporter::addTitle(qsizetype picked) {
    return picked < 2 ? tr("Add Machine") : tr("Add %1 Machines").arg(picked);
}

QStringList SSHConfigImporter::picked() const { return model_->picked(); }

// Runs for a finished reading and for changed machines alike. If the machines object is gone, no
// alias counts as added. The empty state goes by the whole list, so a filter that matches nothing
// does not bring it up.
void SSHConfigImporter::showAliases(const QStringList& aliases) {
    aliases_ = aliases;
    QSet<QString> hosts;
    if (machines_)
        for (const RemoteMachine& machine : machines_->machines()) hosts.insert(machine.host);
    model_->show(aliases_, hosts);
    empty_->setVisible(aliases_.isEmpty());
    refresh();
}

void SSHConfigImporter::toggle(const QModelIndex& shown) {
    // The clicked index belongs to the filter: if just source row 2 passes it, that row is shown
    // as row 0 and has to be mapped back before the model can use it.
    model_->toggle(filtered_->mapToSource(shown).row());
    refresh();
}

void SSHConfigImporter::refresh() {
    const qsizetype count = model_->pickedCount();
    add_->setText(addTitle(count));
    add_->setEnabled(count > 0);
}

void SSHConfigImporter::addPicked() {
    // The picks are copied out before accept() ends the sheet, and the task gets its own copy.
    const QStringList aliases = picked();
    if (aliases.isEmpty()) return;
    accept();
    // The pointer is weak, so nothing is started when the machines object has gone.
    if (machines_) Platform::launch(machines_, addAliases(machines_, aliases));
}
