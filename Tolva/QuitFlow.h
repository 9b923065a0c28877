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

// Decides, at each quit, what happens to unsaved documents and to the terminals: the daemon's
// kept running in the background or stopped, as the quit behaviour, the state of the service
// job, the running programs and an updater's relaunch say; running programs in terminals
// inside the application, which end with it, asked about as those the daemon can't keep. A
// quit of the system is never held up by a question. Main thread only.
class QuitFlow : public QObject {
    Q_OBJECT
public:
    using Reply = Platform::Termination::Reply;

    // What a quit reads and does outside the flow: the daemon's terminals, the documents,
    // the updater and the desktop. Each part left out answers none, zero or false.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool hasLocalDaemon() const { return false; }
        virtual int runningProgramCount() const { return 0; }
        virtual bool canKeepRunningInBackground() const { return false; }
        virtual void shutDownDaemon() {}
        virtual int unsavedCount() const { return 0; }
        // Saves every document; `done` gets whether all were saved.
        virtual void saveAll(std::function<void(bool)> done) { done(true); }
        virtual bool isUpdating() const { return false; }
        virtual bool isSystemQuit() const { return false; }
        virtual QuitAlert::Answer present(const QuitAlert& alert) = 0;
        // Answers a quit that was answered later.
        virtual void reply(bool) {}
    };

    // The host outlives the flow.
    QuitFlow(Host& host, Platform::UserDefaults& defaults);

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
    void stopTerminals();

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

    Host& host_;
    Platform::UserDefaults& defaults_;
    bool stopRequested_ = false;
};
