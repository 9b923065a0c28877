#pragma once

#include "TolvaCore/ReviewDelivery.h"

#include <functional>

class QMenu;

// The items of a send menu: the running agents that can take the notes, then the agents that
// can be started with them.
namespace ReviewSendMenu {

void fill(QMenu& menu, const ReviewTargets& targets, std::function<void(const ReviewDestination&)> send);

}  // namespace ReviewSendMenu
