#pragma once

#include "TolvaCore/ReviewDelivery.h"

#include <QFuture>
#include <QList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;
class ReviewNotesModel;
struct ReviewNote;

// The items of a send menu: the running agents that can take the notes, then the agents that
// can be started with them.
namespace ReviewSendMenu {

void fill(QMenu& menu, const ReviewTargets& targets, std::function<void(const ReviewDestination&)> send);

// Sends the notes of the workspace to the destination as one prompt with paths relative to the
// folder; none once delivered, else the sentence for the user.
QFuture<std::optional<QString>> deliver(ReviewNotesModel& model, const QList<ReviewNote>& notes, const QUuid& workspace,
                                        const QString& folder, ReviewDelivery& delivery,
                                        const ReviewDestination& destination);
// The alert of a send that failed; `closed` runs when it goes.
void showFailure(QWidget* window, const QString& message, std::function<void()> closed);
// Asks before `count` unsent notes are cleared; `clear` runs on the destructive answer.
void confirmClear(QWidget* window, qsizetype count, std::function<void()> clear);

}  // namespace ReviewSendMenu
