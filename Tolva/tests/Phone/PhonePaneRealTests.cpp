// The phone pane on real daemons of this build. The pairing test runs inside a network
// namespace of its own (see Tolva/CMakeLists.txt) whose one interface, en0, holds
// 192.168.77.1; nothing leaves it. Elsewhere that test is skipped.

#include "TestSupport/FakeDesktopSettings.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Phone/ConnectionStep.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/PairingStep.h"
#include "Tolva/Phone/PhoneSettingsPane.h"
#include "Tolva/tests/Phone/PhoneRealDaemon.h"
#include "Tolva/tests/Phone/ScriptedPhoneAccount.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"
#include "link/initiator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

struct PaneFixture {
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    MobileSettings mobile{defaults, [] { return std::optional(QStringLiteral("studio-host")); }};
    RecordingRemoteMachineAccess machines;
    ScriptedPhoneAccount account;
    ScriptedPhoneApprovals approvals;
    Platform::FakeDesktopSettings desktop;
    int signIns = 0;

    std::unique_ptr<PhoneSettingsPane> pane(PhoneRealDaemon& phone) {
        auto made = std::make_unique<PhoneSettingsPane>(
            PhonePaneModel::Models{*phone.terminals, machines, mobile, account, approvals}, QStringLiteral("tolva-dev"),
            PhoneSettingsPane::Environment{defaults, InterfaceStyle::shared(), IndicatorClock::shared(), desktop,
                                           [this](QWidget*) { ++signIns; }},
            phone.executor);
        made->resize(760, 1400);
        return made;
    }
};

QStringList shownTexts(const QWidget& widget) {
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty()) found << label->text();
    return found;
}

bool shows(const QWidget& widget, const QString& text) { return shownTexts(widget).contains(text); }

// What zbarimg reads from the picture.
QString decoded(const QImage& image) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("code.png"));
    image.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    zbar.waitForFinished(60000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

machine_link::Bytes base64(const QString& text) {
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    return {bytes.begin(), bytes.end()};
}

// A phone using one machine of the code, as the phone app does: the link's handshake with
// the offer's secret, over TCP to the first host. True once the machine welcomed it.
bool pairAsPhone(const PairingCode::Machine& machine, const std::string& name, int& socketOut) {
    const auto key = base64(machine.key);
    if (key.size() != machine_link::kKeySize) return false;
    machine_link::Initiator::Options options{
        machine_link::KeyPair::generate().private_key, key, name,
        machine_link::Pairing{machine.offer.toStdString(), base64(machine.secret)}};
    auto initiator = machine_link::Initiator::start(std::move(options), machine_link::Initiator::Clock::now());
    if (!initiator) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(machine.port);
    ::inet_pton(AF_INET, machine.hosts.front().toLatin1().constData(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    socketOut = fd;
    const timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    while (initiator->state() == machine_link::Initiator::State::handshaking) {
        const machine_link::Bytes output = initiator->take_output();
        if (!output.empty() && ::send(fd, output.data(), output.size(), MSG_NOSIGNAL) != ssize_t(output.size()))
            return false;
        if (!output.empty()) initiator->written(machine_link::Initiator::Clock::now());
        std::uint8_t buffer[4096];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) return false;
        initiator->receive({buffer, std::size_t(count)}, machine_link::Initiator::Clock::now());
    }
    if (initiator->state() != machine_link::Initiator::State::open || !initiator->welcome()) return false;
    // The machine keeps the pairing once the phone's first frame proves the handshake's keys.
    const auto stream = initiator->open_stream();
    if (!stream) return false;
    const std::string hello = "{\"role\":\"control\",\"protocol\":1}\n";
    initiator->send(*stream, {reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()});
    const machine_link::Bytes output = initiator->take_output();
    return ::send(fd, output.data(), output.size(), MSG_NOSIGNAL) == ssize_t(output.size());
}

}  // namespace

TEST(PhonePaneReal, ShowsOnceLoadedAndPollsWithoutRedrawingWhatDidNotChange) {
    PhoneRealDaemon phone;
    ASSERT_TRUE(phone.start());
    PaneFixture fixture;
    const auto pane = fixture.pane(phone);
    pane->show();
    EXPECT_FALSE(pane->column()->isVisible()) << "hidden until the first statuses are in";
    ASSERT_TRUE(phone.wait([&] { return pane->model().hasLoadedStatuses(); }));
    phone.wait([&] { return pane->column()->isVisible(); });
    EXPECT_TRUE(shows(*pane->machinesSection(), QStringLiteral("studio-host")));
    EXPECT_TRUE(
        shows(*pane->machinesSection(),
              QStringLiteral("Not connecting directly. Check a network so your iPhone can reach this machine.")));
    EXPECT_TRUE(shows(*pane->pairingStep(), QStringLiteral("Check a network in step 2 first.")));
    EXPECT_FALSE(pane->pairingStep()->showButton()->isEnabled());
    EXPECT_TRUE(shows(*pane->devicesSection(), PhoneSettingsPane::noPhoneText));
    EXPECT_FALSE(pane->approvalsSection()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->browsersSection()->isVisibleTo(pane.get()));
    snapWidget(*pane, QStringLiteral("phone-pane-off"));

    // Polls every two seconds on the clock; an unchanged answer redraws nothing.
    QCoreApplication::processEvents();
    const int redraws = pane->redrawCount();
    const int polled = phone.proxy.count(QStringLiteral("network_status"));
    for (int round = 1; round <= 3; ++round)
        ASSERT_TRUE(phone.wait([&] {
            // The next poll is scheduled once the last one's answer is in.
            phone.executor.advance(PhonePaneModel::pollInterval);
            return phone.proxy.count(QStringLiteral("network_status")) >= polled + round;
        }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->redrawCount(), redraws);

    // Nothing checked: the listener is switched off, with no list and no port.
    pane->model().selectNetworks({}, std::nullopt);
    EXPECT_EQ(phone.sent(QStringLiteral("network_enable")), 1);
}

TEST(PhonePaneLan, PairsAPhoneThroughTheCodeItShowsAndWithdrawsTheOffers) {
    if (qEnvironmentVariable("TOLVA_PHONE_LAN") != QStringLiteral("192.168.77.1"))
        GTEST_SKIP() << "runs inside its own network namespace (ctest PhonePaneOnALocalNetwork)";
    PhoneRealDaemon local;
    PhoneRealDaemon remote(local);
    ASSERT_TRUE(local.start());
    ASSERT_TRUE(remote.start());
    // The other machine listens on a port of its own, as it would on another host.
    const auto moved = remote.handle->network(true, 47811, QStringList{QStringLiteral("if:en0")});
    ASSERT_TRUE(remote.wait([&] { return moved.isFinished(); }));
    PaneFixture fixture;
    RemoteMachine box;
    box.id = QUuid::createUuid();
    box.name = QStringLiteral("Build Box");
    box.host = QStringLiteral("box.invalid");
    fixture.machines.add(box);
    local.terminals->setRemoteDaemon(remote.handle, box.id);
    const auto pane = fixture.pane(local);
    pane->show();
    ASSERT_TRUE(local.wait([&] { return pane->model().statuses().size() == 2; }));

    // This machine's menu: checking en0 sends "network_enable" and the answer redraws the row.
    QCoreApplication::processEvents();
    MachineLine* here = pane->machinesSection()->findChildren<MachineLine*>().front();
    ASSERT_TRUE(here->menu());
    QAction* en0 = nullptr;
    for (QAction* action : here->menu()->networks()->actions())
        if (action->text() == QStringLiteral("192.168.77.1 (en0)")) en0 = action;
    ASSERT_TRUE(en0);
    en0->trigger();
    ASSERT_TRUE(local.wait([&] {
        return pane->model().anyMachineReady() && pane->model().statuses().size() == 2 &&
               std::holds_alternative<MachineNetworkStatus::Ready>(
                   pane->model().statuses().at(std::nullopt).reachability());
    }));
    EXPECT_EQ(local.proxy.count(QStringLiteral("network_enable")), 1);
    local.wait([&] {
        return shows(*pane->machinesSection(), QStringLiteral("iPhone connects at 192.168.77.1 on the same network."));
    });
    EXPECT_TRUE(
        shows(*pane->machinesSection(), QStringLiteral("iPhone connects at 192.168.77.1 on the same network.")));
    snapWidget(*pane, QStringLiteral("phone-pane-ready"));

    // The code names both machines; its QR symbol reads back as the link.
    pane->pairingStep()->showButton()->click();
    ASSERT_TRUE(pane->model().pairing());
    const PhonePaneModel::Pairing pairing = *pane->model().pairing();
    ASSERT_EQ(pairing.code.machines.size(), 2u);
    EXPECT_EQ(pairing.code.machines[0].name, QStringLiteral("studio-host"));
    EXPECT_EQ(pairing.code.machines[1].name, QStringLiteral("Build Box"));
    EXPECT_EQ(pairing.code.machines[1].port, 47811);
    EXPECT_EQ(pairing.code.machines[0].secret.size(), 44);
    EXPECT_TRUE(pairing.url.toString().startsWith(QStringLiteral("tolva-dev://pair?c=")));
    EXPECT_EQ(decoded(pairing.image), pairing.url.toString());
    EXPECT_EQ(local.sent(QStringLiteral("pairing_offer")), 1);
    EXPECT_EQ(remote.sent(QStringLiteral("pairing_offer")), 1);
    local.wait([&] { return pane->pairingStep()->pairing() != nullptr; });
    ASSERT_TRUE(pane->pairingStep()->pairing());
    pane->pairingStep()->pairing()->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pairing.url.toString());
    snapWidget(*pane, QStringLiteral("phone-pairing-waiting"));

    // A phone uses the link to this machine; the next poll shows it paired.
    const auto code = PairingCode::fromLink(QUrl(decoded(pairing.image)));
    ASSERT_TRUE(code);
    int phoneSocket = -1;
    ASSERT_TRUE(pairAsPhone(code->machines[0], "Test Phone", phoneSocket));
    // A poll as the pane's own does every two seconds (the clock stays, so the code's 600 s do too).
    for (int poll = 0; poll < 20 && !pane->model().isPaired(); ++poll) {
        const auto refreshed = pane->model().refreshStatuses();
        ASSERT_TRUE(local.wait([&] { return refreshed.isFinished(); }));
    }
    ASSERT_TRUE(pane->model().isPaired());
    EXPECT_TRUE(local.wait([&] { return shows(*pane->pairingStep(), QStringLiteral("Paired with Test Phone")); }));
    // The devices section follows its own read of the devices.
    EXPECT_TRUE(local.wait([&] { return shows(*pane->devicesSection(), QStringLiteral("Test Phone")); }));
    snapWidget(*pane, QStringLiteral("phone-pairing-paired"));

    // Another pairing withdraws the offers first; its 600 seconds withdraw the new ones.
    pane->pairingStep()->pairing()->pairAnotherButton()->click();
    EXPECT_EQ(local.sent(QStringLiteral("pairing_cancel")), 1);
    EXPECT_EQ(remote.sent(QStringLiteral("pairing_cancel")), 1);
    EXPECT_EQ(local.sent(QStringLiteral("pairing_offer")), 2);
    EXPECT_FALSE(pane->model().isPaired()) << "the phone just paired is not new to the next code";
    local.executor.advance(PhonePaneModel::pairingLifetime);
    EXPECT_FALSE(pane->model().pairing());
    EXPECT_EQ(local.sent(QStringLiteral("pairing_cancel")), 2);
    EXPECT_EQ(remote.sent(QStringLiteral("pairing_cancel")), 2);

    // Closing the pane withdraws a pairing at once.
    pane->model().pair();
    ASSERT_TRUE(pane->model().pairing());
    pane->hide();
    EXPECT_EQ(local.sent(QStringLiteral("pairing_cancel")), 3);
    EXPECT_EQ(remote.sent(QStringLiteral("pairing_cancel")), 3);
    if (phoneSocket >= 0) ::close(phoneSocket);
}
