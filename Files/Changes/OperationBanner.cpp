/*
 * Paints a tinted card that names the git operation a repository has stopped in and steers that
 * operation through SourceControlModel. The table in texts() decides the wording and which buttons
 * the constructor builds. Clicks go to the model with the stored project, Abort by way of
 * confirmAbort() first. The model's runningChanged signal leads back to refresh(), which disables
 * the buttons while the project is busy. The operation is fixed at construction, so showing
 * another one takes a new banner.
 */
#include "Files/Changes/OperationBanner.h"

#include "Files/SourceControl/SourceControlModel.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int padding = 8;
constexpr int radius = 6;
// Opacity of the orange card, not a size: the background shows through at 88 percent.
constexpr double fill = 0.12;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;

}  // namespace

// The two flags at the end of each entry are continues and skips, in that order. A merge has
// neither and so gets Abort alone, a cherry-pick or a revert gets Continue and Abort, and a rebase
// gets all three. A new operation needs a case here.
OperationBanner::Texts OperationBanner::texts(GitRepositoryOperation operation) {
    const QString resolve = tr("Resolve the conflicts and mark them as resolved, then continue.");
    switch (operation) {
    case GitRepositoryOperation::merging:
        return {tr("Merging"), tr("Resolve the conflicts and mark them as resolved, then commit to finish the merge."),
                tr("Abort the merge?"), false, false};
    case GitRepositoryOperation::rebasing: return {tr("Rebasing"), resolve, tr("Abort the rebase?"), true, true};
    case GitRepositoryOperation::cherryPicking:
        return {tr("Cherry-Picking"), resolve, tr("Abort the cherry-pick?"), true, false};
    case GitRepositoryOperation::reverting: return {tr("Reverting"), resolve, tr("Abort the revert?"), true, false};
    }
    // Reached only for a value outside the cases above; the strings are then empty and both flags
    // false.
    return {};
}

OperationBanner::OperationBanner(ChangesEnvironment environment, GitRepositoryOperation operation,
                                 const Project& project, QWidget* parent)
    : QWidget(parent), environment_(environment), operation_(operation), project_(project) {
    const Texts shown = texts(operation);
    auto* outer = new QVBoxLayout(this);
    // 8 inside the card, and the card 8 from the sides and the bottom.
    outer->setContentsMargins(padding + padding, padding, padding + padding, padding + padding);
    outer->setSpacing(Style::Spacing::xSmall);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Style::Spacing::xSmall);
    icon_ = new QLabel(this);
    heading->addWidget(icon_);
    auto* title = new InkLabel(shown.title, InkLevel::primary, calloutPoints, QFont::DemiBold, this);
    title->setWordWrap(false);
    heading->addWidget(title);
    heading->addStretch(1);
    outer->addLayout(heading);
    auto* hint = new InkLabel(shown.hint, InkLevel::secondary, captionPoints, QFont::Normal, this);
    outer->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(Style::Spacing::small);
    // The order in which buttons are appended to buttons_ is their order on screen and in
    // buttons(): Continue, Skip, Abort.
    if (shown.continues) {
        auto* proceed = new PanelButton(tr("Continue"), PanelButton::Kind::primary, false, environment_.style, this);
        // Passing this as the context ends the connection with the banner, so the lambda can't run
        // on a destroyed one.
        connect(proceed, &QAbstractButton::clicked, this,
                [this] { environment_.sourceControl.continueOperation(project_); });
        buttons_ << proceed;
    }
    if (shown.skips) {
        auto* skip = new PanelButton(tr("Skip"), PanelButton::Kind::secondary, false, environment_.style, this);
        connect(skip, &QAbstractButton::clicked, this, [this] { environment_.sourceControl.skipCommit(project_); });
        buttons_ << skip;
    }
    auto* abort = new PanelButton(tr("Abort…"), PanelButton::Kind::destructive, false, environment_.style, this);
    abort->setRole(PanelButton::Role::destructive);
    connect(abort, &QAbstractButton::clicked, this, &OperationBanner::confirmAbort);
    buttons_ << abort;
    for (PanelButton* button : buttons_) row->addWidget(button);
    row->addStretch(1);
    outer->addLayout(row);
    connect(&environment_.sourceControl, &SourceControlModel::runningChanged, this, &OperationBanner::refresh);
    // The signal reports only later changes, so a banner created while something already runs
    // needs this first call.
    refresh();
}

bool OperationBanner::event(QEvent* event) {
    // The symbol in the surrounding ink, once it is known and whenever it changes.
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) {
        // The symbol is rendered in device pixels and then tagged with the ratio: at a ratio of 2
        // the image is 24 by 24 pixels but still takes 12 by 12 points. The constructor leaves the
        // label empty until the first of these events.
        const qreal ratio = devicePixelRatioF();
        QPixmap merge = QPixmap::fromImage(
            Platform::SymbolImage::render(QStringLiteral("arrow.triangle.merge"), QSize(12, 12) * ratio,
                                          ViewEnvironment::ink(*this, InkLevel::primary)));
        merge.setDevicePixelRatio(ratio);
        icon_->setPixmap(merge);
    }
    return QWidget::event(event);
}

QList<PanelButton*> OperationBanner::buttons() const { return buttons_; }

void OperationBanner::refresh() {
    // Asks about this project only, so work running in another project leaves these buttons
    // enabled.
    const bool busy = environment_.sourceControl.isRunning(project_.id);
    for (PanelButton* button : buttons_) button->setEnabled(!busy);
}

void OperationBanner::confirmAbort() {
    const Alert alert{
        .title = texts(operation_).confirmation,
        .message = tr("The repository goes back to how it was before. Conflict resolutions made so far are lost."),
        .buttons = {{tr("Abort"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}},
    };
    // The answer may come after the banner is gone, for instance when the operation ended
    // meanwhile, hence the QPointer. Button 0 is Abort because it stands first in the alert's
    // list; reordering that list means changing this test too.
    AlertPresenter::current().present(window(), alert, [self = QPointer(this)](const AlertAnswer& answer) {
        if (self && answer.button == 0) self->environment_.sourceControl.abortOperation(self->project_);
    });
}

void OperationBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Must agree with the layout margins of the constructor. A banner of 300 by 100 gets a card of
    // 284 by 92 starting at x 8, y 0, and its contents start at x 16, y 8.
    const QRectF card = QRectF(rect()).adjusted(padding, 0, -padding, -padding);
    ControlPainting::fillRounded(painter, card, radius,
                                 ControlPainting::withOpacity(QColor(QRgb(Style::SystemColor::orange)), fill));
}
