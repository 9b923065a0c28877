#pragma once

#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

// One phone across machines: the device records that every machine's daemon keeps of it,
// grouped by the phone's public key (or by the device id where a record has none).
template <class MachineKey>
struct PairedPhone {
    struct Entry {
        MachineKey machine;
        PairedDevice device;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    QString id;
    std::vector<Entry> entries;

    // Earliest-paired first; phones paired at the same instant by id.
    static std::vector<PairedPhone> group(const std::vector<Entry>& entries) {
        std::vector<PairedPhone> phones;
        QHash<QString, std::size_t> positions;
        for (const Entry& entry : entries) {
            const QString key = entry.device.publicKey.value_or(entry.device.id);
            const auto found = positions.constFind(key);
            if (found == positions.cend()) {
                positions.insert(key, phones.size());
                phones.push_back({key, {entry}});
            } else {
                phones[*found].entries.push_back(entry);
            }
        }
        std::stable_sort(phones.begin(), phones.end(), [](const PairedPhone& a, const PairedPhone& b) {
            const QDateTime first = a.pairedAt(), second = b.pairedAt();
            if (first != second) return first < second;
            return a.id.toUcs4() < b.id.toUcs4();  // by code points, not UTF-16 units
        });
        return phones;
    }

    // The name of the record last active: seen last, or paired last when never seen.
    QString name() const {
        const Entry* latest = nullptr;
        for (const Entry& entry : entries) {
            if (!latest || lastActive(entry.device) > lastActive(latest->device)) latest = &entry;
        }
        return latest ? latest->device.name : QString();
    }

    QDateTime pairedAt() const {
        std::optional<QDateTime> earliest;
        for (const Entry& entry : entries) {
            if (!earliest || entry.device.pairedAt < *earliest) earliest = entry.device.pairedAt;
        }
        return earliest.value_or(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    }

    std::optional<QDateTime> lastSeen() const {
        std::optional<QDateTime> latest;
        for (const Entry& entry : entries) {
            if (entry.device.lastSeen && (!latest || *entry.device.lastSeen > *latest)) latest = entry.device.lastSeen;
        }
        return latest;
    }

    friend bool operator==(const PairedPhone&, const PairedPhone&) = default;

private:
    static QDateTime lastActive(const PairedDevice& device) { return device.lastSeen.value_or(device.pairedAt); }
};
