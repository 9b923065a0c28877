#pragma once

#include "Platform/Desktop/SecretStore.h"
#include "TolvaCore/Link/MachineLink.h"

#include <QFuture>
#include <QString>

#include <optional>

// This Mac's static key on every machine link, kept in the user's secret store.
namespace LinkedIdentity {

// The stored key; a new one, stored, only when there is none or what is there is no key.
// A store that can't be reached gives none and keeps its item: making a key then would
// unpair this Mac from every Mac that knows the old one. The future finishes on the store's
// thread.
QFuture<std::optional<MachineLink::Identity>> loadOrCreate(Platform::SecretStore& store, const QString& service);

}  // namespace LinkedIdentity
