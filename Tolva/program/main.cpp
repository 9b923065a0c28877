#include "Platform/Async/Background.h"
#include "Platform/Bundle.h"
#include "Platform/Desktop/AppInstance.h"
#include "Platform/Desktop/SymbolImage.h"
#include "Platform/Process/Termination.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Startup/Application.h"
#include "Tolva/Account/AccountDeviceAlerts.h"
#include "Tolva/Account/SignInCallback.h"
#include "Tolva/QuitFlow.h"
#include "Tolva/Window/Scenes.h"
#include "Tolva/Startup/TolvaApp.h"
#include "Tolva/Startup/ToolTipDelayStyle.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaCore/TolvaLog.h"

namespace {

// The last main window closes when the quit it asks for goes ahead now.
class LastWindowQuits final : public Scenes::Host {
public:
    bool lastWindowMayClose() override {
        return Platform::Termination::shared().request(Platform::Termination::Source::lastWindowClosed) ==
               Platform::Termination::Reply::now;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The hidden page that draws chat diagrams wants shared GL contexts before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application application(argc, argv);
    // A quit waits a few seconds at most for work still on the pool (a rendering, a search).
    Platform::BackgroundWorkWait backgroundWork(std::chrono::seconds(5));
    QApplication::setWindowIcon(Platform::SymbolImage::applicationIcon());
    // Closing the last main window is a quit request like any other, for the quit flow to answer.
    QApplication::setQuitOnLastWindowClosed(false);
    auto& termination = Platform::Termination::shared();
    termination.watchSystem();
    // One instance per user: a later start hands what it was given to the running one and ends.
    const QStringList arguments = QCoreApplication::arguments();
    const Platform::AppInstance::Request request = Platform::AppInstance::request(arguments);
    Platform::AppInstance::Claim claim =
        Platform::AppInstance::claim(AppInfo(Platform::Bundle::main()).bundleID, request);
    if (!claim.instance) {
        if (claim.handedOver) return backgroundWork.endsWith(0);
        qCCritical(TolvaLog::app()).noquote()
            << QStringLiteral("另一个 Tolva 在运行，可是不回答；若没有 Tolva 在运行，删掉 %1 再启动")
                   .arg(claim.heldLock);
        return 1;
    }
    // A sign-in callback with nothing running: no sign-in waits for it.
    if (SignInCallback::isCallback(arguments)) return backgroundWork.endsWith(0);

    TolvaApp app;
    termination.setHandler(QuitFlow::shouldTerminate);
    QApplication::setStyle(new ToolTipDelayStyle(Platform::UserDefaults::standard()));
    LastWindowQuits quits;
    Scenes scenes(app, quits);
    if (AccountDeviceAlerts* alerts = app.deviceAlerts()) alerts->setOpenSettings([&scenes] { scenes.openSettings(); });
    scenes.openMainWindow();
    if (!request.items.isEmpty()) scenes.bringForward(request);
    claim.instance->setReceiver([&scenes](const Platform::AppInstance::Request& later) {
        QStringList items;
        for (const QUrl& item : later.items) items << item.toDisplayString();
        qCInfo(TolvaLog::app()).noquote()
            << QStringLiteral("又启动了一次，交来 %1 项：%2").arg(items.size()).arg(items.join(u' '));
        scenes.bringForward(later);
    });
    application.exec();
    return backgroundWork.endsWith(0);
}
