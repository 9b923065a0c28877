#pragma once

#include "TolvaCore/AppInfo.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QString>

class AppUpdates;
class SettingsSwitch;

// The updates section: automatic checks, read from the updater when it shows and written
// back on every change of the toggle.
class UpdatesSection final : public QObject {
    Q_OBJECT
public:
    UpdatesSection(SettingsForm& form, AppUpdates& updates);
    SettingsSwitch* toggle() const { return toggle_; }

private:
    SettingsSwitch* toggle_;
};

// The General pane: which build runs and its update check, keeping this machine awake,
// and where the data lives.
class GeneralPane final : public SettingsForm {
    Q_OBJECT
public:
    GeneralPane(const AppInfo& info, const QString& dataDirectory, AppUpdates* updates,
                Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent = nullptr);

    static QString versionText(const AppInfo& info);
    // Makes the folder when it is missing (a failure is dropped) and shows it in the file manager.
    static void showInFileManager(const QString& folder);
};
