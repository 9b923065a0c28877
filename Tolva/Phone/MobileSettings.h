#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChangeRerun;
class RemoteMachineAccess;
class TerminalSessions;
namespace Platform {
class UserDefaults;
}

// What this machine tells the daemons that serve its phones: the name it shows on the
// phone and whether a terminal a phone resized keeps the phone's size after the phone app
// is left. Both are kept in the user defaults. Main thread only.
class MobileSettings final : public QObject {
    Q_OBJECT
public:
    static inline const QString nameKey = QStringLiteral("mobileMachineName");
    static inline const QString keepsPhoneSizeKey = QStringLiteral("mobileKeepsPhoneSize");
    // The computer's name as the system shows it, or none.
    using HostName = std::function<std::optional<QString>()>;

    MobileSettings(Platform::UserDefaults& defaults, HostName hostName, QObject* parent = nullptr);
    ~MobileSettings() override;

    const QString& name() const { return name_; }
    // Written at once, also when unchanged; only a different value is announced.
    void setName(const QString& name);
    bool keepsPhoneSize() const { return keepsPhoneSize_; }
    void setKeepsPhoneSize(bool keeps);

    // The name without surrounding white space, else the host name, else "Mac".
    QString displayName() const;
    // What an empty name stands for.
    QString fallbackName() const;

    // This machine's settings to its daemon, each remote machine's under its own name to its.
    void push(TerminalSessions& terminals, const RemoteMachineAccess& machines) const;
    // Pushes now and again after every change of the name, the flag or the machine list.
    void keepPushing(TerminalSessions& terminals, RemoteMachineAccess& machines,
                     Platform::MainExecutor& executor = Platform::MainExecutor::main());

signals:
    void nameChanged();
    void keepsPhoneSizeChanged();

private:
    Platform::UserDefaults& defaults_;
    HostName hostName_;
    QString name_;
    bool keepsPhoneSize_ = false;
    std::unique_ptr<ChangeRerun> pushing_;
};
