#pragma once

#include "TolvaUI/Chrome/NoticeCard.h"

#include <QPointer>
#include <QWidget>

class AppUpdater;
class InterfaceStyle;

// The main window's card at its bottom edge for the updater's notice: an update found
// by a scheduled check, or the one question whether to check automatically. Shows
// nothing while there is no notice.
class UpdateNoticeCard final : public QWidget {
    Q_OBJECT

public:
    UpdateNoticeCard(AppUpdater& updater, const InterfaceStyle& style, QWidget* parent = nullptr);

    NoticeCard* card() const { return card_; }

private:
    void follow();

    AppUpdater& updater_;
    const InterfaceStyle& style_;
    QPointer<NoticeCard> card_;
};
