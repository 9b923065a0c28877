/*
 * Reads the static key from the secret store and chains a step onto that read which hands back the
 * stored key or generates and saves a fresh one.
 */
#include "Remote/LinkedIdentity.h"

#include "Platform/Async/FutureWatch.h"

#include <algorithm>

namespace LinkedIdentity {

QFuture<std::optional<MachineLink::Identity>> loadOrCreate(Platform::SecretStore& store, const QString& service) {
    using Status = Platform::SecretStore::Status;
    // The step holds the store by reference, so the store has to outlive the read.
    return Platform::mapped(
        store.read(service),
        [&store, service](const Platform::SecretStore::Read& stored) -> std::optional<MachineLink::Identity> {
            if (stored.status == Status::unavailable) return std::nullopt;
            MachineLink::Identity key{};
            // Length is the one test of a stored key: an item of another size falls through and is
            // overwritten by the new key.
            if (stored.status == Status::found && stored.data.size() == qsizetype(key.size())) {
                std::copy(stored.data.cbegin(), stored.data.cend(), key.begin());
                return key;
            }
            key = machine_link::KeyPair::generate().private_key;
            // Not kept: the key holds for this launch only.
            store.save(QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())), service);
            return key;
        });
}

}  // namespace LinkedIdentity
