/*
 * Builds the General pane from top to bottom in its constructor: the app's identity row, the
 * updates section, the keep-awake toggle and the data folder. The toggles write straight to the
 * updater or the defaults through their signals, so there is no separate save step. Without an
 * updater, both the check button and the updates section are left out.
 */
#include "Preferences/GeneralPane.h"

#include "TolvaUI/ShowInFiles.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Settings/AppUpdates.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Settings/SettingsSwitch.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int iconSide = 48;

}  // namespace

// The form is the parent and deletes this object, so the creator need not keep the pointer. The
// slot holds the updater by reference, so the updater must outlive the toggle.
UpdatesSection::UpdatesSection(SettingsForm& form, AppUpdates& updates) : QObject(&form) {
    SettingsFormSection* section = form.addSection(tr("Updates"));
    toggle_ = section->addToggle(tr("Check for Updates Automatically"), false,
                                 {tr("Once a day. Nothing about your projects or code is sent.")});
    // Starts off and turns to the updater's value, which then goes back to the updater: its
    // setter does more than store the flag.
    connect(toggle_, &QAbstractButton::toggled, this, [&updates](bool on) { updates.setChecksAutomatically(on); });
    // Must follow the connect for the value to reach the updater. When the updater's value is off,
    // the toggle doesn't change, no signal comes and nothing is written back.
    toggle_->setChecked(updates.checksAutomatically());
}

GeneralPane::GeneralPane(const AppInfo& info, const QString& dataDirectory, AppUpdates* updates,
                         Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent)
    : SettingsForm(defaults, style, parent) {
    auto* identity = new QWidget;
    auto* row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSide, iconSide));
    // An icon may yield a pixmap smaller than asked for, or none; the fixed size keeps the text
    // beside it in the same place.
    icon->setFixedSize(iconSide, iconSide);
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(new InkLabel(info.displayName, InkLevel::primary, 13, QFont::DemiBold, identity));
    lines->addWidget(new InkLabel(versionText(info), InkLevel::secondary, 11, QFont::Normal, identity));
    // The stretch gives the text the spare width and pushes the button to the trailing edge.
    row->addLayout(lines, 1);
    if (updates) {
        auto* check = new QPushButton(tr("Check for Updates…"));
        connect(check, &QPushButton::clicked, this, [updates] { updates->checkNow(); });
        row->addWidget(check);
    }
    addSection()->addRow(identity);
    if (updates) new UpdatesSection(*this, *updates);

    SettingsFormSection* mac = addSection(DesktopWords::thisComputer());
    SettingsSwitch* awake = mac->addToggle(
        tr("Keep This Computer Awake"), KeepAwake::isEnabled(defaults),
        {tr("While Tolva is open, this computer won't go to sleep on its own, so your iPhone and other computers "
            "can keep reaching it. The display can still turn off.")});
    // Connected after the toggle got its stored state, so building the pane writes nothing to the
    // defaults.
    connect(awake, &QAbstractButton::toggled, this, [&defaults](bool on) { defaults.setValue(KeepAwake::key, on); });

    SettingsFormSection* data = addSection(tr("Data"));
    data->addLabeledValue(tr("Environment"), rawValue(info.environment));
    auto* folderLabel = new QWidget;
    auto* folderLines = new QVBoxLayout(folderLabel);
    folderLines->setContentsMargins(0, 0, 0, 0);
    folderLines->setSpacing(2);
    folderLines->addWidget(new InkLabel(tr("Data Folder"), InkLevel::primary, 13, QFont::Normal, folderLabel));
    auto* path = new PathLabel(dataDirectory);
    path->setEnabled(false);
    folderLines->addWidget(path);
    auto* show = new QPushButton(DesktopWords::showInFiles());
    // The lambda copies the path, because the constructor's reference may be gone by the time of a
    // click.
    connect(show, &QPushButton::clicked, this, [dataDirectory] { showInFileManager(dataDirectory); });
    data->addRow(new SettingsRow(folderLabel, show));
}

QString GeneralPane::versionText(const AppInfo& info) {
    // One arg call fills both places in a single pass, so a "%2" inside the version text would
    // stay as it is.
    return tr("Version %1 (%2)").arg(info.versionDescription(), info.build);
}

void GeneralPane::showInFileManager(const QString& folder) {
    // Missing parent folders are made too; a folder that exists is left alone.
    QDir().mkpath(folder);
    ShowInFiles::reveal(folder);
}
