#pragma once

#include "Tolva/Phone/PhonePaneModel.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QPointer>

#include <functional>

class IndicatorClock;
class InterfaceStyle;
class PairingStep;
class PhoneOptions;
class SettingsFormSection;
class SpinningArc;
namespace Platform {
class DesktopSettings;
class UserDefaults;
}  // namespace Platform

// The phone pane of the settings window, as numbered steps: get the app, choose how the
// phone reaches each machine, pair it; then the devices waiting for approval, the iPhones
// and browsers that reach the machines, and the options. While shown it keeps every
// machine's network status fresh; closing it withdraws the pairing in progress.
class PhoneSettingsPane final : public SettingsForm {
    Q_OBJECT
public:
    struct Environment {
        Platform::UserDefaults& defaults;
        const InterfaceStyle& style;
        IndicatorClock& clock;
        Platform::DesktopSettings& desktop;
        // Presents the account's sign-in sheet over the pane.
        std::function<void(QWidget* pane)> presentSignIn;
    };
    static const QString noDaemonText;
    static const QString noPhoneText;
    // "tolva" for a production build, "tolva-dev" otherwise.
    static QString pairingScheme(AppEnvironment environment);

    PhoneSettingsPane(PhonePaneModel::Models models, QString scheme, Environment environment,
                      Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);
    ~PhoneSettingsPane() override;

    PhonePaneModel& model() { return model_; }
    // How many times the changing sections were built again.
    int redrawCount() const { return redraws_; }
    PairingStep* pairingStep() const { return pairingStep_; }
    PhoneOptions* options() const { return options_; }
    QWidget* machinesSection() const { return machines_; }
    QWidget* devicesSection() const { return devices_; }
    QWidget* approvalsSection() const { return approvals_; }
    QWidget* browsersSection() const { return browsers_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRedraw();
    void redraw();
    void showLoaded();
    void alertWrongCode();
    // A place in the column whose section is built anew at each redraw.
    QWidget* addSlot();
    // A fresh section in the slot, in place of the one built before; footers in markup.
    SettingsFormSection* fill(QWidget* slot, const QString& header, const QString& footer = {});

    Environment environment_;
    PhonePaneModel model_;
    int redraws_ = 0;
    bool redrawPending_ = false;
    QPointer<SpinningArc> spinner_;
    QWidget* machines_ = nullptr;
    QWidget* relay_ = nullptr;
    QWidget* pairing_ = nullptr;
    QWidget* approvals_ = nullptr;
    QWidget* devices_ = nullptr;
    QWidget* browsers_ = nullptr;
    PairingStep* pairingStep_ = nullptr;
    PhoneOptions* options_ = nullptr;
};
