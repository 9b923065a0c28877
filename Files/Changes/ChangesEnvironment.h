#pragma once

#include "TolvaCore/ReviewDelivery.h"

class ChangesMonitor;
class InterfaceStyle;
class ReviewNotesModel;
class SourceControlModel;

namespace Platform {
class UserDefaults;
}

// The application's models the changes list and its parts work with, as the window hands them.
struct ChangesEnvironment {
    ChangesMonitor& monitor;
    SourceControlModel& sourceControl;
    ReviewNotesModel& notes;
    // None when the window offers no way to send notes; else it outlives the views.
    ReviewDelivery* delivery;
    Platform::UserDefaults& defaults;
    const InterfaceStyle& style;
};
