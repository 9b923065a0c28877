#pragma once

// What the settings window's update section reads and changes: the automatic checks and
// a check started by hand. The application's updater offers it when it can update.
class AppUpdates {
public:
    virtual ~AppUpdates() = default;
    virtual bool checksAutomatically() const = 0;
    virtual void setChecksAutomatically(bool on) = 0;
    virtual void checkNow() = 0;
};
