/*
 * Holds this machine's phone name and keep-size flag in memory beside the user defaults and passes
 * both to the terminal sessions. A setter stores its value first and then signals a real
 * difference; once keepPushing has run, such a signal or a change in the list of remote machines
 * leads to a push of the complete settings. The defaults are read only at construction, so a later
 * write made elsewhere is not noticed here.
 */
#include "Tolva/Phone/MobileSettings.h"

#include "Platform/UserDefaults.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Phone/ChangeRerun.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"

MobileSettings::MobileSettings(Platform::UserDefaults& defaults, HostName hostName, QObject* parent)
    : QObject(parent), defaults_(defaults), hostName_(std::move(hostName)), name_(defaults.value(nameKey).toString()),
      keepsPhoneSize_(defaults.boolValue(keepsPhoneSizeKey, false)) {}

// Defined here because the header only forward-declares ChangeRerun, and unique_ptr needs the
// complete type to delete it.
MobileSettings::~MobileSettings() = default;

void MobileSettings::setName(const QString& name) {
    defaults_.setValue(nameKey, name);
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
}

void MobileSettings::setKeepsPhoneSize(bool keeps) {
    defaults_.setValue(keepsPhoneSizeKey, keeps);
    if (keeps == keepsPhoneSize_) return;
    keepsPhoneSize_ = keeps;
    emit keepsPhoneSizeChanged();
}

QString MobileSettings::displayName() const {
    const QString trimmed = name_.trimmed();
    return trimmed.isEmpty() ? fallbackName() : trimmed;
}

QString MobileSettings::fallbackName() const {
    // The function may be empty, and calling an empty std::function would throw.
    const auto host = hostName_ ? hostName_() : std::nullopt;
    return host && !host->isEmpty() ? *host : QStringLiteral("Mac");
}

void MobileSettings::push(TerminalSessions& terminals, const RemoteMachineAccess& machines) const {
    terminals.setPhoneSettings({displayName(), keepsPhoneSize_}, std::nullopt);
    // Each remote machine shows on the phone under its own name; only the flag is shared.
    for (const RemoteMachine& machine : machines.machines())
        terminals.setPhoneSettings({machine.name, keepsPhoneSize_}, machine.id);
}

void MobileSettings::keepPushing(TerminalSessions& terminals, RemoteMachineAccess& machines,
                                 Platform::MainExecutor& executor) {
    // The action keeps references, so both arguments must outlive this object or the next call,
    // which replaces the watcher.
    pushing_ = std::make_unique<ChangeRerun>([this, &terminals, &machines] { push(terminals, machines); }, executor);
    pushing_->watch(this, &MobileSettings::nameChanged);
    pushing_->watch(this, &MobileSettings::keepsPhoneSizeChanged);
    pushing_->watch(&machines, &RemoteMachineAccess::machinesChanged);
    pushing_->runNow();
}
