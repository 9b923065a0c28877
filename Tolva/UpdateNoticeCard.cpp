#include "Tolva/UpdateNoticeCard.h"

#include "Tolva/AppUpdater.h"
#include "TolvaUI/Chrome/NoticeCard.h"

#include <QVBoxLayout>

UpdateNoticeCard::UpdateNoticeCard(AppUpdater& updater, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), updater_(updater), style_(style) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    connect(&updater_, &AppUpdater::noticeChanged, this, &UpdateNoticeCard::follow);
    follow();
}

void UpdateNoticeCard::follow() {
    // The card may be the one whose button got us here.
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
    const auto& notice = updater_.notice();
    if (!notice) {
        hide();
        return;
    }
    AppUpdater& updater = updater_;
    if (notice->kind == AppUpdater::Notice::Kind::available) {
        card_ = new NoticeCard(
            tr("Update Available"),
            notice->text + tr(" is available. Terminals and agents keep running while Tolva updates."), tr("Later"),
            tr("Update…"), [&updater] { updater.dismissNotice(); }, [&updater] { updater.updateNow(); }, style_, this);
    } else {
        card_ = new NoticeCard(
            tr("Automatic Updates"),
            tr("Check for a new version once a day? Nothing about your projects or code is sent."), tr("No Thanks"),
            tr("Turn On"), [&updater] { updater.setChecksAutomatically(false); },
            [&updater] { updater.setChecksAutomatically(true); }, style_, this);
    }
    layout()->addWidget(card_);
    card_->show();
    show();
}
