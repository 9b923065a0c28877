#include "Platform/Process/Termination.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Startup/Application.h"
#include "Tolva/Account/AccountDeviceAlerts.h"
#include "Tolva/Account/SignInCallback.h"
#include "Tolva/QuitFlow.h"
#include "Tolva/Window/Scenes.h"
#include "Tolva/Startup/TolvaApp.h"
#include "Tolva/Startup/ToolTipDelayStyle.h"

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
    // Closing the last main window is a quit request like any other, for the quit flow to answer.
    QApplication::setQuitOnLastWindowClosed(false);
    auto& termination = Platform::Termination::shared();
    termination.watchSystem();
    // A run started with a sign-in callback hands it to the running application and ends.
    if (SignInCallback::handOver(QCoreApplication::arguments())) return 0;

    TolvaApp app;
    termination.setHandler(QuitFlow::shouldTerminate);
    QApplication::setStyle(new ToolTipDelayStyle(Platform::UserDefaults::standard()));
    LastWindowQuits quits;
    Scenes scenes(app, quits);
    if (AccountDeviceAlerts* alerts = app.deviceAlerts()) alerts->setOpenSettings([&scenes] { scenes.openSettings(); });
    scenes.openMainWindow();
    application.exec();
    return 0;
}
