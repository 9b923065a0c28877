// The phone pane's rows and the rules behind them, from given values.

#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Phone/DeviceRows.h"
#include "Tolva/Phone/MobilePromo.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/RelayLine.h"
#include "Tolva/tests/Phone/ScriptedPhoneAccount.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Route = PhonePaneModel::Route;
using Key = PhonePaneModel::MachineKey;

// Labels come first and buttons after them, wherever they sit on screen, so expected lists must be
// written in that order. The brackets keep a "Remove" button apart from a label with the same
// word. Hidden widgets count too, because visibility is not looked at.
QStringList texts(const QWidget& widget) {
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (!label->text().isEmpty()) found << label->text();
    for (const QPushButton* button : widget.findChildren<QPushButton*>()) found << "[" + button->text() + "]";
    return found;
}

// Sets only what a route is worked out from; the other fields keep their defaults.
MachineNetworkStatus linked(std::vector<MachineNetworkStatus::Link> links, QStringList connected = {}) {
    MachineNetworkStatus status;
    status.links = std::move(links);
    status.connected = std::move(connected);
    return status;
}

}  // namespace

TEST(PhonePane, TheRouteOfADeviceAndWhyNoPairingCanBeMade) {
    // As a machine key, std::nullopt stands for this machine, and a QUuid for another one.
    const Key here = std::nullopt;
    const Key there = QUuid::createUuid();
    struct Case {
        const char* what;
        std::map<Key, MachineNetworkStatus> statuses;
        std::optional<Route> route;
    };
    // The device goes by two ids, d1 and d2, and the machines are asked in the order here, there.
    // A link's address decides between Tailscale and local, and a link without an address means
    // the relay. Being merely connected gives unknown. In "the first machine decides", here lists
    // d2 as connected and there has a Tailscale link for it; here comes first, so the answer is
    // unknown although the later machine knows more.
    const Case cases[] = {
        {"a Tailscale address", {{here, linked({{"d1", "100.64.0.1"}})}}, Route::tailscale},
        {"a local address", {{here, linked({{"d1", "192.168.1.20"}})}}, Route::local},
        {"no address: the relay", {{here, linked({{"d1", std::nullopt}})}}, Route::relay},
        {"only among the connected", {{here, linked({}, {"d1"})}}, Route::unknown},
        {"a link beats the connected list", {{here, linked({{"d1", "192.168.1.20"}}, {"d1"})}}, Route::local},
        {"the first machine decides",
         {{here, linked({}, {"d2"})}, {there, linked({{"d2", "100.64.0.9"}})}},
         Route::unknown},
        {"nobody knows it", {{here, linked({{"other", "100.64.0.1"}})}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhonePaneModel::route({"d1", "d2"}, {here, there}, c.statuses), c.route) << c.what;

    MachineNetworkStatus off;
    MachineNetworkStatus ready;
    ready.enabled = true;
    ready.addresses = {"192.168.1.5"};
    // Switched on with a network picked, but holding no address, so a phone can't reach it now.
    // The plain default in off has no network picked, and ready has an address to offer.
    MachineNetworkStatus missing;
    missing.enabled = true;
    missing.networks = {"lan"};
    struct Hint {
        bool hasMachines;
        std::map<Key, MachineNetworkStatus> statuses;
        std::optional<QString> hint;
    };
    // The hints go from the broadest obstacle to the narrowest: no machines, no readable status,
    // nothing switched on, nothing reachable. One machine that is switched on is enough to move
    // past "Check a network", and one with an address is enough for no hint at all, whatever state
    // the others are in.
    const Hint hints[] = {
        {false, {}, "No machine is ready for iPhone yet."},
        {true, {}, "Can't read the machines' connection settings."},
        {true, {{here, off}, {there, off}}, "Check a network in step 2 first."},
        {true, {{here, off}, {there, missing}}, "No machine can be reached directly right now. See step 2."},
        {true, {{here, off}, {there, ready}}, std::nullopt},
    };
    for (const Hint& h : hints) EXPECT_EQ(PhonePaneModel::pairingHint(h.hasMachines, h.statuses), h.hint);
}

TEST(PhonePane, DeviceRowsAskBeforeRemovingAndShowTheirRoute) {
    ScriptedAlerts alerts;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    int removed = 0;
    // Every row gets the same remove action, so removed counts the confirmed removals of all rows
    // together.
    const auto row = [&](QString name, QString symbol, QString detail, std::optional<Route> route) {
        return PhoneLine::Row{
            name, symbol, detail, route, QStringLiteral("\u201c%1\u201d can't connect.").arg(name), [&] { ++removed; }};
    };
    struct Case {
        PhoneLine::Row row;
        QStringList shows;
    };
    // Any route makes the row say "Connected", and a known one adds a "via" text. Route::unknown
    // therefore shows a connected device without naming its path, while std::nullopt shows neither
    // text. The Remove button is there in each case.
    const Case cases[] = {
        {row("Ana's iPhone", "iphone", "Studio, Build Box · Paired Mar 3, 9:41 AM", Route::tailscale),
         {"Ana's iPhone", "Studio, Build Box · Paired Mar 3, 9:41 AM", "Connected", "via Tailscale", "[Remove]"}},
        {row("Work phone", "iphone", "Signed in", Route::local),
         {"Work phone", "Signed in", "Connected", "via the local network", "[Remove]"}},
        {row("Laptop browser", "globe", "Signed in", Route::relay),
         {"Laptop browser", "Signed in", "Connected", "via the relay", "[Remove]"}},
        {row("Old phone", "iphone", "Signed in", Route::unknown), {"Old phone", "Signed in", "Connected", "[Remove]"}},
        {row("Spare", "iphone", "Signed in", std::nullopt), {"Spare", "Signed in", "[Remove]"}},
    };
    std::vector<PhoneLine*> lines;
    for (const Case& c : cases) {
        auto* line = new PhoneLine(c.row, InterfaceStyle::shared());
        // The layout hands the line to window, which deletes it, so the plain pointers kept in
        // lines are valid while window lives.
        column->addWidget(line);
        lines.push_back(line);
        QStringList shown = texts(*line);
        EXPECT_EQ(shown, c.shows) << c.row.name.toStdString();
    }
    // Removing asks first; cancelling removes nothing.
    lines[0]->removeButton()->click();
    // The click returns with the question still up, and the remove action waits until answer()
    // names a button. Cancelling ends that question, so the second attempt needs a new click.
    ASSERT_TRUE(alerts.up());
    EXPECT_EQ(alerts.up()->title, QStringLiteral("Remove \u201cAna's iPhone\u201d?"));
    EXPECT_EQ(alerts.up()->message, QStringLiteral("\u201cAna's iPhone\u201d can't connect."));
    alerts.answer(QStringLiteral("Cancel"));
    EXPECT_EQ(removed, 0);
    lines[0]->removeButton()->click();
    alerts.answer(QStringLiteral("Remove"));
    EXPECT_EQ(removed, 1);

    // A device waiting: its symbol and its three codes in the given order, each picked as text.
    PendingDevice waiting{"p1", "Pixel", QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), std::nullopt};
    QStringList picked;
    bool denied = false;
    auto* pending =
        new PendingDeviceLine(waiting, [&](const QString& code) { picked << code; }, [&] { denied = true; });
    column->addWidget(pending);
    ASSERT_EQ(pending->codeButtons().size(), 3);
    // All three buttons are clicked in turn, so a pick must not disable the others. codeChoices()
    // is called again for each comparison, which works only if it gives the same order every time.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pending->codeButtons()[i]->text(), waiting.codeChoices()[i]);
        pending->codeButtons()[i]->click();
    }
    EXPECT_EQ(picked, waiting.codeChoices());
    // The real code must be among the choices. The row passes on whichever text was picked, right
    // or wrong, and leaves the judging to its callback.
    EXPECT_TRUE(picked.contains(waiting.code()));
    pending->denyButton()->click();
    EXPECT_TRUE(denied);
    window.resize(620, 460);
    window.show();
    snapWidget(window, QStringLiteral("phone-device-rows"));
}

TEST(PhonePane, TheRelayRowsFollowTheAccount) {
    struct Case {
        const char* what;
        std::optional<QString> email;
        QString server;
        bool busy;
        std::optional<QString> error;
        QStringList shows;
    };
    // Studio has no relay status and so gets no row. Build Box is not connected, so its error is
    // shown. Mini is connected, so the error it still carries must stay hidden.
    const std::vector<RelayLine::Machine> machines{
        {"Studio", std::nullopt},
        {"Build Box", MachineRelayStatus{"wss://relay.invalid", false, QStringLiteral("handshake refused")}},
        {"Mini", MachineRelayStatus{"wss://relay.invalid", true, QStringLiteral("an old error")}},
    };
    // The server address is looked at first: without one the section says only that the relay is
    // coming, with no sign-in offered. With one, the email decides between the signed-out and the
    // signed-in rows, and the machines appear only in the latter.
    const Case cases[] = {
        {"no server yet", std::nullopt, "", false, std::nullopt, {"Tolva Relay", "Coming Soon"}},
        {"signed out",
         std::nullopt,
         "https://tolva.invalid",
         false,
         "Couldn't reach the server.",
         {"Tolva Relay", "Not signed in", "Couldn't reach the server.", "[Sign In\u2026]"}},
        {"signed in",
         "ana@tolva.invalid",
         "https://tolva.invalid",
         false,
         std::nullopt,
         {"Tolva Relay", "ana@tolva.invalid", "Build Box", "handshake refused", "Not connected to the relay", "Mini",
          "Connected to the relay", "[Sign Out]"}},
    };
    int signIns = 0;
    for (const Case& c : cases) {
        // A new account for each case keeps calls limited to this case's clicks. It is declared
        // before the line that refers to it, so it is destroyed after it.
        ScriptedPhoneAccount account;
        account.email = c.email;
        account.serverAddress = c.server;
        account.busy = c.busy;
        account.lastError = c.error;
        SettingsFormSection section({}, {}, InterfaceStyle::shared());
        // The line puts its rows into the section it is given, which is why the texts are read
        // from the section.
        RelayLine line(machines, [&] { ++signIns; }, account, InterfaceStyle::shared(), section);
        QStringList shown;
        for (const QString& text : texts(section))
            if (!text.startsWith(u'<')) shown << text;  // the row labels' markup
        // Only presence is checked, so order and extra texts don't matter here. What must not
        // appear is checked separately below.
        for (const QString& text : c.shows) EXPECT_TRUE(shown.contains(text)) << c.what << ": " << text.toStdString();
        EXPECT_FALSE(shown.contains("an old error")) << c.what;
        EXPECT_EQ(shown.contains("Studio"), false) << c.what << ": a machine without a relay has no row";
        // Either button can be null, depending on the account, so each is clicked only where it
        // exists.
        if (line.signInButton()) line.signInButton()->click();
        if (line.signOutButton()) {
            line.signOutButton()->click();
            EXPECT_EQ(account.calls, QStringList{"sign out"});
        }
        section.resize(560, section.sizeHint().height());
        // The case's name becomes part of the picture's name: "signed out" gives
        // "phone-relay-signed-out".
        snapWidget(section, QStringLiteral("phone-relay-%1").arg(QString::fromLatin1(c.what).replace(u' ', u'-')));
    }
    // Only "signed out" may offer a sign-in. A button wrongly shown in another case would have
    // been clicked by the loop as well and raised the count.
    EXPECT_EQ(signIns, 1);
    // A running sign-out keeps its button in place instead of taking it away, so the pointer is
    // used below without a null check.
    ScriptedPhoneAccount busy;
    busy.email = "ana@tolva.invalid";
    busy.busy = true;
    SettingsFormSection section({}, {}, InterfaceStyle::shared());
    RelayLine line(machines, [] {}, busy, InterfaceStyle::shared(), section);
    EXPECT_FALSE(line.signOutButton()->isEnabled()) << "disabled while a sign-out runs";
}

TEST(PhonePane, TheOptionsEditThePhoneSettings) {
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    // The function supplies the name to fall back on while no name of the user's own is stored.
    MobileSettings mobile(defaults, [] { return std::optional(QStringLiteral("studio-host")); });
    SettingsFormSection section(QStringLiteral("Options"), {}, InterfaceStyle::shared());
    PhoneOptions options(mobile, section);
    EXPECT_EQ(options.nameField()->placeholderText(), QStringLiteral("studio-host"));
    // Neither Return nor a change of focus follows the typing, so the name has to be stored as the
    // text changes.
    QTest::keyClicks(options.nameField(), "Desk");
    EXPECT_EQ(mobile.name(), QStringLiteral("Desk"));
    options.nameField()->selectAll();
    QTest::keyClick(options.nameField(), Qt::Key_Backspace);
    // An emptied field means no name of its own, so the displayed name falls back to the host's
    // rather than becoming blank.
    EXPECT_EQ(mobile.displayName(), QStringLiteral("studio-host"));
    EXPECT_EQ(options.sizePicker()->itemText(0), QStringLiteral("Switch Back to the Computer's Size"));
    EXPECT_EQ(options.sizePicker()->itemText(1), QStringLiteral("Keep the iPhone's Size"));
    // Sends the signal that a user's choice would send. Setting the current index from code would
    // not do, since a combo box emits activated() only for a choice made by the user.
    options.sizePicker()->activated(1);
    EXPECT_TRUE(mobile.keepsPhoneSize());
    // Reads the stored value directly, to show that the choice reached the defaults and not just
    // the object.
    EXPECT_TRUE(defaults.value(MobileSettings::keepsPhoneSizeKey).toBool());
}

TEST(PhonePane, ThePromoCyclesItsStepsAndHoldsStillForLessMotion) {
    // The clock and the illustration share this executor, so time moves only through advance() and
    // the steps can be checked to the millisecond.
    Platform::FakeMainExecutor executor;
    Platform::FakeDesktopSettings desktop;
    IndicatorClock clock(executor);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    PhoneIllustration illustration(desktop, clock, InterfaceStyle::shared(), executor);
    row->addWidget(&illustration);
    EXPECT_EQ(illustration.size(), QSize(88, 176));
    // There are seven steps, 0 to 6, and the list runs past the last one to show that 6 is
    // followed by 0 and then 1.
    const int expected[] = {1, 2, 3, 4, 5, 6, 0, 1};
    for (int step : expected) {
        // Each round is split into 1399 ms and 1 ms, so a step that turns even a millisecond early
        // or late fails.
        executor.advance(std::chrono::milliseconds(1399));
        EXPECT_NE(illustration.step(), step);
        executor.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(illustration.step(), step);
    }
    // Must take effect at once: the step is read again before any time has passed.
    desktop.setReducesMotion(true);
    EXPECT_EQ(illustration.step(), PhoneIllustration::stillStep);
    executor.advance(std::chrono::seconds(10));
    EXPECT_EQ(illustration.step(), PhoneIllustration::stillStep);
    window.show();
    snapWidget(illustration, QStringLiteral("phone-promo-step-2"));
    // The cycle goes on from the still step, not from where it was stopped. One full turn of 1400
    // ms leads from 2 to 3.
    desktop.setReducesMotion(false);
    executor.advance(std::chrono::milliseconds(1400));
    EXPECT_EQ(illustration.step(), 3);
    // 4200 ms are three turns of 1400 ms, which take step 3 to step 6 for the picture.
    executor.advance(std::chrono::milliseconds(4200));
    snapWidget(illustration, QStringLiteral("phone-promo-step-6"));
    EXPECT_FALSE(MobilePromo::videoPath()) << "no video ships";
}
