#pragma once

#include "TolvaCore/Link/MachineLink.h"

#include <QByteArray>
#include <QString>

#include <optional>

// This Mac's static key on every machine link, kept in the user's secret store.
namespace LinkedIdentity {

// What the secret store answers.
class Store {
public:
    enum class Status { found, notFound, unavailable };
    struct Read {
        Status status;
        QByteArray data;  // only for `found`
    };
    virtual ~Store() = default;
    virtual Read read(const QString& service) = 0;
    virtual bool save(const QByteArray& data, const QString& service) = 0;
};

// The user's secret store. Until the desktop's Secret Service is reached from here it answers
// "unavailable": no key is made, and links wait, rather than keeping a key in the clear.
Store& systemStore();

// The stored key; a new one, stored, only when there is none or what is there is no key.
// A store that can't be reached gives none and keeps its item: making a key then would
// unpair this Mac from every Mac that knows the old one.
std::optional<MachineLink::Identity> loadOrCreate(Store& store, const QString& service);

}  // namespace LinkedIdentity
