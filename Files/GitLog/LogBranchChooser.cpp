#include "Files/GitLog/LogBranchChooser.h"

#include "Files/GitDialogs/BranchRows.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ChoiceList.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/TextWidth.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "All" is the first row, "HEAD (Current Branch)" the second.
constexpr int headRow = 1;

}  // namespace

LogBranchChooser::LogBranchChooser(GitBranchList branches, std::function<void(const GitLogFilter::Branch&)> choose,
                                   QWidget* parent)
    : QFrame(parent, Qt::Popup), branches_(std::move(branches)), choose_(std::move(choose)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A click elsewhere only closes it, as a menu's does: on its button it would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    // A menu's ground and levels: the system's, not the pane's it opens from.
    ViewEnvironment::setStandardInk(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    list_ = new ChoiceList(GitDialogStyle::rowSpacing / 2, this);
    list_->setCurrentFollowsPointer(true);
    rows_ = new BranchRowsModel(list_);
    QList<BranchListRow> rows{{BranchListRow::Kind::entry, tr("All")},
                              {BranchListRow::Kind::entry, tr("HEAD (Current Branch)")}};
    rows.reserve(4 + qsizetype(branches_.local.size() + branches_.remote.size()));
    for (const auto& [title, shown] : {std::pair{tr("Local"), &branches_.local}, {tr("Remote"), &branches_.remote}}) {
        if (shown->empty()) continue;
        rows.append({BranchListRow::Kind::header, title});
        for (const GitBranchList::Branch& branch : *shown) rows.append({BranchListRow::Kind::entry, {}, &branch});
    }
    rows_->show(std::move(rows));
    list_->setModel(rows_);
    list_->setItemDelegate(new BranchRowDelegate(*list_));
    list_->setCurrentIndex(list_->firstChoice());
    column->addWidget(list_);
    connect(list_, &ChoiceList::chosen, this, &LogBranchChooser::choose);
}

void LogBranchChooser::open(const QWidget& button) {
    const QSize size = fittingSize(button.width());
    const QRect screen = button.screen()->availableGeometry();
    QPoint at = button.mapToGlobal(QPoint(0, button.height()));
    // Above the button where there is no room below it.
    if (at.y() + size.height() > screen.bottom() && at.y() - button.height() - size.height() >= screen.top())
        at.ry() -= button.height() + size.height();
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    setGeometry(QRect(at, size));
    show();
    list_->setFocus(Qt::PopupFocusReason);
}

void LogBranchChooser::choose(const QModelIndex& index) {
    const GitBranchList::Branch* branch = rows_->branch(index);
    GitLogFilter::Branch chosen = GitLogFilter::All{};
    if (branch)
        chosen = GitLogFilter::Ref{branch->refname, branch->name};
    else if (index.row() == headRow)
        chosen = GitLogFilter::Head{};
    // Deleted later: the call below still has its closure.
    close();
    choose_(chosen);
}

QSize LogBranchChooser::fittingSize(int atLeast) const {
    // Measuring each of tens of thousands of names would hold the first turn: the longest few
    // by their length stand for the widest. A name still cut shows whole in its tool tip.
    constexpr std::size_t measured = 16;
    std::vector<const QString*> names;
    for (const auto* shown : {&branches_.local, &branches_.remote})
        for (const GitBranchList::Branch& branch : *shown) names.push_back(&branch.name);
    const auto longer = [](const QString* a, const QString* b) { return a->size() > b->size(); };
    if (names.size() > measured) {
        std::nth_element(names.begin(), names.begin() + measured, names.end(), longer);
        names.resize(measured);
    }
    const QFont entries = ControlPainting::designFont(font(), GitDialogStyle::callout);
    int text = 0;
    for (const QString& fixed : {tr("All"), tr("HEAD (Current Branch)"), tr("Local"), tr("Remote")})
        text = std::max(text, ControlPainting::textWidth(entries, fixed));
    for (const QString* name : names) text = std::max(text, ControlPainting::textWidth(entries, visibleName(*name)));
    const int inset = GitDialogStyle::rowSpacing / 2;
    const int frame = 2 * frameWidth();
    // The rows' heights only until the bound: a list of any length costs a screen of rows.
    int height = 2 * inset + frame;
    for (int row = 0; row < rows_->rowCount() && height < tallest; ++row)
        height += list_->itemDelegate()->sizeHint({}, rows_->index(row)).height();
    const int scrollBar = height > tallest ? list_->verticalScrollBar()->sizeHint().width() : 0;
    const int width = text + 2 * GitDialogStyle::rowSpacing + 2 * inset + frame + scrollBar;
    return {std::clamp(width, std::min(atLeast, widest), widest), std::min(height, tallest)};
}
