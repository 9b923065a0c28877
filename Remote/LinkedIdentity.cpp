#include "Remote/LinkedIdentity.h"

#include <algorithm>

namespace LinkedIdentity {

namespace {

class NoSecretStore final : public Store {
public:
    Read read(const QString&) override { return {Status::unavailable, {}}; }
    bool save(const QByteArray&, const QString&) override { return false; }
};

}  // namespace

Store& systemStore() {
    static NoSecretStore store;
    return store;
}

std::optional<MachineLink::Identity> loadOrCreate(Store& store, const QString& service) {
    const Store::Read stored = store.read(service);
    if (stored.status == Store::Status::unavailable) return std::nullopt;
    MachineLink::Identity key{};
    if (stored.status == Store::Status::found && stored.data.size() == qsizetype(key.size())) {
        std::copy(stored.data.cbegin(), stored.data.cend(), key.begin());
        return key;
    }
    key = machine_link::KeyPair::generate().private_key;
    // Not kept: the key holds for this launch only.
    store.save(QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())), service);
    return key;
}

}  // namespace LinkedIdentity
