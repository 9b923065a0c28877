#pragma once

#include "Platform/Process/Termination.h"
#include "Platform/UserDefaults.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One of the quit flow's questions, shown modally.
struct QuitAlert {
    enum class Kind { unsavedChanges, keepOrStop, confirmStop };
    Kind kind;
    QString message;
    QString informativeText;
    // The first is the default button.
    QStringList buttons;
    // The title of the suppression check box; empty for none.
    QString suppression;

    // The chosen button's index, or -1 for any other way out; and the check box's state.
    struct Answer {
        int button = -1;
        bool suppressed = false;
    };
};

// Decides, at each quit, what happens to unsaved documents and to the daemon's terminals:
// kept running in the background or stopped, as the quit behaviour, the state of the
// service job, the running programs and an updater's relaunch say. A quit of the system is
// never held up by a question. Main thread only.
class QuitFlow : public QObject {
    Q_OBJECT
public:
    using Reply = Platform::Termination::Reply;

    struct Terminals {
        std::function<bool()> hasLocalDaemon;
        std::function<int()> runningProgramCount;
        std::function<bool()> canKeepRunningInBackground;
        std::function<void()> shutDownDaemon;
    };
    struct Documents {
        std::function<int()> unsavedCount;
        // Saves every document; `done` gets whether all were saved.
        std::function<void(std::function<void(bool)> done)> saveAll;
    };
    struct Environment {
        Platform::UserDefaults* defaults = &Platform::UserDefaults::standard();
        std::function<QuitAlert::Answer(const QuitAlert&)> present;
        std::function<bool()> isSystemQuit;
        // Answers a quit that was answered later.
        std::function<void(bool terminate)> reply;
    };

    QuitFlow(Terminals terminals, Documents documents, std::function<bool()> isUpdating, Environment environment);

    // The flow every quit asks; none until start-up made one.
    static QuitFlow* current();
    static void setCurrent(std::unique_ptr<QuitFlow> flow);
    // The answer to a quit request: now without a flow.
    static Reply shouldTerminate();

    bool stopRequested() const { return stopRequested_; }
    void requestStop() { stopRequested_ = true; }

    Reply decideQuit();
    Reply decideTerminals();
    Reply askKeepOrStop();

    static QuitAlert unsavedChangesAlert(int count);
    static QuitAlert keepOrStopAlert();
    static QuitAlert confirmStopAlert();

signals:
    // A quit was refused.
    void onCancel();

private:
    // Every refused quit ends its attempt: the stop request and the updater's relaunch
    // concern only the quit that made them.
    void refuse();
    bool isSystemQuit() const;
    void shutDown() const;

    // Absent providers answer none, zero or false.
    Terminals terminals_;
    Documents documents_;
    std::function<bool()> isUpdating_;
    Environment environment_;
    bool stopRequested_ = false;
};
