#pragma once

#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A machine's network status read as the choices of its network menu: which entries are
// chosen, what the menu shows, and the complete new entry list each choice makes.
// "lan" and "other" stand for the interfaces that have such an address now; any change
// turns them into explicit "if:" entries. Unknown entries stay last in every new list.
class NetworkSelection {
public:
    struct Suggestion {
        QString network;  // the entry it adds
        QString label;    // shown after "Also Use "
        friend bool operator==(const Suggestion&, const Suggestion&) = default;
    };
    struct Item {
        std::optional<QString> interface;  // none: the Tailscale item
        QString label;
        bool isChecked = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit NetworkSelection(MachineNetworkStatus status) : status_(std::move(status)) {}

    QStringList selectedEntries() const;
    std::vector<NetworkAddress> tailscaleAddresses() const;
    QStringList interfaceNames() const;
    QString addresses(const QString& interface) const;
    QStringList selectedInterfaces() const;
    QStringList missingInterfaces() const;
    QStringList otherEntries() const;

    QStringList settingTailscale(bool on) const;
    QStringList settingInterface(const QString& interface, bool on) const;
    // The list a checked or unchecked item makes.
    QStringList toggling(const Item& item) const;
    QString summary() const;
    std::vector<Suggestion> suggestions() const;
    // The list an "Also Use" button makes.
    QStringList adding(const Suggestion& suggestion) const;
    // The menu's items under "Direct Connection Networks", in order.
    std::vector<Item> items() const;
    static QString displayNames(const QStringList& entries);

private:
    MachineNetworkStatus status_;
};
