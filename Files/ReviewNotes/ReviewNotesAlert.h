#pragma once

class ReviewNotesModel;

// The notes model's errors as alerts: each one it sets shows over the active window (over the
// application when none is), and the alert's dismissal clears it. For the model's life.
namespace ReviewNotesAlert {

void follow(ReviewNotesModel& model);

}  // namespace ReviewNotesAlert
