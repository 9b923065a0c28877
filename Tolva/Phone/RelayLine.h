#pragma once

#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class InterfaceStyle;
class PhoneAccount;
class SettingsFormSection;
class QPushButton;

// The relay rows of the phone pane: the account with its sign-in or sign-out, each machine's
// relay connection while signed in, and the account's last error. Built anew from what it
// is given; it keeps no state.
class RelayLine final : public QObject {
    Q_OBJECT
public:
    struct Machine {
        QString name;
        std::optional<MachineNetworkStatus::Relay> relay;
    };

    static const QString footer;

    // Adds the rows to the section.
    RelayLine(std::vector<Machine> machines, std::function<void()> signIn, PhoneAccount& account,
              const InterfaceStyle& style, SettingsFormSection& section);

    QPushButton* signInButton() const { return signIn_; }
    QPushButton* signOutButton() const { return signOut_; }

private:
    QPushButton* signIn_ = nullptr;
    QPushButton* signOut_ = nullptr;
};
