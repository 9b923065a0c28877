#include "Files/GitDialogs/GitBranchesPopover.h"

#include "Files/GitDialogs/ActionRow.h"
#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One branch: its mark, its name, its upstream and a chevron; a click opens its menu.
class BranchRow final : public QAbstractButton {
public:
    BranchRow(GitBranchList::Branch branch, QWidget* parent)
        : QAbstractButton(parent), branch_(std::move(branch)), name_(visibleName(branch_.name)) {
        setFont(ControlPainting::designFont(font(), GitDialogStyle::callout));
        setFixedHeight(GitDialogStyle::branchRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(plainToolTip(name_));
        setAccessibleName(name_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Ink ink = ViewEnvironment::ink(*this);
        const int padding = GitDialogStyle::rowSpacing, side = GitDialogStyle::iconSize;
        const double ratio = devicePixelRatioF();
        const auto symbol = [&](const QString& name, double size, const QColor& color, int x) {
            const int pixels = int(size * 96 / 72);
            QImage image = Platform::SymbolImage::render(name, QSize(pixels, pixels) * ratio, color);
            image.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(x + (side - pixels) / 2.0, (height() - pixels) / 2.0), image);
        };
        const bool current = branch_.isCurrent;
        symbol(current ? QStringLiteral("checkmark")
                       : (branch_.remoteName() ? QStringLiteral("cloud") : QStringLiteral("arrow.triangle.branch")),
               GitDialogStyle::branchIcon, current ? InterfaceStyle::shared().accentColor() : ink.secondary, padding);
        int right = width() - padding - side;
        symbol(QStringLiteral("chevron.right"), GitDialogStyle::chevron, ink.tertiary, right);
        right -= padding;
        const int left = padding + side + padding;
        QFont name =
            ControlPainting::designFont(font(), GitDialogStyle::callout, current ? QFont::DemiBold : QFont::Normal);
        const int nameWidth = std::min(QFontMetrics(name).horizontalAdvance(name_), right - left);
        if (branch_.upstream) {
            QFont small = ControlPainting::designFont(font(), GitDialogStyle::caption);
            const int room = right - left - nameWidth - padding;
            const QString upstream =
                QFontMetrics(small).elidedText(visibleName(*branch_.upstream), Qt::ElideMiddle, std::max(0, room));
            painter.setFont(small);
            painter.setPen(ink.tertiary);
            painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignRight, upstream);
            right -= QFontMetrics(small).horizontalAdvance(upstream) + padding;
        }
        painter.setFont(name);
        painter.setPen(ink.primary);
        painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(name).elidedText(name_, Qt::ElideMiddle, right - left));
    }

private:
    GitBranchList::Branch branch_;
    QString name_;  // as shown
};

}  // namespace

GitBranchesPopover::GitBranchesPopover(Project project, GitChanges changes, std::function<void()> showLog,
                                       std::function<void()> close, SourceControlModel& sourceControl, QWidget* parent)
    : QFrame(parent, Qt::Popup), project_(std::move(project)), changes_(std::move(changes)),
      showLog_(std::move(showLog)), close_(std::move(close)), sourceControl_(sourceControl) {
    setFixedSize(GitDialogStyle::popoverWidth, GitDialogStyle::popoverHeight);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(GitDialogStyle::rowSpacing, GitDialogStyle::rowSpacing, GitDialogStyle::rowSpacing,
                            GitDialogStyle::rowSpacing);
    bar->setSpacing(GitDialogStyle::rowSpacing);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search branches"));
    bar->addWidget(search_, 1);
    auto* fetch = new QuietIconButton(QStringLiteral("arrow.down.circle"), GitDialogStyle::popoverFetch, this);
    fetch->setToolTip(tr("Fetch"));
    fetch->setAccessibleName(tr("Fetch"));
    fetch_ = fetch;
    connect(fetch_, &QAbstractButton::clicked, this, [this] {
        SourceControlModel* model = &sourceControl_;
        perform([model, project = project_] { model->fetch(project); });
    });
    bar->addWidget(fetch_);
    column->addLayout(bar);
    column->addWidget(makeDivider(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(GitDialogStyle::rowSpacing / 2, GitDialogStyle::rowSpacing / 2,
                              GitDialogStyle::rowSpacing / 2, GitDialogStyle::rowSpacing / 2);
    stack->setSpacing(0);
    actionArea_ = new QWidget(content);
    auto* actions = new QVBoxLayout(actionArea_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    SourceControlModel* model = &sourceControl_;
    const auto present = [model](const Project& project, GitDialog::Case shown) {
        model->setDialog(GitDialog{project, std::move(shown)});
    };
    struct Entry {
        QString title, symbol;
        std::optional<QString> shortcut;
        std::function<void(GitBranchesPopover&)> action;
    };
    const Entry entries[] = {
        {tr("Update Project\u2026"), "arrow.down.to.line", QStringLiteral("\u21E7\u2318T"),
         [present](GitBranchesPopover& popover) {
             popover.perform([present, project = popover.project_] { present(project, GitDialog::Update{}); });
         }},
        {tr("Commit\u2026"), "checkmark.circle", std::nullopt,
         [model](GitBranchesPopover& popover) {
             popover.perform([model, id = popover.project_.id] { model->requestCommitFocus(id); });
         }},
        {tr("Push\u2026"), "arrow.up.to.line", QStringLiteral("\u21E7\u2318K"),
         [present](GitBranchesPopover& popover) {
             popover.perform([present, project = popover.project_] { present(project, GitDialog::Push{}); });
         }},
        {tr("New Branch\u2026"), "plus", std::nullopt,
         [present](GitBranchesPopover& popover) {
             const QString start = popover.changes_.branch.value_or(QStringLiteral("HEAD"));
             popover.perform([present, project = popover.project_, start] {
                 present(project, GitDialog::NewBranch{std::nullopt, start});
             });
         }},
        {tr("Checkout Tag or Revision\u2026"), "tag", std::nullopt,
         [present](GitBranchesPopover& popover) {
             popover.perform(
                 [present, project = popover.project_] { present(project, GitDialog::CheckoutRevision{}); });
         }},
        {tr("Show Git Log"), "clock.arrow.circlepath", QStringLiteral("\u21E7\u2318L"),
         [](GitBranchesPopover& popover) { popover.perform(popover.showLog_); }},
    };
    for (const Entry& entry : entries) {
        auto* row = new ActionRow(entry.title, entry.symbol,
                                  entry.shortcut ? std::optional(Platform::KeyEquivalents::hint(*entry.shortcut))
                                                 : std::nullopt,
                                  actionArea_);
        connect(row, &QAbstractButton::clicked, this, [this, action = entry.action] { action(*this); });
        actions->addWidget(row);
        actions_.push_back(row);
    }
    actions->addSpacing(GitDialogStyle::rowSpacing / 2);
    actions->addWidget(makeDivider(Qt::Horizontal, actionArea_));
    actions->addSpacing(GitDialogStyle::rowSpacing / 2);
    stack->addWidget(actionArea_);
    branchArea_ = new QVBoxLayout;
    branchArea_->setSpacing(0);
    stack->addLayout(branchArea_);
    stack->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(search_, &QLineEdit::textChanged, this, &GitBranchesPopover::rebuild);
    connect(&sourceControl_, &SourceControlModel::runningChanged, this, &GitBranchesPopover::refreshActions);
    refreshActions();
    rebuild();
    load();
}

void GitBranchesPopover::setChanges(GitChanges changes) {
    changes_ = std::move(changes);
    refreshActions();
}

void GitBranchesPopover::refreshActions() {
    const bool busy = sourceControl_.isRunning(project_.id);
    const bool enabled[] = {!busy && changes_.tracking.upstream.has_value(), true, !busy, !busy, !busy, true};
    for (size_t index = 0; index < actions_.size(); ++index) actions_[index]->setEnabled(enabled[index]);
}

void GitBranchesPopover::load() {
    const std::shared_ptr<WorkspaceHost> host = sourceControl_.monitor().hosts().host(project_);
    if (!host) {
        failed_ = true;
        return rebuild();
    }
    // In the project's own folder: a machine serving only that folder refuses git elsewhere.
    const QString folder = GitText::projectFolder(changes_.root, changes_.prefix);
    Platform::whenFinished(Platform::launch(this, GitHistoryReader::branches(folder, host)), this,
                           [this](const std::optional<GitBranchList>& branches) {
                               branches_ = branches;
                               failed_ = !branches;
                               rebuild();
                           });
}

std::vector<GitBranchList::Branch>
GitBranchesPopover::filtered(const std::vector<GitBranchList::Branch>& branches) const {
    QString query = search_->text();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!query.isEmpty() && blank(query.front())) query.remove(0, 1);
    while (!query.isEmpty() && blank(query.back())) query.chop(1);
    std::vector<GitBranchList::Branch> rows;
    for (const GitBranchList::Branch& branch : branches)
        if (query.isEmpty() || branch.name.contains(query, Qt::CaseInsensitive)) rows.push_back(branch);
    // Names are unique within a list, so the order is total.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.isCurrent != b.isCurrent) return a.isCurrent;
        return a.name < b.name;
    });
    return rows;
}

void GitBranchesPopover::rebuild() {
    // Only an empty field shows the project's actions; a field of spaces is not empty.
    actionArea_->setVisible(search_->text().isEmpty());
    while (QLayoutItem* item = branchArea_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    message_ = nullptr;
    shownRows_.clear();
    QWidget* area = actionArea_->parentWidget();
    const auto showMessage = [&](const QString& text) {
        message_ = new InkLabel(text, InkLevel::secondary, GitDialogStyle::body, QFont::Normal, area);
        message_->setTextFormat(Qt::PlainText);
        message_->setAlignment(Qt::AlignCenter);
        message_->setContentsMargins(GitDialogStyle::spacing, GitDialogStyle::spacing, GitDialogStyle::spacing,
                                     GitDialogStyle::spacing);
        branchArea_->addWidget(message_);
    };
    if (!branches_) {
        if (failed_) return showMessage(tr("Can't read the branches."));
        auto* arc = new SpinningArc(ViewEnvironment::ink(*area, InkLevel::secondary), GitDialogStyle::progressLine,
                                    IndicatorClock::shared(), area);
        arc->setFixedSize(GitDialogStyle::iconSize, GitDialogStyle::iconSize);
        branchArea_->addWidget(arc, 0, Qt::AlignHCenter);
        return;
    }
    const std::vector<GitBranchList::Branch> local = filtered(branches_->local), remote = filtered(branches_->remote);
    if (local.empty() && remote.empty()) return showMessage(tr("No matching branches"));
    for (const auto& [title, rows] : {std::pair{tr("Local"), local}, std::pair{tr("Remote"), remote}}) {
        if (rows.empty()) continue;
        auto* header = new InkLabel(title, InkLevel::secondary, GitDialogStyle::subheadline, QFont::DemiBold, area);
        header->setContentsMargins(GitDialogStyle::rowSpacing, GitDialogStyle::sectionTop, GitDialogStyle::rowSpacing,
                                   GitDialogStyle::sectionBottom);
        branchArea_->addWidget(header);
        shownRows_ << title;
        for (const GitBranchList::Branch& branch : rows) {
            branchArea_->addWidget(branchRow(branch));
            shownRows_ << branch.name;
        }
    }
}

QWidget* GitBranchesPopover::branchRow(const GitBranchList::Branch& branch) {
    auto* row = new BranchRow(branch, actionArea_->parentWidget());
    connect(row, &QAbstractButton::clicked, this, [this, row, branch] {
        QMenu* shown = menu(branch).release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(row->mapToGlobal(QPoint(row->width(), 0)));
    });
    return row;
}

std::unique_ptr<QMenu> GitBranchesPopover::menu(const GitBranchList::Branch& branch) {
    auto shown = std::make_unique<QMenu>(this);
    GitBranchActions::addItems(*shown, branch, *branches_, project_, sourceControl_,
                               [self = QPointer(this)](std::function<void()> action) {
                                   if (self) self->perform(std::move(action));
                               });
    return shown;
}

QString GitBranchesPopover::message() const { return message_ ? message_->text() : QString(); }

QStringList GitBranchesPopover::shownRows() const { return shownRows_; }

void GitBranchesPopover::perform(std::function<void()> action) {
    close_();
    // After the popover is gone: a dialog then opens in the window's sheet.
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

void GitBranchesPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Dismissed by a click elsewhere: the owner takes it down too.
    close_();
}
