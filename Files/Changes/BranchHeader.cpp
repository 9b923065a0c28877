/*
 * Shows a git project's branch, its standing against the upstream and the buttons around them. The
 * constructor builds the widgets without data; setChanges then fills them and keeps copies of the
 * project and its changes, which toggleBranches needs to build a popover. Colours come separately,
 * through event and shade, as they depend on the surrounding ink. The spinner follows the source
 * control model's running operations and is worked out again when either those or the project
 * change. The whole branch name stays in branchName_, while the button's text is cut again from it
 * at each resize.
 */
#include "Files/Changes/BranchHeader.h"

#include "Files/GitDialogs/GitBranchesPopover.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Controls/TextWidth.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ControlPainting;

namespace {

constexpr int horizontalPadding = 14;
constexpr int bottomPadding = 4;
constexpr int rowHeight = 22;
constexpr int branchGap = 6;
constexpr int trackingIndent = 22;
constexpr int trackingSpacing = 8;
constexpr int spinnerSide = 10;
constexpr int spinnerPadding = 4;
constexpr int logOverhang = 3;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;
constexpr double branchSymbolPoints = 11;
constexpr double chevronPoints = 8;
// The chevron 3 after the name, and the button's own margin.
constexpr int chevronRoom = int(chevronPoints) + 3 + 4;

// Renders at device pixels and then sets the ratio, so the picture stays sharp without growing: 11
// points at ratio 2 give 22 by 22 pixels, laid out as 11 by 11. A fraction of a point is dropped.
QPixmap symbol(const QString& name, double points, const QColor& color, qreal ratio) {
    const int side = int(points);
    QPixmap picture = QPixmap::fromImage(Platform::SymbolImage::render(name, QSize(side, side) * ratio, color));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

}  // namespace

// No branch name or ink is set here: the name arrives with setChanges, the ink with the first
// polish event.
BranchHeader::BranchHeader(ChangesEnvironment environment, std::function<void()> openAllChanges,
                           std::function<void()> showLog, QWidget* parent)
    : QWidget(parent), environment_(environment), showLog_(std::move(showLog)) {
    setFont(designFont(font(), calloutPoints));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, 0, horizontalPadding, bottomPadding);
    column->setSpacing(0);
    auto* branchRow = new QWidget(this);
    branchRow->setFixedHeight(rowHeight);
    row_ = new QHBoxLayout(branchRow);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    mark_ = new QLabel(branchRow);
    mark_->setAlignment(Qt::AlignCenter);
    row_->addWidget(makeIconCell(mark_));
    row_->addSpacing(branchGap);
    branch_ = new QPushButton(branchRow);
    branch_->setFlat(true);
    branch_->setCursor(Qt::PointingHandCursor);
    branch_->setFont(designFont(font(), calloutPoints, QFont::Medium));
    branch_->setIconSize(QSize(int(chevronPoints), int(chevronPoints)));
    // The chevron follows the name.
    branch_->setLayoutDirection(Qt::RightToLeft);
    // As wide as its name where there is room; narrower, the name is cut in the middle.
    branch_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The button's width is known only after layout, so its resize events are watched to cut the
    // name to the room it really got.
    branch_->installEventFilter(this);
    connect(branch_, &QPushButton::clicked, this, &BranchHeader::toggleBranches);
    row_->addWidget(branch_, 1);
    row_->addSpacing(Style::Spacing::small);
    row_->addStretch(0);
    spinner_ =
        new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), branchRow);
    spinner_->setFixedSize(spinnerSide, spinnerSide);
    row_->addWidget(spinner_);
    row_->addSpacing(spinnerPadding);
    allChanges_ = InspectorIconButton::make(tr("View All Changes Together"), QStringLiteral("list.bullet.rectangle"),
                                            std::move(openAllChanges), branchRow);
    row_->addWidget(allChanges_);
    row_->addWidget(InspectorIconButton::make(
        tr("Show Git Log"), QStringLiteral("clock.arrow.circlepath"), [this] { showLog_(); }, branchRow));
    // Negative, so it takes room away after the log button instead of adding it.
    row_->addSpacing(-logOverhang);
    column->addWidget(branchRow);

    tracking_ = new QWidget(this);
    auto* line = new QHBoxLayout(tracking_);
    line->setContentsMargins(trackingIndent, 0, 0, Style::Spacing::xxSmall);
    line->setSpacing(trackingSpacing);
    upstream_ = new InkLabel(QString(), InkLevel::secondary, captionPoints, QFont::Normal, tracking_);
    counts_ = new InkLabel(QString(), InkLevel::secondary, captionPoints, QFont::Normal, tracking_);
    for (QLabel* label : {upstream_, counts_}) {
        label->setWordWrap(false);
        line->addWidget(label);
    }
    line->addStretch(1);
    column->addWidget(tracking_);
    // The model's signal covers operations that start or end while the changes stay the same;
    // setChanges covers a change of project.
    connect(&environment_.sourceControl, &SourceControlModel::runningChanged, this, &BranchHeader::refreshRunning);
}

bool BranchHeader::event(QEvent* event) {
    // Shaded once the surrounding ink is known, and again whenever it changes.
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) shade();
    return QWidget::event(event);
}

// The symbols are pictures with the ink already in them, so new ink means rendering them again.
// The style sheet also takes away the button's border and padding, which chevronRoom counts on
// when the name is measured.
void BranchHeader::shade() {
    const QColor primary = ViewEnvironment::ink(*this, InkLevel::primary);
    const QColor secondary = ViewEnvironment::ink(*this, InkLevel::secondary);
    const qreal ratio = devicePixelRatioF();
    mark_->setPixmap(symbol(QStringLiteral("arrow.triangle.branch"), branchSymbolPoints, secondary, ratio));
    branch_->setIcon(QIcon(symbol(QStringLiteral("chevron.down"), chevronPoints, secondary, ratio)));
    branch_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; "
                                          "color: rgba(%1, %2, %3, %4); }")
                               .arg(primary.red())
                               .arg(primary.green())
                               .arg(primary.blue())
                               .arg(primary.alpha()));
    spinner_->setColor(secondary);
}

// The arrows are written as escapes; ahead comes first, so 2 ahead and 0 behind put 2 after the up
// arrow and 0 after the down arrow.
QString BranchHeader::aheadBehind(const GitBranchStatus& tracking) {
    return QStringLiteral("\u2191%1 \u2193%2").arg(tracking.ahead).arg(tracking.behind);
}

// Only the ahead count chooses between singular and plural; the behind count stands alone, without
// a noun, and needs no second form.
QString BranchHeader::aheadBehindToolTip(const GitBranchStatus& tracking) {
    return LocalizedText::counted(tracking.ahead, tr("1 commit"), tr("%1 commits")) +
           tr(" ahead of %1, %2 behind").arg(visibleName(tracking.upstream.value_or(QString()))).arg(tracking.behind);
}

// May be called again and again, for the same project or another; each call replaces all that the
// last one showed.
void BranchHeader::setChanges(const GitChanges& changes, const Project& project) {
    project_ = project;
    changes_ = changes;
    branchName_ = changes.branch ? visibleName(*changes.branch) : tr("Detached HEAD");
    branch_->setToolTip(plainToolTip(visibleName(changes.branch.value_or(QString()))));
    // The size policy ignores the text's width, so this maximum is what stops the button from
    // stretching past its name: a name 80 wide allows 80 + 15 = 95.
    branch_->setMaximumWidth(textWidth(branch_->font(), branchName_) + chevronRoom);
    // Called directly because a new name of the same width causes no resize event, and the old
    // text would stay.
    showBranchName();
    // The label is made anew each time and left out when nothing was added or removed. Deleting it
    // also takes it out of the layout, and the pointer is cleared because lineCounts hands it out.
    delete lines_;
    lines_ = nullptr;
    if (changes.total.added != 0 || changes.total.removed != 0) {
        lines_ = new LineCountLabel(changes.total, environment_.style, this);
        // The place is looked up rather than fixed, so the counts stay just before the all changes
        // button if the row gains other items.
        row_->insertWidget(row_->indexOf(allChanges_), lines_);
    }
    allChanges_->setVisible(!changes.changes.empty());
    const GitBranchStatus& tracking = changes.tracking;
    tracking_->setVisible(tracking.upstream.has_value());
    upstream_->setText(QStringLiteral("\u2192 ") + visibleName(tracking.upstream.value_or(QString())));
    // A branch level with its upstream keeps the tracking line but shows no counts.
    const bool apart = tracking.ahead > 0 || tracking.behind > 0;
    counts_->setVisible(apart);
    counts_->setText(apart ? aheadBehind(tracking) : QString());
    counts_->setToolTip(apart ? plainToolTip(aheadBehindToolTip(tracking)) : QString());
    // An open popover is handed the new changes too, as it was built from the earlier ones.
    if (branches_) branches_->setChanges(changes);
    // The project may be another one now, with its own running operation or none.
    refreshRunning();
}

GitBranchesPopover* BranchHeader::branches() const { return branches_; }

// Opens the popover or closes the one that is open. branches_ is a QPointer, so it turns null by
// itself once the closed popover is deleted.
void BranchHeader::toggleBranches() {
    if (branches_) {
        branches_->close();
        return;
    }
    // Before the first setChanges there is nothing to build a popover from, and a click does
    // nothing.
    if (!project_ || !changes_) return;
    // A new popover each time, so it starts with nothing loaded or searched.
    auto* popover = new GitBranchesPopover(
        *project_, *changes_, showLog_,
        [this] {
            if (branches_) branches_->close();
        },
        environment_.sourceControl, this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    branches_ = popover;
    // Centres the popover under the button: with a button 100 wide and a popover 300 wide, it
    // starts 50 - 150 = 100 left of the button's left edge.
    const QPoint below = branch_->mapToGlobal(QPoint(branch_->width() / 2, branch_->height()));
    popover->move(below.x() - popover->width() / 2, below.y());
    popover->show();
}

// Cuts from the whole name, never from the text shown, so a button that widens gets its letters
// back. A button 120 wide leaves 105 for the name; one narrower than the chevron's room counts as
// 0.
void BranchHeader::showBranchName() {
    const int room = std::max(0, branch_->width() - chevronRoom);
    branch_->setText(branch_->fontMetrics().elidedText(branchName_, Qt::ElideMiddle, room));
}

bool BranchHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == branch_ && event->type() == QEvent::Resize) showBranchName();
    return QWidget::eventFilter(watched, event);
}

// Asks whether the spinner itself is hidden, not whether it is on screen, so the answer holds
// while the header's window isn't shown.
bool BranchHeader::showsSpinner() const { return !spinner_->isHidden(); }

// The running operations are looked up by project id, so another project's push doesn't turn this
// spinner. Without a project the end iterator stands in for "none".
void BranchHeader::refreshRunning() {
    const auto& running = environment_.sourceControl.running();
    const auto operation = project_ ? running.constFind(project_->id) : running.cend();
    // The end check must come first, as the iterator can't be read there. Operations other than
    // these three run without a spinner.
    spinner_->setVisible(
        operation != running.cend() &&
        (*operation == GitOperation::push || *operation == GitOperation::pull || *operation == GitOperation::fetch));
}
