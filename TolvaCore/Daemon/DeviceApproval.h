#pragma once

#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <vector>

// A device of the user's account that waits for the user's approval, as a daemon lists it.
struct PendingDevice {
    QString id;
    QString name;
    QString publicKey;  // base64
    std::optional<QString> platform;

    // The six-digit code the device shows, "" when the key is not valid base64.
    QString code() const;
    // The real code and two decoys in a fixed order, empty when the key is not valid base64.
    QStringList codeChoices() const;
    friend bool operator==(const PendingDevice&, const PendingDevice&) = default;
};

// Read only: "id", "name", "public_key" required texts, "platform" an optional text.
void from_json(const nlohmann::json& in, PendingDevice& device);

// The six-digit codes derived from a device's public key. The device shows the code at
// position 0 of the key's SHA-256 digest; the user picks it among decoys.
namespace DeviceCode {
// Position i covers digest bytes 4i..4i+3, read big-endian, modulo 1,000,000 (i from 0 to 7).
quint32 word(const QByteArray& digest, int position);
// Six digits with leading zeros, split after the third: "000 042".
QString display(quint32 code);
QString code(const QByteArray& key);
std::optional<QString> code(const QString& key);
QStringList choices(const QByteArray& key);
// Strict base64: the standard alphabet padded to a multiple of four, nothing else.
std::optional<QByteArray> decodeKey(const QString& key);
}  // namespace DeviceCode

// The user's remembered answers about devices, kept in the user defaults so every daemon
// gets the same answer. Main thread only.
class DeviceDecisions {
public:
    enum class Decision { approve, deny };
    static constexpr qsizetype limit = 512;

    explicit DeviceDecisions(Platform::UserDefaults& defaults);

    std::optional<Decision> decision(const PendingDevice& device) const;
    // The devices still to ask about, each public key once, in the machines' order.
    std::vector<PendingDevice> undecided(const std::vector<std::vector<PendingDevice>>& machines) const;
    void record(const PendingDevice& device, Decision decision);

    const QStringList& approved() const { return approved_; }
    const QStringList& denied() const { return denied_; }

private:
    Platform::UserDefaults& defaults_;
    QStringList approved_;  // public keys, oldest first
    QStringList denied_;    // device ids, oldest first
};
