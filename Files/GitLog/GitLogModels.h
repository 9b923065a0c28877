#pragma once

class ChangesMonitor;
class GitHistoryModel;
class SourceControlModel;
namespace Platform {
class UserDefaults;
}

// The application's models a log document reads: its controller, the git operations, the
// repository states of the watched projects, and the settings its pane widths live in.
struct GitLogModels {
    GitHistoryModel& history;
    SourceControlModel& sourceControl;
    ChangesMonitor& monitor;
    Platform::UserDefaults& defaults;
};
