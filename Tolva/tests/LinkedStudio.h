#pragma once

// A real tolvad playing a linked Mac, paired with a linked Macs model over a real machine
// link on 127.0.0.1, with one project in its layout; and the linked sessions over it.

#include "Remote/LinkedMacs.h"
#include "Terminal/Surface/TerminalSession.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Tolva/LinkedSessions.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/tests/LinkTesting.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// What a terminal's surface shows now; empty without one.
inline QString screen(TerminalSession& session) {
    TerminalSurfaceView* view = session.view();
    return view && view->surface() ? view->surface()->screenText() : QString();
}

struct LinkedStudio {
    LinkTesting::LinkedDaemon daemon;
    QTemporaryDir support;
    QTemporaryDir projectFolder;
    const QUuid projectID = QUuid::createUuid();
    std::unique_ptr<LinkedMacs> macs;
    std::unique_ptr<LinkedSessions> linked;
    LinkedMac mac;

    static QString tolvad() { return QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"); }

    explicit LinkedStudio(std::optional<QString> executable = tolvad()) {
        const MachineLink::Identity key = LinkTesting::newIdentity();
        macs = std::make_unique<LinkedMacs>(
            support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Guest Mac"),
            [key] { return Platform::finished(std::optional<MachineLink::Identity>(key)); });
        linked = std::make_unique<LinkedSessions>(*macs, std::move(executable));
        const auto paired = Testing::resultOf(macs->pair(daemon.pairingLink({"127.0.0.1"}, QStringLiteral("OFFER1"))));
        EXPECT_TRUE(paired && paired->size() == 1 && !(*paired)[0].failure);
        if (macs->macs().empty()) return;
        mac = macs->macs()[0];
        daemon.request(QStringLiteral(R"({"type":"layout","projects":[{"id":"%1","name":"Atlas","path":"%2"}]})")
                           .arg(projectID.toString(QUuid::WithoutBraces).toUpper(), projectFolder.path()));
        EXPECT_TRUE(
            LinkTesting::eventually([&] { return client() && client()->isReady() && !client()->projects().empty(); }));
    }
    ~LinkedStudio() {
        linked.reset();
        macs.reset();
    }

    DaemonClient* client() const { return macs->client(mac.id); }

    // The linked Mac's application hands its daemon the project's icons, as it does for phones.
    void publishIcons(const QByteArray& light, const QByteArray& dark) {
        for (const QByteArray& icon : {light, dark})
            daemon.request(QStringLiteral(R"({"type":"project_icon_put","hash":"%1","data":"%2"})")
                               .arg(ProjectIconImage::digest(icon), QString::fromLatin1(icon.toBase64())));
        daemon.request(
            QStringLiteral(
                R"({"type":"layout","projects":[{"id":"%1","name":"Atlas","path":"%2","icon":"%3","icon_dark":"%4"}]})")
                .arg(projectID.toString(QUuid::WithoutBraces).toUpper(), projectFolder.path(),
                     ProjectIconImage::digest(light), ProjectIconImage::digest(dark)));
    }
    QUuid projectRow() const { return LinkedSessions::rowID(mac.id, projectID); }

    // An agent's hook event in a session there, as its hook program sends it to that daemon.
    bool hook(const QUuid& session, const QString& agent, const QByteArray& event) const {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TOLVA_SOCKET", daemon.directory() + "/hooks.sock");
        environment.insert("TOLVA_SESSION_ID", session.toString(QUuid::WithoutBraces).toUpper());
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook"), {agent});
        run.write(event);
        run.closeWriteChannel();
        return run.waitForFinished(60000) && run.exitCode() == 0;
    }

    // Starts a session there and gives the target the linked sessions select for it.
    std::optional<WindowLinkedSessions::Target> start(std::optional<AgentKind> agent = std::nullopt) {
        const std::optional<WindowLinkedSessions::Target> before = linked->selection();
        linked->start(projectRow(), agent, std::nullopt);
        if (!LinkTesting::eventually([&] { return linked->selection() != before || linked->failure(); }))
            return std::nullopt;
        return linked->selection();
    }
};
