/*
 * Shows the phone pane as a settings form of three numbered steps, device lists and options, drawn
 * from the state of a PhonePaneModel that it owns. The constructor lays out fixed parts and empty
 * slots, and redraw refills the slots from the model. Changes of the model, account, approvals and
 * name are gathered into one queued redraw, while clicks in the rows go to the model and come back
 * as such changes. Showing the pane starts the model and hiding it stops it, which also ends a
 * pairing.
 */
#include "Tolva/Phone/PhoneSettingsPane.h"

#include "Platform/QrCode.h"
#include "Tolva/Phone/ConnectionStep.h"
#include "Tolva/Phone/DeviceRows.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/MobilePromo.h"
#include "Tolva/Phone/PairingStep.h"
#include "Tolva/Phone/PhoneMetrics.h"
#include "Tolva/Phone/RelayLine.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

const QString PhoneSettingsPane::noDaemonText =
    QStringLiteral("Terminals aren't running in the background service, so iPhone can't connect.");
const QString PhoneSettingsPane::noPhoneText =
    QStringLiteral("No iPhone yet. Install Tolva on your iPhone, then pair it.");

namespace {

InkLabel* secondaryText(const QString& text, double size, QWidget* parent = nullptr) {
    return new InkLabel(text, InkLevel::secondary, size, QFont::Normal, parent);
}

// The first step: the promo beside what the app does.
QWidget* getTheApp(const PhoneSettingsPane::Environment& environment) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, PhoneMetrics::appVerticalPadding, 0, PhoneMetrics::appVerticalPadding);
    row->setSpacing(PhoneMetrics::appSpacing);
    row->addWidget(new MobilePromo(environment.desktop, environment.clock, environment.style, content));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(PhoneMetrics::appTextSpacing);
    auto* title = new QLabel(QStringLiteral("Tolva on iPhone"), content);
    title->setFont(ControlPainting::designFont(title->font(), PhoneMetrics::title3PointSize, QFont::Bold));
    texts->addWidget(title);
    texts->addWidget(secondaryText(
        QStringLiteral("Check on your agents and reply from your iPhone, on the same network or anywhere."),
        PhoneMetrics::bodyPointSize, content));
    auto* install = new InkLabel(QStringLiteral("Install Tolva on your iPhone. The App Store link is coming."),
                                 InkLevel::tertiary, PhoneMetrics::calloutPointSize, QFont::Normal, content);
    texts->addWidget(install);
    // The stretch of 1 gives the texts the width that the promo leaves over.
    row->addLayout(texts, 1);
    return content;
}

}  // namespace

// Each environment but prod gets the second scheme, so its pairing links are not taken for those
// of the released app.
QString PhoneSettingsPane::pairingScheme(AppEnvironment environment) {
    return environment == AppEnvironment::prod ? QStringLiteral("tolva") : QStringLiteral("tolva-dev");
}

PhoneSettingsPane::PhoneSettingsPane(PhonePaneModel::Models models, QString scheme, Environment environment,
                                     Platform::MainExecutor& executor, QWidget* parent)
    : SettingsForm(environment.defaults, environment.style, parent), environment_(std::move(environment)),
      model_(models, std::move(scheme), [](const QString& link) { return Platform::QrCode::image(link); }, executor) {
    addContent(new StepTitle(1, QStringLiteral("Get the App")));
    addSection()->addRow(getTheApp(environment_));
    addContent(new StepTitle(2, QStringLiteral("Choose How It Connects")));
    // The slots fix the order of the parts on the pane; later redraws replace only what is inside
    // them.
    machines_ = addSlot();
    relay_ = addSlot();
    addContent(new StepTitle(3, QStringLiteral("Pair")));
    pairing_ = addSlot();
    approvals_ = addSlot();
    devices_ = addSlot();
    browsers_ = addSlot();
    SettingsFormSection* options = addSection(QStringLiteral("Options"));
    // Built once and not in a slot, so a redraw leaves these controls and their focus alone.
    options_ = new PhoneOptions(model_.mobile(), *options);
    options->addFooterWidget(secondaryText(PhoneOptions::footer, Style::Settings::footerPointSize));

    // Hidden, a small spinner over it, until the first statuses are in.
    column()->setVisible(false);
    // A child of the viewport, not of the column, so it can be seen while the column is hidden.
    spinner_ = new SpinningArc(AgentPresentation::secondaryColor(), 2, environment_.clock, viewport());
    spinner_->resize(PhoneMetrics::stepIcon, PhoneMetrics::stepIcon);

    // These three signals have the same signature, so their member pointers fit in one list.
    for (auto signal :
         {&PhonePaneModel::statusesChanged, &PhonePaneModel::pairingChanged, &PhonePaneModel::messageChanged})
        connect(&model_, signal, this, &PhoneSettingsPane::scheduleRedraw);
    connect(&model_, &PhonePaneModel::loadedChanged, this, &PhoneSettingsPane::showLoaded);
    connect(&model_, &PhonePaneModel::wrongCodeChanged, this, &PhoneSettingsPane::alertWrongCode);
    connect(&model_.account(), &PhoneAccount::changed, this, &PhoneSettingsPane::scheduleRedraw);
    connect(&model_.account(), &PhoneAccount::stateChanged, this, &PhoneSettingsPane::scheduleRedraw);
    connect(&model_.approvals(), &PhoneApprovals::pendingChanged, this, &PhoneSettingsPane::scheduleRedraw);
    connect(&model_.mobile(), &MobileSettings::nameChanged, this, &PhoneSettingsPane::scheduleRedraw);
    // Fills the slots directly instead of queueing, so they have their content before the pane is
    // first shown.
    redraw();
}

PhoneSettingsPane::~PhoneSettingsPane() = default;

void PhoneSettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // Centered here because the viewport may not have its size yet in the constructor. In a
    // viewport 400 wide, the spinner of 16 starts at (400 - 16) / 2 = 192.
    if (spinner_)
        spinner_->move((viewport()->width() - spinner_->width()) / 2, (viewport()->height() - spinner_->height()) / 2);
    model_.start();
}

void PhoneSettingsPane::hideEvent(QHideEvent* event) {
    SettingsForm::hideEvent(event);
    // Ends the polling and cancels open offers, so a code stops being valid once the pane is
    // hidden.
    model_.stop();
}

// Runs once: the model signals loading only when its flag first turns true, and never resets it.
// Showing the pane again therefore brings up the last content at once, with no spinner.
void PhoneSettingsPane::showLoaded() {
    column()->setVisible(true);
    delete spinner_;
}

// Several changes before control returns to the event loop give a single redraw. The queued call
// belongs to this pane, so it is dropped if the pane is destroyed first.
void PhoneSettingsPane::scheduleRedraw() {
    // A row's own button may have started the change: its widget goes only after the click.
    if (redrawPending_) return;
    redrawPending_ = true;
    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
}

// An empty container whose only job is to hold a place in the form. It needs its layout from the
// start, as fill takes the old content out of it and puts the new section in.
QWidget* PhoneSettingsPane::addSlot() {
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    addContent(slot);
    return slot;
}

// Replaces the content of a slot with a new, empty section and returns it for the caller to add
// rows. Pointers to rows or sections from an earlier call must not be used afterwards.
SettingsFormSection* PhoneSettingsPane::fill(QWidget* slot, const QString& header, const QString& footer) {
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Hidden at once because deleteLater waits for the event loop, and the old section
            // would be seen beside the new one until then.
            old->hide();
            old->deleteLater();
        }
        // Deletes only the layout's item; the widget it pointed to is handled above.
        delete item;
    }
    auto* section = new SettingsFormSection(header, QString(), environment_.style, slot);
    if (!footer.isEmpty()) {
        auto* note = secondaryText(QString(), Style::Settings::footerPointSize);
        note->setTextFormat(Qt::RichText);
        note->setText(footerMarkup(footer));
        section->addFooterWidget(note);
    }
    layout->addWidget(section);
    // Undoes the hiding of an empty slot, so a caller that wants the slot hidden must do that
    // after this call.
    slot->setVisible(true);
    return section;
}

// Rebuilds all slots from the model's present state rather than patching rows, so nothing can be
// left over from before.
void PhoneSettingsPane::redraw() {
    // Cleared before the work, so a change that comes in during the redraw queues another one.
    redrawPending_ = false;
    ++redraws_;
    const InterfaceStyle& style = environment_.style;
    const auto machines = model_.daemonMachines();

    SettingsFormSection* lines = fill(machines_, {}, directFooter);
    if (machines.empty()) lines->addRow(secondaryText(noDaemonText, PhoneMetrics::bodyPointSize));
    std::vector<RelayLine::Machine> relays;
    for (const PhonePaneModel::Machine& machine : machines) {
        const auto status = model_.statuses().find(machine.key);
        // A machine that has not answered still gets its line, with no status, and no relay below.
        const auto known = status == model_.statuses().end() ? std::nullopt : std::optional(status->second);
        lines->addRow(new MachineLine(
            machine.name, known,
            [model = &model_, key = machine.key](const QStringList& networks) { model->selectNetworks(networks, key); },
            style));
        relays.push_back({machine.name, known ? known->relay : std::nullopt});
    }
    // The line belongs to its section from here on.
    new RelayLine(
        std::move(relays), [this] { environment_.presentSignIn(this); }, model_.account(), style,
        *fill(relay_, {}, RelayLine::footer));

    SettingsFormSection* pairing = fill(pairing_, {});
    // Made anew each time; the previous step goes with its old section, so the member must be set
    // again here.
    pairingStep_ = new PairingStep(model_, style);
    pairing->addRow(pairingStep_);
    if (!model_.account().server().isEmpty())
        pairing->addFooterWidget(secondaryText(PairingStep::accountFooter, Style::Settings::footerPointSize));

    const auto pending = model_.approvals().pending();
    SettingsFormSection* waiting = fill(
        approvals_, QStringLiteral("Waiting for Approval"),
        QStringLiteral("Allow only a device you just signed in yourself: pick the code it shows. A wrong code denies "
                       "it, and denying removes it from your account."));
    for (const PendingDevice& device : pending)
        waiting->addRow(new PendingDeviceLine(
            device, [this, device](const QString& code) { model_.pickCode(code, device); },
            [this, device] { model_.denyDevice(device); }));
    // Must come after fill, which shows the slot again.
    approvals_->setVisible(!pending.empty());

    SettingsFormSection* phones = fill(devices_, QStringLiteral("iPhones"));
    const auto paired = model_.pairedPhones();
    const auto accountPhones = model_.accountPhones();
    for (const PhonePaneModel::Phone& phone : paired)
        phones->addRow(new PhoneLine(PhoneLine::pairedPhone(phone, model_), style));
    for (const PhoneAccount::Device& device : accountPhones)
        phones->addRow(new PhoneLine(PhoneLine::accountDevice(device, QStringLiteral("iphone"), model_), style));
    // Shown only if both sources are empty: phones paired with a machine and phones of the
    // account.
    if (paired.empty() && accountPhones.empty())
        phones->addRow(secondaryText(noPhoneText, PhoneMetrics::bodyPointSize));

    const auto browsers = model_.browserDevices();
    SettingsFormSection* web = fill(browsers_, QStringLiteral("Browsers"));
    for (const PhoneAccount::Device& device : browsers)
        web->addRow(new PhoneLine(PhoneLine::accountDevice(device, QStringLiteral("globe"), model_), style));
    // Unlike the iPhones, an empty list of browsers hides the whole section, header included.
    browsers_->setVisible(!browsers.empty());
}

void PhoneSettingsPane::alertWrongCode() {
    const auto& device = model_.wrongCode();
    // Clearing the wrong code raises the same signal, and that second call ends here instead of
    // showing another alert.
    if (!device) return;
    const Alert alert{QStringLiteral("Wrong Code"),
                      QStringLiteral("\u201c%1\u201d was denied and removed from your account. If it's yours, tap Ask "
                                     "Again on it and pick the right code.")
                          .arg(device->name),
                      {{QStringLiteral("OK"), AlertButton::Role::defaultAction}}};
    // The alert may be answered after the pane is gone, so the model is held by a pointer that
    // turns null with it.
    AlertPresenter::current().present(window(), alert, [model = QPointer(&model_)](const AlertAnswer&) {
        if (model) model->clearWrongCode();
    });
}
