#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <variant>
#include <vector>

// A phone or browser paired with a machine.
struct PairedDevice {
    QString id;
    QString name;
    QDateTime pairedAt;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> publicKey;
    friend bool operator==(const PairedDevice&, const PairedDevice&) = default;
};

// One interface address of the machine and the kind of network it is on.
struct NetworkAddress {
    QString address;  // dotted IPv4
    QString interface;
    QString kind;  // one of the network identifiers

    // In Tailscale's carrier-grade range 100.64.0.0/10, judged from the text.
    static bool isTailscale(const QString& address);
    friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};
std::size_t qHash(const NetworkAddress& address, std::size_t seed = 0);

// Outside the status itself: clang reads a nested type with member initialisers as not
// default-constructible until the enclosing type is complete, and JSON reading needs that.
struct MachineRelayStatus {
    QString url;
    bool connected = false;
    std::optional<QString> error;
    friend bool operator==(const MachineRelayStatus&, const MachineRelayStatus&) = default;
};

// A daemon's network side as its "network" event reports it.
struct MachineNetworkStatus {
    using Relay = MachineRelayStatus;
    struct Link {
        QString device;
        std::optional<QString> address;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // How a phone can reach the machine.
    struct Ready {
        bool tailscale = false;
        bool local = false;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Disconnected {
        QStringList networks;  // chosen networks the machine has no interface on
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    struct CantListen {
        QString error;
        friend bool operator==(const CantListen&, const CantListen&) = default;
    };
    struct Off {
        friend bool operator==(const Off&, const Off&) = default;
    };
    using Reachability = std::variant<Ready, Disconnected, CantListen, Off>;

    static inline const QString tailscaleNetwork = QStringLiteral("tailscale");
    static inline const QString lanNetwork = QStringLiteral("lan");
    static inline const QString otherNetwork = QStringLiteral("other");
    static QStringList allNetworks() { return {tailscaleNetwork, lanNetwork, otherNetwork}; }

    bool enabled = false;
    quint16 port = 0;
    bool listening = false;
    std::optional<QString> error;
    QString publicKey;
    QString hostname;
    QStringList addresses;
    std::vector<NetworkAddress> interfaces;
    QStringList networks;  // network identifiers, or "if:" and an interface name
    std::vector<PairedDevice> devices;
    QStringList connected;
    std::vector<Link> links;
    std::vector<PairedDevice> accountDevices;
    std::vector<PendingDevice> pendingDevices;
    std::optional<Relay> relay;

    Reachability reachability() const;
    friend bool operator==(const MachineNetworkStatus&, const MachineNetworkStatus&) = default;
};

// Read only, strictly: a missing required member, a wrong type or a bad element fails.
void from_json(const nlohmann::json& in, PairedDevice& device);
void from_json(const nlohmann::json& in, NetworkAddress& address);
void from_json(const nlohmann::json& in, MachineNetworkStatus::Relay& relay);
void from_json(const nlohmann::json& in, MachineNetworkStatus::Link& link);
void from_json(const nlohmann::json& in, MachineNetworkStatus& status);
