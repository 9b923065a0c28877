#pragma once

#include "Preferences/ThemeBrowser.h"
#include "Preferences/ThemeEditor.h"
#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QPointer>

#include <optional>

class AppearanceModel;
class AppearanceModePicker;
class InUseBadge;
class QLabel;
class QPushButton;
class QSlider;
class SettingsSwitch;
class ThemeTileGrid;
class WindowMaterialPicker;

// One opening of the theme editor: the theme it starts from and the name it is stored
// under, none for a new theme.
struct EditingTheme {
    TerminalTheme theme;
    std::optional<QString> originalName;
    // The stored name, or "new:" and the theme's name.
    QString identity() const;
};

// The Appearance pane: the mode, the dark and light theme grids with the theme in use
// marked, the user's own themes, the theme browser and editor, and the window style.
// Everything is read from and written to the appearance model.
class AppearancePane final : public SettingsForm {
    Q_OBJECT
public:
    AppearancePane(AppearanceModel& model, Platform::UserDefaults& defaults, const InterfaceStyle& style,
                   QWidget* parent = nullptr);
    ~AppearancePane() override;

    // Names a dark or light grid lists: the built-in ones and the chosen one when it exists.
    static QStringList gridNames(const AppearanceModel& model, bool dark);

    AppearanceModePicker* modePicker() const { return mode_; }
    ThemeTileGrid* darkGrid() const { return dark_; }
    ThemeTileGrid* lightGrid() const { return light_; }
    ThemeTileGrid* customGrid() const { return custom_; }
    SettingsFormSection* customSection() const { return customSection_; }
    InUseBadge* darkBadge() const { return darkBadge_; }
    InUseBadge* lightBadge() const { return lightBadge_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* editButton() const { return edit_; }
    QLabel* missingThemeNote() const { return missing_; }
    WindowMaterialPicker* materialPicker() const { return material_; }
    QSlider* transparencySlider() const { return transparency_; }
    SettingsSwitch* translucentSwitch() const { return translucent_; }
    ThemeBrowser* browser() const { return browser_; }
    ThemeEditor* editor() const { return editor_; }
    const std::optional<QString>& pendingDelete() const { return pendingDelete_; }

    void edit(const QString& name);
    void customize();
    void requestDelete(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void present(EditingTheme editing);
    void writeSettings(const std::function<void(AppearanceSettings&)>& change);

    AppearanceModel& model_;
    AppearanceModePicker* mode_;
    ThemeTileGrid* dark_;
    ThemeTileGrid* light_;
    ThemeTileGrid* custom_;
    SettingsFormSection* customSection_;
    InUseBadge* darkBadge_;
    InUseBadge* lightBadge_;
    QPushButton* browse_;
    QPushButton* edit_;
    QLabel* missing_;
    WindowMaterialPicker* material_;
    QWidget* transparencyRow_;
    QSlider* transparency_;
    SettingsSwitch* translucent_;
    QWidget* translucentRow_;
    QPointer<ThemeBrowser> browser_;
    QPointer<ThemeEditor> editor_;
    std::optional<QString> editingIdentity_;
    std::optional<QString> pendingDelete_;
};
