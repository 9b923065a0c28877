/*
 * Loads, checks and changes the network settings, and builds the status reported from them. The
 * settings are loaded on first need into `state.config`; later calls work on that one copy under
 * the network lock and save it after a requested change. The functions here that take a
 * NetworkState lock it themselves, except load_config, which expects the lock to be held. The
 * mutex is not recursive, so calling the others with the lock held would deadlock.
 */
#include "server/network/network_state.h"

#include "base/base64.h"
#include "server/core/state_files.h"
#include "server/files/paths.h"
#include "server/files/text.h"
#include "server/core/user.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>

namespace server::network {

namespace {

protocol::Config fresh_config() {
    // libsodium has to be initialised before a key pair is made; the function-local static does it
    // once, on the first call.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char public_key[crypto_box_PUBLICKEYBYTES];
    unsigned char private_key[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(public_key, private_key);
    protocol::Config config;
    config.version = 1;
    config.enabled = false;
    config.port = protocol::kDefaultNetworkPort;
    config.private_key = base::base64_encode(private_key);
    config.public_key = base::base64_encode(public_key);
    // Makes an empty list, not an absent one. An absent list would be filled by is_known_key with
    // the account's devices, which would approve them without being asked.
    config.approved_devices.emplace();
    // Wipes the raw key from the stack; the encoded copy in `config` is the one that is kept.
    sodium_memzero(private_key, sizeof(private_key));
    return config;
}

}  // namespace

// Paired devices count as known without looking at the approval list. This can change `config` in
// memory and does not save it.
bool is_known_key(protocol::Config& config, const std::string& key) {
    if (std::any_of(config.devices.begin(), config.devices.end(), [&](const auto& d) { return d.public_key == key; }))
        return true;
    // The first check with no list approves the account devices present at that moment. Devices
    // that join the account later are not added here, so they need an approval.
    if (!config.approved_devices) {
        config.approved_devices.emplace();
        for (const auto& device : config.account_devices) config.approved_devices->push_back(device.public_key);
    }
    const auto& approved = *config.approved_devices;
    return std::find(approved.begin(), approved.end(), key) != approved.end();
}

// Approval is recorded by key, not by id, so an account device is first found by its id and then
// judged by its key.
bool admits_device(protocol::Config& config, const std::string& device) {
    if (std::any_of(config.devices.begin(), config.devices.end(), [&](const auto& d) { return d.id == device; }))
        return true;
    const auto account = std::find_if(config.account_devices.begin(), config.account_devices.end(),
                                      [&](const auto& d) { return d.id == device; });
    return account != config.account_devices.end() && is_known_key(config, account->public_key);
}

namespace {

// The account's devices still waiting for a decision: a device is left out once it is denied,
// approved or paired.
std::vector<protocol::PendingDevice> pending_of(protocol::Config& config) {
    std::vector<protocol::PendingDevice> pending;
    for (const auto& device : config.account_devices) {
        const bool denied = std::find(config.denied_devices.begin(), config.denied_devices.end(), device.public_key) !=
                            config.denied_devices.end();
        if (!denied && !is_known_key(config, device.public_key))
            pending.push_back({device.id, device.name, device.public_key, device.platform});
    }
    return pending;
}

}  // namespace

protocol::DeviceInfo device_info(const protocol::Device& device) {
    return {device.id, device.name, device.paired_at, device.last_seen, device.public_key};
}

// The pointer leads into `state.config`, so it may be used only while the lock is held.
base::Result<protocol::Config*> load_config(NetworkState& state) {
    if (state.config) return &*state.config;
    auto read = protocol::read_config(state.config_path.string());
    if (!read) return base::fail(read.error());
    // Only an empty result leads to a fresh config. A read error has already returned above, so a
    // file that cannot be read is not replaced by one with new keys.
    if (*read) {
        state.config = std::move(**read);
        return &*state.config;
    }
    auto config = fresh_config();
    // Saved before it is kept in memory: if saving fails, `state.config` stays empty and the next
    // call starts over, so a key pair that never reached the file is not used.
    if (auto saved = protocol::save_config(state.config_path.string(), config); !saved)
        return base::fail(saved.error());
    state.config = std::move(config);
    return &*state.config;
}

bool is_active(NetworkState& state) {
    Lock lock(state.mutex);
    // load_config would create a missing file, so its existence is checked first, unless the
    // settings are already in memory.
    if (!state.config) {
        std::error_code error;
        if (!std::filesystem::exists(state.config_path, error)) return false;
    }
    auto config = load_config(state);
    return config && ((*config)->enabled || (*config)->relay.has_value());
}

std::vector<protocol::NetworkAddress> list_addresses() {
    std::vector<protocol::NetworkAddress> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    // Matched as prefixes: "lo0" and "br-12ab" are skipped, while "br0" stays.
    static constexpr std::string_view skipped[] = {"lo", "docker", "br-", "veth", "vmnet", "virbr", "bridge"};
    // Callers take the first entry's kind as the default network, so this order decides which
    // network is offered when none is configured.
    auto kind_rank = [](const std::string& kind) { return kind == "tailscale" ? 0 : kind == "lan" ? 1 : 2; };
    for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        const std::string name = files::lossy_utf8(entry->ifa_name);
        if (std::any_of(std::begin(skipped), std::end(skipped), [&](auto prefix) { return name.starts_with(prefix); }))
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const std::uint32_t ip = ntohl(address->sin_addr.s_addr);
        const unsigned a = ip >> 24, b = (ip >> 16) & 0xFF;
        if (a == 0 || a == 127 || (a == 169 && b == 254) || (a == 198 && (b == 18 || b == 19))) continue;
        std::string kind = "other";
        if (a == 100 && b >= 64 && b <= 127)
            kind = "tailscale";
        else if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
            kind = "lan";
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
        // An address found on two interfaces is listed once, under the first interface's name.
        if (std::any_of(list.begin(), list.end(), [&](const auto& known) { return known.address == text; })) continue;
        list.push_back({text, name, kind});
    }
    freeifaddrs(all);
    // The stable sort keeps the system's order among addresses of one kind.
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& x, const auto& y) { return kind_rank(x.kind) < kind_rank(y.kind); });
    return list;
}

std::vector<std::string> effective_networks(const std::optional<std::vector<std::string>>& configured,
                                            const std::vector<protocol::NetworkAddress>& addresses) {
    // A configured but empty list is returned as it is and offers nothing; only an absent one
    // falls back to the first address's kind.
    if (configured) return *configured;
    if (!addresses.empty()) return {addresses.front().kind};
    return {};
}

protocol::NetworkStatus build_status(NetworkState& state) {
    const auto addresses = list_addresses();
    protocol::NetworkStatus status;
    // The default port stands when the settings cannot be loaded; otherwise the configured one
    // replaces it below.
    status.port = protocol::kDefaultNetworkPort;
    status.hostname = host_name();
    status.interfaces = addresses;
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) {
        // Stored first so that `status.error` below reports it.
        state.listener_error = config.error().text();
    } else {
        auto& settings = **config;
        status.enabled = settings.enabled;
        status.port = settings.port;
        status.public_key = settings.public_key;
        for (const auto& device : settings.devices) status.devices.push_back(device_info(device));
        for (const auto& device : settings.account_devices) status.account_devices.push_back(device_info(device));
        status.pending_devices = pending_of(settings);
        status.networks = effective_networks(settings.networks, addresses);
        if (settings.relay)
            status.relay = protocol::RelayInfo{settings.relay->url, state.relay_connected, state.relay_error};
    }
    status.listening = state.listening;
    status.error = state.listener_error;
    // A link whose handshake has not yet named its device appears in `connected` as an empty
    // string and is left out of `links`.
    for (const auto& [number, link] : state.open_links) {
        status.connected.push_back(link.device);
        if (!link.device.empty()) status.links.push_back({link.device, link.address});
    }
    // With no settings loaded, `status.networks` is empty and no address is offered. Loopback does
    // not appear, since list_addresses skips it.
    for (const auto& address : addresses) {
        const bool offered =
            std::any_of(status.networks.begin(), status.networks.end(), [&](const std::string& network) {
                return network == address.kind || network == "if:" + address.interface;
            });
        if (offered) status.addresses.push_back(address.address);
    }
    return status;
}

// Kinds come first in a fixed order, then interface entries in the order requested, without
// duplicates: {"if:eth0", "lan", "wifi", "tailscale"} gives {"tailscale", "lan", "if:eth0"}.
std::vector<std::string> clean_networks(const std::vector<std::string>& requested) {
    std::vector<std::string> cleaned;
    for (std::string_view kind : {"tailscale", "lan", "other"})
        if (std::find(requested.begin(), requested.end(), kind) != requested.end()) cleaned.emplace_back(kind);
    for (const auto& entry : requested) {
        // The prefix takes 3 characters, so sizes 4 to 35 allow interface names of 1 to 32
        // characters; the next check admits only printable ASCII without spaces.
        if (!entry.starts_with("if:") || entry.size() < 4 || entry.size() > 35) continue;
        if (!std::all_of(entry.begin() + 3, entry.end(), [](unsigned char c) { return c >= 0x21 && c <= 0x7E; }))
            continue;
        if (std::find(cleaned.begin(), cleaned.end(), entry) == cleaned.end()) cleaned.push_back(entry);
    }
    return cleaned;
}

// Changes the settings and ends direct links when switched off. Listeners are not touched here;
// they follow at the next apply_listeners pass.
void set_network(NetworkState& state, bool enabled, std::optional<std::uint16_t> port,
                 const std::optional<std::vector<std::string>>& networks) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) {
        state.listener_error = config.error().text();
        return;
    }
    auto& settings = **config;
    settings.enabled = enabled;
    // An absent port or 0 keeps the current one, just as absent `networks` keeps the stored
    // choice.
    if (port && *port != 0) settings.port = *port;
    if (networks) settings.networks = clean_networks(*networks);
    // The new settings already hold in memory at this point; a failed save shows up in
    // `listener_error`.
    if (auto saved = protocol::save_config(state.config_path.string(), settings); !saved)
        state.listener_error = saved.error().text();
    else
        state.listener_error.reset();
    // Only direct links have an address, so links through the relay stay open.
    if (!enabled) end_links(state, [](const OpenLink& link) { return link.address.has_value(); });
}

std::optional<protocol::ControlEvent> addresses_event(NetworkState& state) {
    Lock lock(state.mutex);
    if (!state.announced) return std::nullopt;
    return protocol::ControlEvent{*state.announced};
}

// pending_of may fill in an absent approval list, so even this query needs the lock.
std::vector<protocol::PendingDevice> pending_devices(NetworkState& state) {
    Lock lock(state.mutex);
    auto config = load_config(state);
    if (!config) return {};
    return pending_of(**config);
}

std::string host_name() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return files::lossy_utf8(names.nodename);
}

std::string new_id() { return files::random_uuid(); }

}  // namespace server::network
