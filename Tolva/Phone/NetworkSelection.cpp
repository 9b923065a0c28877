/*
 * Translates a machine's network entries into menu items, suggestions and a summary, and builds
 * the full entry list that a choice would produce. Nothing here changes the stored status: the
 * setting, toggling and adding methods return a new list for the caller to apply. Nearly all of it
 * rests on selectedEntries and selectedInterfaces, which reduce explicit "if:" entries and address
 * kinds to plain interface names. A list built here starts with Tailscale, if chosen, followed by
 * interfaces and then unrecognised entries.
 */
#include "Tolva/Phone/NetworkSelection.h"

namespace {

const QString interfacePrefix = QStringLiteral("if:");

QString joined(const std::vector<NetworkAddress>& addresses) {
    QStringList texts;
    for (const NetworkAddress& address : addresses) texts << address.address;
    return texts.join(QStringLiteral(", "));
}

}  // namespace

// While the status is disabled its stored networks count as not chosen, so a list built from that
// state starts from nothing.
QStringList NetworkSelection::selectedEntries() const { return status_.enabled ? status_.networks : QStringList(); }

std::vector<NetworkAddress> NetworkSelection::tailscaleAddresses() const {
    std::vector<NetworkAddress> found;
    for (const NetworkAddress& address : status_.interfaces)
        if (address.kind == MachineNetworkStatus::tailscaleNetwork) found.push_back(address);
    return found;
}

// An interface with several addresses appears once, at the position of its first one that is not a
// Tailscale address.
QStringList NetworkSelection::interfaceNames() const {
    QStringList names;
    for (const NetworkAddress& address : status_.interfaces)
        if (address.kind != MachineNetworkStatus::tailscaleNetwork && !names.contains(address.interface))
            names << address.interface;
    return names;
}

QString NetworkSelection::addresses(const QString& interface) const {
    QStringList texts;
    for (const NetworkAddress& address : status_.interfaces)
        if (address.interface == interface) texts << address.address;
    return texts.join(QStringLiteral(", "));
}

// Explicit entries come first, whether or not the interface exists now; then a chosen kind adds
// each interface that has an address of it. With "if:en0" and "lan" chosen, and LAN addresses on
// en0 and en1, the result is en0, en1.
QStringList NetworkSelection::selectedInterfaces() const {
    const QStringList selected = selectedEntries();
    QStringList names;
    for (const QString& entry : selected)
        if (entry.startsWith(interfacePrefix)) names << entry.mid(interfacePrefix.size());
    for (const NetworkAddress& address : status_.interfaces)
        if (address.kind != MachineNetworkStatus::tailscaleNetwork && selected.contains(address.kind) &&
            !names.contains(address.interface))
            names << address.interface;
    return names;
}

// Only names from explicit "if:" entries can be missing, since those found through a kind come
// from the present interfaces.
QStringList NetworkSelection::missingInterfaces() const {
    const QStringList present = interfaceNames();
    QStringList missing;
    for (const QString& name : selectedInterfaces())
        if (!present.contains(name)) missing << name;
    return missing;
}

QStringList NetworkSelection::otherEntries() const {
    QStringList others;
    for (const QString& entry : selectedEntries())
        if (!MachineNetworkStatus::allNetworks().contains(entry) && !entry.startsWith(interfacePrefix)) others << entry;
    return others;
}

// Since the interfaces are written out by name, switching Tailscale also replaces a kind entry:
// "lan" with en0 present becomes "if:en0".
QStringList NetworkSelection::settingTailscale(bool on) const {
    QStringList entries;
    if (on) entries << MachineNetworkStatus::tailscaleNetwork;
    for (const QString& name : selectedInterfaces()) entries << interfacePrefix + name;
    return entries + otherEntries();
}

// The interface is left out of the copied list first and appended only when switched on, so it
// can't appear twice. With en0 and en1 chosen, switching en0 on again gives "if:en1", "if:en0".
QStringList NetworkSelection::settingInterface(const QString& interface, bool on) const {
    QStringList entries;
    if (selectedEntries().contains(MachineNetworkStatus::tailscaleNetwork))
        entries << MachineNetworkStatus::tailscaleNetwork;
    for (const QString& name : selectedInterfaces())
        if (name != interface) entries << interfacePrefix + name;
    if (on) entries << interfacePrefix + interface;
    return entries + otherEntries();
}

// The item carries its state from before the click, hence the negation.
QStringList NetworkSelection::toggling(const Item& item) const {
    return item.interface ? settingInterface(*item.interface, !item.isChecked) : settingTailscale(!item.isChecked);
}

QString NetworkSelection::summary() const {
    QStringList parts;
    if (selectedEntries().contains(MachineNetworkStatus::tailscaleNetwork)) parts << QStringLiteral("Tailscale");
    for (const QString& name : selectedInterfaces()) {
        // Cuts the joined text at its first comma, so "a, b" gives "a"; an interface without
        // addresses gives an empty text and is shown by name.
        const QString first = addresses(name).section(u',', 0, 0);
        parts << (first.isEmpty() ? name : first);
    }
    return parts.isEmpty() ? QStringLiteral("Not connecting directly") : parts.join(QStringLiteral(", "));
}

std::vector<NetworkSelection::Suggestion> NetworkSelection::suggestions() const {
    std::vector<Suggestion> found;
    const auto tailscale = tailscaleAddresses();
    if (!selectedEntries().contains(MachineNetworkStatus::tailscaleNetwork) && !tailscale.empty())
        found.push_back(
            {MachineNetworkStatus::tailscaleNetwork, QStringLiteral("Tailscale (%1)").arg(joined(tailscale))});
    const QStringList selected = selectedInterfaces();
    // Only present interfaces are offered, so a suggestion has at least one address to show in its
    // label.
    for (const QString& name : interfaceNames())
        if (!selected.contains(name))
            found.push_back({interfacePrefix + name, QStringLiteral("%1 (%2)").arg(addresses(name), name)});
    return found;
}

QStringList NetworkSelection::adding(const Suggestion& suggestion) const {
    if (suggestion.network == MachineNetworkStatus::tailscaleNetwork) return settingTailscale(true);
    // The prefix comes off here because settingInterface puts it back on.
    return settingInterface(suggestion.network.mid(interfacePrefix.size()), true);
}

std::vector<NetworkSelection::Item> NetworkSelection::items() const {
    std::vector<Item> items;
    const auto tailscale = tailscaleAddresses();
    const bool tailscaleChosen = selectedEntries().contains(MachineNetworkStatus::tailscaleNetwork);
    // A chosen Tailscale keeps its item even without an address, so that the user can still
    // uncheck it.
    if (!tailscale.empty() || tailscaleChosen)
        items.push_back({std::nullopt,
                         tailscale.empty() ? QStringLiteral("Tailscale (not connected)")
                                           : QStringLiteral("Tailscale  ") + joined(tailscale),
                         tailscaleChosen});
    const QStringList selected = selectedInterfaces();
    const QStringList missing = missingInterfaces();
    // Missing interfaces follow the present ones; they are chosen by definition, so their items
    // appear checked and can be switched off.
    for (const QString& name : interfaceNames() + missing)
        items.push_back({name,
                         missing.contains(name) ? name + QStringLiteral(" (not connected)")
                                                : QStringLiteral("%1 (%2)").arg(addresses(name), name),
                         selected.contains(name)});
    return items;
}

// Names the entries as they are written, without resolving a kind to interfaces as
// selectedInterfaces does.
QString NetworkSelection::displayNames(const QStringList& entries) {
    QStringList names;
    for (const QString& entry : entries) {
        if (entry == MachineNetworkStatus::tailscaleNetwork)
            names << QStringLiteral("Tailscale");
        else if (entry == MachineNetworkStatus::lanNetwork)
            names << QStringLiteral("Local Network");
        else if (entry == MachineNetworkStatus::otherNetwork)
            names << QStringLiteral("Other Networks");
        else if (entry.startsWith(interfacePrefix))
            names << entry.mid(interfacePrefix.size());
        else
            names << entry;
    }
    return names.join(QStringLiteral(", "));
}
