#pragma once

#include "TolvaUI/Chrome/NoticeCard.h"

#include <QPointer>
#include <QWidget>

class AppUpdater;
class InterfaceStyle;
class QVariantAnimation;

// The main window's card at its bottom edge for the updater's notice: an update found
// by a scheduled check, or the one question whether to check automatically. Shows
// nothing while there is no notice. Answering "Later", "No Thanks" or "Turn On" lets the
// card slide out at the bottom edge as it fades; "Update…" takes it away at once.
class UpdateNoticeCard final : public QWidget {
    Q_OBJECT

public:
    // The spring's response.
    static constexpr int leavingMilliseconds = 500;

    UpdateNoticeCard(AppUpdater& updater, const InterfaceStyle& style, QWidget* parent = nullptr);

    NoticeCard* card() const { return card_; }
    bool isLeaving() const;
    // Steps a card on its way out to the end.
    void finishLeaving();

private:
    void follow();
    // Runs an answer whose effect the card's leaving animates.
    std::function<void()> animated(std::function<void()> answer);
    void leave();
    void dropCard();

    AppUpdater& updater_;
    const InterfaceStyle& style_;
    QPointer<NoticeCard> card_;
    QVariantAnimation* leaving_;
    bool animatesNextChange_ = false;
};
