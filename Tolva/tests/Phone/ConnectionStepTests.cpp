/*
 * Feeds hand-made network states to NetworkSelection and MachineNoteText and compares the menu
 * items, summaries, new entry lists and notes they derive. A state pairs the chosen entries
 * ("lan", "tailscale", "if:en0") with the interfaces the machine has now, and the two may
 * disagree. No daemon or real network takes part.
 */
#include "Tolva/Phone/ConnectionStep.h"
#include "Tolva/Phone/NetworkSelection.h"

#include <gtest/gtest.h>

namespace {

NetworkAddress address(const char* text, const char* interface, const char* kind) {
    return {QString::fromLatin1(text), QString::fromLatin1(interface), QString::fromLatin1(kind)};
}

// The defaults describe a listener that is switched on but has no address it listens at; addresses
// is separate from the interfaces the machine has.
MachineNetworkStatus status(QStringList networks, std::vector<NetworkAddress> interfaces, bool enabled = true,
                            QStringList addresses = {}) {
    MachineNetworkStatus made;
    made.enabled = enabled;
    made.networks = std::move(networks);
    made.interfaces = std::move(interfaces);
    made.addresses = std::move(addresses);
    return made;
}

// en0 with a local address and a link-local one, utun3 on Tailscale.
const std::vector<NetworkAddress> laptop{address("192.168.1.5", "en0", "lan"), address("fe80::1", "en0", "lan"),
                                         address("100.101.1.2", "utun3", "tailscale")};

// Folds check mark and label into one string, so a single list comparison also covers the order of
// the items.
QStringList labels(const NetworkSelection& selection) {
    QStringList found;
    for (const auto& item : selection.items()) found << (item.isChecked ? "[x] " : "[ ] ") + item.label;
    return found;
}

}  // namespace

TEST(NetworkSelection, MenuItemsSummariesAndTheListsEachChoiceMakes) {
    struct Case {
        const char* what;
        MachineNetworkStatus status;
        QString summary;
        QStringList items;
    };
    // The first two cases differ only in enabled: switched off, the entry "lan" checks nothing;
    // switched on, it checks en0. The two addresses of en0 share one item, while the summary
    // leaves out fe80::1. A chosen network that is absent keeps its checked item, so the user can
    // still uncheck it.
    const Case cases[] = {
        {"a listener switched off chooses nothing",
         status({"lan"}, laptop, false),
         "Not connecting directly",
         {"[ ] Tailscale  100.101.1.2", "[ ] 192.168.1.5, fe80::1 (en0)"}},
        {"\"lan\" stands for en0",
         status({"lan"}, laptop),
         "192.168.1.5",
         {"[ ] Tailscale  100.101.1.2", "[x] 192.168.1.5, fe80::1 (en0)"}},
        {"a chosen interface that is gone", status({"if:en7"}, {}), "en7", {"[x] en7 (not connected)"}},
        {"Tailscale chosen without an address",
         status({"tailscale"}, {}),
         "Tailscale",
         {"[x] Tailscale (not connected)"}},
    };
    for (const Case& c : cases) {
        const NetworkSelection selection(c.status);
        EXPECT_EQ(selection.summary(), c.summary) << c.what;
        EXPECT_EQ(labels(selection), c.items) << c.what;
    }

    const NetworkSelection lan(status({"lan"}, laptop));
    // One entry goes in and two come out: Tailscale takes the first place, and "lan" is replaced
    // by the interface it covered, en0.
    EXPECT_EQ(lan.settingTailscale(true), (QStringList{"tailscale", "if:en0"})) << "\"lan\" becomes explicit";
    EXPECT_EQ(NetworkSelection(status({"if:en7"}, {})).settingInterface("en7", false), QStringList())
        << "unchecking the last interface switches the listener off";
    // Unknown entries stay last; a switched-on interface goes to the end of the interfaces.
    const NetworkSelection mixed(
        status({"if:en0", "guest", "if:en1"}, {address("10.0.0.2", "en0", "lan"), address("10.0.1.2", "en1", "lan")}));
    // en0 is already chosen here, so switching it on again only moves it: en0, guest, en1 becomes
    // en1, en0, guest.
    EXPECT_EQ(mixed.settingInterface("en0", true), (QStringList{"if:en1", "if:en0", "guest"}));
    // Switching Tailscale on keeps en0 before en1, but guest still moves from between them to the
    // end.
    EXPECT_EQ(mixed.settingTailscale(true), (QStringList{"tailscale", "if:en0", "if:en1", "guest"}));
    EXPECT_EQ(mixed.otherEntries(), QStringList{"guest"});
    for (const auto& item : mixed.items()) EXPECT_NE(item.label, "guest") << "an unknown entry is no choice";
}

TEST(NetworkSelection, SuggestionsAndDisplayNames) {
    // The one chosen interface, en7, is not among the laptop's, so both networks it does have are
    // suggested.
    const NetworkSelection none(status({"if:en7"}, laptop));
    const std::vector<NetworkSelection::Suggestion> expected{{"tailscale", "Tailscale (100.101.1.2)"},
                                                             {"if:en0", "192.168.1.5, fe80::1 (en0)"}};
    EXPECT_EQ(none.suggestions(), expected);
    // An added interface goes behind the missing en7, which stays chosen; an added Tailscale goes
    // in front of it.
    EXPECT_EQ(none.adding(expected[1]), (QStringList{"if:en7", "if:en0"}));
    EXPECT_EQ(none.adding(expected[0]), (QStringList{"tailscale", "if:en7"}));
    EXPECT_TRUE(NetworkSelection(status({"tailscale", "if:en0"}, laptop)).suggestions().empty())
        << "nothing for Tailscale while it is chosen";
    // Display names keep the order of the entries; an interface loses its "if:" prefix and an
    // unknown entry is shown as it stands.
    EXPECT_EQ(NetworkSelection::displayNames({"tailscale", "if:en7", "lan", "other", "guest"}),
              "Tailscale, en7, Local Network, Other Networks, guest");
}

TEST(MachineNote, TheNoteForEachReachability) {
    // Has a listening address as well as an error, so the case shows that the error decides the
    // note.
    MachineNetworkStatus failing = status({"lan"}, laptop, true, {"192.168.1.5"});
    failing.error = QStringLiteral("port in use");
    struct Case {
        const char* what;
        std::optional<MachineNetworkStatus> status;
        QString text;
        MachineNoteText::Tone tone;
        std::size_t suggestions;
    };
    using Tone = MachineNoteText::Tone;
    // Suggestions appear only when networks are chosen and none is present: en1 is of kind
    // "other", which "lan" doesn't cover, so it is the one suggestion. While the listener is off
    // there are none, although the laptop has networks to offer.
    const Case cases[] = {
        {"no status", std::nullopt, "Can't read this machine's connection settings.", Tone::secondary, 0},
        {"off", status({"lan"}, laptop, false),
         "Not connecting directly. Check a network so your iPhone can reach this machine.", Tone::secondary, 0},
        {"can't listen", failing, "Can't listen for iPhone: port in use", Tone::attention, 0},
        {"both ways", status({"lan", "tailscale"}, laptop, true, {"192.168.1.5", "100.101.1.2"}),
         "iPhone connects at 192.168.1.5, 100.101.1.2 with Tailscale on, or on the same network.", Tone::secondary, 0},
        {"Tailscale only", status({"tailscale"}, laptop, true, {"100.101.1.2"}),
         "iPhone connects at 100.101.1.2 with Tailscale on.", Tone::secondary, 0},
        {"local only", status({"lan"}, laptop, true, {"192.168.1.5"}),
         "iPhone connects at 192.168.1.5 on the same network.", Tone::secondary, 0},
        {"chosen networks missing", status({"tailscale", "if:en7", "lan"}, {address("10.1.1.1", "en1", "other")}),
         "Not connected: Tailscale, en7, Local Network. iPhone can't reach this machine.", Tone::attention, 1},
        {"on no network", status({}, {}), "This machine isn't on any network.", Tone::attention, 0},
    };
    for (const Case& c : cases) {
        const MachineNoteText note = MachineNoteText::of(c.status);
        EXPECT_EQ(note.text, c.text) << c.what;
        EXPECT_EQ(note.tone, c.tone) << c.what;
        EXPECT_EQ(note.suggestions.size(), c.suggestions) << c.what;
    }
    // The 17 characters end just after the bold word, enough to show that the markup closes before
    // the plain text goes on.
    EXPECT_EQ(footerMarkup(directFooter).left(17), "<b>Direct</b>, no");
}
