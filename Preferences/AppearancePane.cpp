/*
 * Builds the pane's rows once and afterwards keeps them in step with the model. A choice made in a
 * control goes through writeSettings() to the model, and refresh(), connected to three of the
 * model's change signals, copies the model's state back into the widgets. The model thus stays the
 * source of the values, and a change made elsewhere reaches the controls by the same path. Editing
 * and deleting a theme outlast the click that starts them, so editor_, editingIdentity_ and
 * pendingDelete_ carry their state between events.
 */
#include "Preferences/AppearancePane.h"

#include "Preferences/AppearanceModel.h"
#include "Preferences/AppearancePickers.h"
#include "Preferences/InUseBadge.h"
#include "Preferences/ThemeAlerts.h"
#include "Preferences/ThemeBrowser.h"
#include "Preferences/ThemeEditor.h"
#include "Preferences/ThemeTiles.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// QSlider holds integers, so the transparency fraction is scaled by this: position 350 is stored
// as 0.35, and 0.35 is shown at position 350.
constexpr int sliderSteps = 1000;
constexpr int sliderWidth = 200;

QLabel* endSymbol(const QString& symbol, const QColor& color) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(Platform::SymbolImage::render(symbol, QSize(10, 10), color)));
    return label;
}

}  // namespace

// present() compares identities to tell whether a sheet is already open for the same theme. The
// prefix keeps an unsaved copy apart from a stored theme of the same name.
QString EditingTheme::identity() const { return originalName ? *originalName : QStringLiteral("new:") + theme.name; }

AppearancePane::AppearancePane(AppearanceModel& model, Platform::UserDefaults& defaults, const InterfaceStyle& style,
                               QWidget* parent)
    : SettingsForm(defaults, style, parent), model_(model), mode_(new AppearanceModePicker),
      dark_(new ThemeTileGrid(model)), light_(new ThemeTileGrid(model)), custom_(new ThemeTileGrid(model)),
      darkBadge_(new InUseBadge(style)), lightBadge_(new InUseBadge(style)),
      browse_(new QPushButton(tr("Browse All Themes…"))), edit_(new QPushButton), missing_(new QLabel),
      material_(new WindowMaterialPicker) {
    SettingsFormSection* mode =
        addSection({}, tr("Automatic follows the system and switches between your light and dark theme."));
    mode->addLabeledContent(tr("Appearance"), mode_);
    connect(mode_, &AppearanceModePicker::chosen, this,
            [this](ThemeAppearance appearance) { writeSettings([&](auto& s) { s.appearance = appearance; }); });

    SettingsFormSection* darkSection = addSection(tr("Dark Themes"));
    darkSection->setHeaderAccessory(darkBadge_);
    darkSection->addRow(dark_);
    SettingsFormSection* lightSection = addSection(tr("Light Themes"));
    lightSection->setHeaderAccessory(lightBadge_);
    lightSection->addRow(light_);
    auto* footer = new QWidget;
    auto* footerLines = new QVBoxLayout(footer);
    footerLines->setContentsMargins(0, 4, 0, 0);
    footerLines->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(browse_);
    buttons->addStretch(1);
    buttons->addWidget(edit_);
    footerLines->addLayout(buttons);
    missing_->setTextFormat(Qt::PlainText);
    missing_->setWordWrap(true);
    missing_->setEnabled(false);
    footerLines->addWidget(missing_);
    lightSection->addFooterWidget(footer);
    // browser_ is a QPointer, so it turns null by itself once the closed browser has been deleted.
    connect(browse_, &QPushButton::clicked, this, [this] {
        browser_ = new ThemeBrowser(model_, this);
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        browser_->open();
    });
    // The choice is made at click time from the settings then in force: a theme of the user's own
    // is edited in place, another one is copied first.
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (model_.isCustomTheme(model_.settings().theme))
            edit(model_.settings().theme);
        else
            customize();
    });

    customSection_ = addSection(tr("My Themes"));
    customSection_->addRow(custom_);
    custom_->setActions([this](const QString& name) { edit(name); },
                        [this](const QString& name) { requestDelete(name); });

    SettingsFormSection* window = addSection(
        tr("Window Style"),
        tr("Glass: the sidebar and the inspector sit on tinted glass that lets the desktop show through, and the "
           "terminal is a card on top. Solid: the whole window is filled with the terminal's color."));
    window->addRow(material_);
    connect(material_, &WindowMaterialPicker::chosen, this,
            [this](WindowMaterial material) { writeSettings([&](auto& s) { s.windowMaterial = material; }); });
    transparency_ = new QSlider(Qt::Horizontal);
    transparency_->setRange(0, sliderSteps);
    transparency_->setFixedWidth(sliderWidth);
    transparency_->setAccessibleName(tr("Glass Transparency"));
    // Without a tint the slider keeps the look of the widget style.
    if (const auto tint = settingsSwitchTint(style))
        transparency_->setStyleSheet(
            QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(tint->name()));
    // valueChanged also fires for setValue() calls from code, which is why refresh() blocks the
    // slider's signals.
    connect(transparency_, &QSlider::valueChanged, this,
            [this](int value) { writeSettings([&](auto& s) { s.glassTransparency = double(value) / sliderSteps; }); });
    transparencyRow_ = new QWidget;
    auto* sliderRow = new QHBoxLayout(transparencyRow_);
    sliderRow->setContentsMargins(0, 0, 0, 0);
    // The colour is read once, and the end symbols are rendered with it as fixed pixmaps.
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    sliderRow->addWidget(endSymbol(QStringLiteral("square.fill"), secondary));
    sliderRow->addWidget(transparency_);
    sliderRow->addWidget(endSymbol(QStringLiteral("square.dashed"), secondary));
    window->addRow(new SettingsRow(
        new SettingsRowLabel(tr("Glass Transparency"), {tr("How much of the desktop shows through the window.")}),
        transparencyRow_));
    translucent_ = window->addToggle(tr("Translucent Terminal"), model_.settings().translucentPanes,
                                     {tr("The terminal area lets a little of the desktop show through.")});
    // The rows' frames go, padding and all.
    translucentRow_ = window->rows().last()->parentWidget();
    // Until here transparencyRow_ pointed at the slider's container; now it points at the frame
    // around the whole row, so hiding it takes the label along. The index counts on the slider row
    // being second to last, directly before the toggle: a row added between or after them shifts
    // both lookups.
    transparencyRow_ = window->rows()[window->rows().size() - 2]->parentWidget();
    // clicked comes from user action and not from setChecked(), so refresh() can set this switch
    // without writing the settings again.
    connect(translucent_, &QAbstractButton::clicked, this,
            [this](bool on) { writeSettings([&](auto& s) { s.translucentPanes = on; }); });

    connect(&model_, &AppearanceModel::settingsChanged, this, &AppearancePane::refresh);
    connect(&model_, &AppearanceModel::themesChanged, this, &AppearancePane::refresh);
    connect(&model_, &AppearanceModel::systemIsDarkChanged, this, &AppearancePane::refresh);
    // The signals report later changes only, so the first fill is made by hand.
    refresh();
}

AppearancePane::~AppearancePane() = default;

// Reloading at each show picks up theme files that changed while the pane was hidden. The returned
// future is not waited for; the themesChanged connection brings the result into the grids.
void AppearancePane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    model_.reloadThemes();
}

// A chosen theme that is not built in goes last, so the grid can still mark it. The contains()
// test avoids listing a built-in choice twice, and a chosen name the model cannot find is left
// out.
QStringList AppearancePane::gridNames(const AppearanceModel& model, bool dark) {
    QStringList names = dark ? model.darkThemeNames() : model.lightThemeNames();
    const QString chosen = dark ? model.settings().darkTheme : model.settings().lightTheme;
    if (!names.contains(chosen) && model.theme(chosen)) names << chosen;
    return names;
}

// Changes a copy of the current settings and hands the whole back, so a control sets its own field
// and leaves the others as they are.
void AppearancePane::writeSettings(const std::function<void(AppearanceSettings&)>& change) {
    AppearanceSettings settings = model_.settings();
    change(settings);
    model_.setSettings(settings);
}

void AppearancePane::refresh() {
    const AppearanceSettings& settings = model_.settings();
    mode_->setSelection(settings.appearance);
    dark_->setNames(gridNames(model_, true), settings.darkTheme);
    light_->setNames(gridNames(model_, false), settings.lightTheme);
    darkBadge_->setInUse(model_.isDark());
    lightBadge_->setInUse(!model_.isDark());
    QStringList custom;
    for (const TerminalTheme& theme : model_.customThemes()) custom << theme.name;
    custom_->setNames(custom, settings.theme);
    customSection_->setVisible(!custom.isEmpty());
    // None when the model has no theme of that name. The edit button and the note about the
    // missing theme are shown in turn, depending on this.
    const std::optional<TerminalTheme> inUse = model_.theme(settings.theme);
    edit_->setVisible(inUse.has_value());
    edit_->setText(
        (model_.isCustomTheme(settings.theme) ? tr("Edit “%1”…") : tr("Customize “%1”…")).arg(settings.theme));
    missing_->setVisible(!inUse);
    // Passing both values in one arg() call fills the places in a single pass, so a theme name
    // that itself contains “%2” stays as it is.
    missing_->setText(tr("Theme “%1” wasn't found. The terminal uses %2 instead.")
                          .arg(settings.theme, AppearanceSettings::defaultDarkTheme));
    material_->setSelection(settings.windowMaterial);
    material_->setTheme(inUse);
    // Both rows concern glass alone. Under the solid style they are hidden, while their stored
    // values are kept.
    const bool glass = settings.windowMaterial == WindowMaterial::glass;
    transparencyRow_->setVisible(glass);
    translucentRow_->setVisible(glass);
    {
        // Without the blocker, setValue() would write the rounded position back to the model: a
        // stored 0.3456 becomes position 346 and would be saved as 0.346 just by showing it.
        const QSignalBlocker quiet(transparency_);
        transparency_->setValue(int(std::lround(settings.glassTransparency * sliderSteps)));
    }
    translucent_->setChecked(settings.translucentPanes);
}

void AppearancePane::edit(const QString& name) {
    if (const auto theme = model_.theme(name)) present({*theme, name});
}

// Opens the editor on a renamed copy. Passing no original name marks it as a new theme, so the
// theme in use is not the one being edited.
void AppearancePane::customize() {
    const auto theme = model_.theme(model_.settings().theme);
    if (!theme) return;
    TerminalTheme copy = *theme;
    copy.name = model_.copyName(model_.settings().theme);
    present({copy, std::nullopt});
}

void AppearancePane::present(EditingTheme editing) {
    // The same theme keeps its sheet; another replaces it.
    if (editor_ && editingIdentity_ == editing.identity()) return;
    // Deleting the old sheet emits destroyed, and the handler connected below clears
    // editingIdentity_. The new identity must therefore be stored after this line, or it would be
    // lost at once.
    delete editor_;
    editingIdentity_ = editing.identity();
    editor_ = new ThemeEditor(model_, editing.theme, editing.originalName, this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor_, &QObject::destroyed, this, [this] { editingIdentity_.reset(); });
    editor_->open();
}

// The answer arrives through a callback, so the name waits in pendingDelete_ until then. It is
// cleared after deleteTheme(), which takes it by reference, and also when the user declines.
void AppearancePane::requestDelete(const QString& name) {
    pendingDelete_ = name;
    ThemeAlerts::confirmDelete(*this, name, [this](bool confirmed) {
        if (confirmed && pendingDelete_) (void)model_.deleteTheme(*pendingDelete_);
        pendingDelete_.reset();
    });
}
