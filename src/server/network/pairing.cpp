/*
 * Keeps the records that decide which devices may link to this machine: short-lived pairing offers
 * in memory, and paired devices, account devices, approvals and denials in network.json. A pairing
 * starts with offer_pairing, is looked up through pairing_secret and ends in complete_pairing,
 * which stores the device; identify_peer later turns a public key back into a stored device. The
 * exported functions take state.mutex before they touch the state, then load the config, change it
 * and save it under that one lock. Where a device loses access, its open links are ended under the
 * same lock.
 */
#include "server/network/pairing.h"

#include "base/base64.h"
#include "server/core/log.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace server::network {
namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for the approved and the denied list, applied by append_bounded.
constexpr std::size_t approval_list_limit = 512;

// Yields nothing when the text is not base64 or does not decode to exactly the length of a Key, so
// callers can use it as a validity check alone.
std::optional<machine_link::Key> decode_key(const std::string& text) {
    const auto bytes = base::base64_decode(text);
    machine_link::Key key;
    if (!bytes || bytes->size() != key.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string encode_key(const machine_link::Key& key) { return base::base64_encode(key); }

// Wall-clock time, for values stored in the config that must keep their meaning after a restart.
// Offer deadlines use the steady clock instead, so setting the system time does not move them.
std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// For changes whose caller is not told about a failed write: the failure is logged and the
// operation goes on.
void save_or_warn(NetworkState& state, const protocol::Config& config) {
    if (auto saved = protocol::save_config(state.config_path.string(), config); !saved) {
        log::warn(log::network, "存不了 network.json", {{"err", saved.error().text()}});
    }
}

// Entries are in order of arrival, so the front one is the oldest: adding a 513th key drops the
// first. Duplicates are not checked here; callers look for the key beforehand.
void append_bounded(std::vector<std::string>& list, const std::string& key) {
    list.push_back(key);
    if (list.size() > approval_list_limit) list.erase(list.begin());
}

void remove_key(std::vector<std::string>& list, const std::string& key) { std::erase(list, key); }

// Calls is_known_key for its side effect on the config and drops the answer. approve_device and
// deny_device dereference approved_devices right after this call, so it has to come first.
void set_up_approvals(protocol::Config& config) { (void)is_known_key(config, {}); }

}  // namespace

base::Result<> offer_pairing(NetworkState& state, const std::string& id, const std::string& secret,
                             std::optional<std::uint64_t> seconds) {
    auto key = decode_key(secret);
    if (!key) return base::fail("配对密钥要是 32 字节");
    Lock lock(state.mutex);
    const auto now = Clock::now();
    // Expired offers are cleared out only here, when a new one is made; until then pairing_secret
    // has to check the deadline itself.
    std::erase_if(state.pairing_offers, [&](const auto& entry) { return entry.second.deadline <= now; });
    // Ten minutes by default and one hour at most: a request for 7200 seconds gets 3600. With 0
    // the deadline equals now, which pairing_secret already treats as expired.
    const auto lifetime = std::min<std::uint64_t>(seconds.value_or(600), 3600);
    // An offer with the same id is replaced, secret and deadline both.
    state.pairing_offers[id] = PairingOffer{*key, now + std::chrono::seconds(lifetime)};
    return {};
}

void cancel_pairing(NetworkState& state, const std::string& id) {
    Lock lock(state.mutex);
    state.pairing_offers.erase(id);
}

// Only reads the offer, so several handshakes can get the same secret; complete_pairing decides
// which of them wins.
std::optional<machine_link::Key> pairing_secret(NetworkState& state, const std::string& id) {
    Lock lock(state.mutex);
    auto offer = state.pairing_offers.find(id);
    if (offer == state.pairing_offers.end() || offer->second.deadline <= Clock::now()) return std::nullopt;
    return offer->second.secret;
}

base::Result<protocol::Device> complete_pairing(NetworkState& state, const std::string& offer,
                                                const std::string& device, const std::string& name,
                                                const machine_link::Key& public_key) {
    Lock lock(state.mutex);
    // An offer makes one pairing: a second handshake that got in with it meanwhile is refused.
    if (state.pairing_offers.erase(offer) == 0) return base::fail("配对密钥已经用过了");
    auto config = load_config(state);
    if (!config) return base::fail(config.error());
    auto& settings = **config;
    const auto key = encode_key(public_key);
    // Pairing again with the same key replaces the earlier record, so a key appears once in the
    // list.
    std::erase_if(settings.devices, [&](const auto& d) { return d.public_key == key; });
    const auto now = now_seconds();
    protocol::Device paired{device, name, key, now, now, std::nullopt};
    settings.devices.push_back(paired);
    // Unlike save_or_warn, a failed write is returned here, so the caller does not report a
    // pairing that was not stored.
    if (auto saved = protocol::save_config(state.config_path.string(), settings); !saved)
        return base::fail(saved.error());
    return paired;
}

// Account devices are searched first, so a key in both lists is reported as an account device,
// with its approval taken from is_known_key. A device found only among the paired ones counts as
// approved. An unknown key, or a config that cannot be loaded, gives nullopt.
std::optional<IdentifiedPeer> identify_peer(NetworkState& state, const machine_link::Key& public_key) {
    const auto key = encode_key(public_key);
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return std::nullopt;
    auto& settings = **config;
    for (const auto& device : settings.account_devices) {
        if (device.public_key != key) continue;
        // Has to be read before is_known_key runs, because that call can fill in approved_devices
        // and the difference would be lost.
        const bool was_set_up = settings.approved_devices.has_value();
        IdentifiedPeer peer{device, false, is_known_key(settings, key)};
        // Writes the file only when the approvals were missing before, so ordinary lookups of
        // account devices cause no write.
        if (!was_set_up) (void)protocol::save_config(state.config_path.string(), settings);
        return peer;
    }
    for (auto& device : settings.devices) {
        if (device.public_key != key) continue;
        // Updated before the device is copied into the result, so the returned peer carries the
        // new time too.
        device.last_seen = now_seconds();
        IdentifiedPeer peer{device, true, true};
        (void)protocol::save_config(state.config_path.string(), settings);
        return peer;
    }
    return std::nullopt;
}

// Changes the first paired device with this id. An unknown id changes nothing and writes nothing.
void rename_paired_device(NetworkState& state, const std::string& device, const std::string& name) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return;
    for (auto& paired : (*config)->devices) {
        if (paired.id != device) continue;
        paired.name = name;
        save_or_warn(state, **config);
        return;
    }
}

void revoke_device(NetworkState& state, const std::string& device) {
    Lock lock(state.mutex);
    if (auto config = load_config(state)) {
        std::erase_if((*config)->devices, [&](const auto& d) { return d.id == device; });
        save_or_warn(state, **config);
    }
    // Runs even when the config could not be loaded. The record goes first and the lock is still
    // held, so identify_peer cannot match the old record between the two steps.
    end_links(state, [&](const OpenLink& link) { return link.device == device; });
}

// Replaces the account's device list with the one received, ends the links of devices that dropped
// out and returns those that are new.
std::vector<AddedDevice> set_account_devices(NetworkState& state,
                                             const std::vector<protocol::IncomingDevice>& devices) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return {};
    auto& settings = **config;
    // Done while account_devices still holds the previous list, so newcomers are not in it when
    // approvals are first set up.
    set_up_approvals(settings);
    const auto now = now_seconds();
    std::vector<protocol::Device> incoming;
    for (const auto& device : devices) {
        // An entry with a malformed key is left out entirely; if its id was in the previous list,
        // it then counts as removed.
        if (!decode_key(device.public_key)) continue;
        incoming.push_back({device.id, device.name, device.public_key, now, std::nullopt, device.platform});
    }
    // Devices are compared by id. With a and b stored and b and c received, a is removed and c is
    // added.
    std::set<std::string> new_ids, old_ids;
    for (const auto& device : incoming) new_ids.insert(device.id);
    for (const auto& device : settings.account_devices) old_ids.insert(device.id);
    std::set<std::string> removed;
    for (const auto& id : old_ids) {
        if (!new_ids.contains(id)) removed.insert(id);
    }
    std::vector<AddedDevice> added;
    // The first list after set_relay is taken as the starting point: it is stored, but none of its
    // devices is reported as added.
    if (settings.account_devices_known) {
        for (const auto& device : incoming) {
            if (old_ids.contains(device.id)) continue;
            added.push_back({device_info(device), device.platform, !is_known_key(settings, device.public_key)});
        }
    }
    // Empties incoming, so the comparisons above must be finished by now.
    settings.account_devices = std::move(incoming);
    settings.account_devices_known = true;
    // A denial lasts only while its key is in the account's list.
    std::erase_if(settings.denied_devices, [&](const std::string& key) {
        return std::none_of(settings.account_devices.begin(), settings.account_devices.end(),
                            [&](const auto& d) { return d.public_key == key; });
    });
    save_or_warn(state, settings);
    end_links(state, [&](const OpenLink& link) { return removed.contains(link.device); });
    return added;
}

// Returns true only if the key was newly approved; a malformed key, an unreadable config or an
// earlier approval gives false.
bool approve_device(NetworkState& state, const std::string& public_key) {
    if (!decode_key(public_key)) return false;
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return false;
    auto& settings = **config;
    remove_key(settings.denied_devices, public_key);
    set_up_approvals(settings);
    auto& approved = *settings.approved_devices;
    // Still saved when already approved, since a denial may have been removed or the approvals set
    // up just above.
    if (std::find(approved.begin(), approved.end(), public_key) != approved.end()) {
        (void)protocol::save_config(state.config_path.string(), settings);
        return false;
    }
    append_bounded(approved, public_key);
    save_or_warn(state, settings);
    return true;
}

// Moves the key from approved to denied and returns whether the denial is new. Links are ended
// either way.
bool deny_device(NetworkState& state, const std::string& public_key) {
    if (!decode_key(public_key)) return false;
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return false;
    auto& settings = **config;
    set_up_approvals(settings);
    remove_key(*settings.approved_devices, public_key);
    const bool newly = std::find(settings.denied_devices.begin(), settings.denied_devices.end(), public_key) ==
                       settings.denied_devices.end();
    if (newly) append_bounded(settings.denied_devices, public_key);
    // Denials are kept by key but open links know only a device id, so the key is translated
    // through the account's list.
    std::set<std::string> denied_ids;
    for (const auto& device : settings.account_devices) {
        if (device.public_key == public_key) denied_ids.insert(device.id);
    }
    end_links(state, [&](const OpenLink& link) { return denied_ids.contains(link.device); });
    save_or_warn(state, settings);
    return newly;
}

void set_phone_settings(NetworkState& state, const std::optional<std::string>& name, bool keep_phone_size) {
    // Stays empty when no name is given or only white space is left; machine_name then falls back
    // to the host name.
    std::optional<std::string> cleaned;
    if (name) {
        // Trim white space and keep at most 64 characters, counted as code points.
        std::string_view view = *name;
        auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!view.empty() && white(view.front())) view.remove_prefix(1);
        while (!view.empty() && white(view.back())) view.remove_suffix(1);
        // end counts bytes and count counts characters. Each round takes one byte and then its
        // UTF-8 continuation bytes (10xxxxxx), so a cut never splits a character: for the bytes C3
        // A9, end moves to 2 and count to 1.
        std::size_t end = 0, count = 0;
        while (end < view.size() && count < 64) {
            ++end;
            while (end < view.size() && (static_cast<unsigned char>(view[end]) & 0xC0) == 0x80) ++end;
            ++count;
        }
        // The cut can leave white space at the new end, hence the second trim.
        view = view.substr(0, end);
        while (!view.empty() && white(view.back())) view.remove_suffix(1);
        if (!view.empty()) cleaned = std::string(view);
    }
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return;
    auto& settings = **config;
    if (settings.name == cleaned && settings.keep_phone_size == keep_phone_size) return;
    settings.name = cleaned;
    settings.keep_phone_size = keep_phone_size;
    if (auto saved = protocol::save_config(state.config_path.string(), settings); !saved) {
        log::warn(log::network, "存手机的设置失败", {{"err", saved.error().text()}});
    }
}

// Returns true only when the setting really changed. The account's devices are cleared only when
// the relay is removed; a change to another relay keeps them until the next list arrives.
bool set_relay(NetworkState& state, const std::optional<protocol::RelayConfig>& relay) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return false;
    auto& settings = **config;
    if (settings.relay == relay) return false;
    if (!relay) settings.account_devices.clear();
    settings.relay = relay;
    // Makes set_account_devices treat the next list as a first one, without reporting additions.
    settings.account_devices_known = false;
    save_or_warn(state, settings);
    // Reset under the same lock as the setting, so the old link's status is not shown for the new
    // one.
    state.relay_connected = false;
    state.relay_error.reset();
    return true;
}

std::string machine_name(NetworkState& state) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (config && (*config)->name) return *(*config)->name;
    return host_name();
}

base::Result<machine_link::Key> static_private_key(NetworkState& state) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return base::fail(config.error());
    auto bytes = base::base64_decode((*config)->private_key);
    machine_link::Key key{};
    if (!bytes || bytes->size() > key.size()) return base::fail("network.json 里的私钥坏了");
    std::copy(bytes->begin(), bytes->end(), key.begin());
    // Wipes the decoded bytes before their buffer is freed, which sodium_memzero does even where a
    // plain memset could be optimised away. The copy in key passes to the caller.
    sodium_memzero(bytes->data(), bytes->size());
    return key;
}

}  // namespace server::network
