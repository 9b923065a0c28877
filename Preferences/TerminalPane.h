#pragma once

#include "TolvaUI/Settings/SettingsForm.h"

#include <QObject>

class AppearanceModel;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsSwitch;

// The "Font" section: family, size, code line spacing, ligatures and the way back to the
// default font, written through the appearance model's settings.
class FontSection final : public QObject {
    Q_OBJECT
public:
    FontSection(SettingsForm& form, AppearanceModel& model);

    SettingsPicker* familyPicker() const { return family_; }
    QLabel* sizeLabel() const { return size_; }
    QPushButton* defaultFontButton() const { return reset_; }
    // One step of the size stepper, held to 9-24.
    void stepSize(int by);

private:
    void refresh();
    AppearanceModel& model_;
    SettingsPicker* family_;
    QLabel* size_;
    SettingsPicker* spacing_;
    SettingsSwitch* ligatures_;
    QPushButton* reset_;
};

// The "Typography" section (weight, bold, smoothing, fallback) and the character variants.
class TypographySection final : public QObject {
    Q_OBJECT
public:
    TypographySection(SettingsForm& form, AppearanceModel& model);

    // The variant toggles shown, by tag.
    QList<SettingsSwitch*> variantToggles() const;

private:
    void refresh();
    void rebuildVariants();
    AppearanceModel& model_;
    SettingsPicker* weight_;
    SettingsPicker* bold_;
    SettingsSwitch* smoothing_;
    SettingsPicker* fallback_;
    QLabel* summary_;
    QToolButton* disclosure_;
    QWidget* variants_;
    QVBoxLayout* variantRows_;
    bool showsVariants_ = false;
    QString variantsFamily_;
};

// The Terminal pane: quitting with programs running, copy on select, then the fonts.
// Reloads the model's lists each time it shows.
class TerminalPane final : public SettingsForm {
    Q_OBJECT
public:
    TerminalPane(AppearanceModel& model, Platform::UserDefaults& defaults, const InterfaceStyle& style,
                 QWidget* parent = nullptr);
    SettingsPicker* quitPicker() const { return quit_; }
    FontSection* fontSection() const { return font_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppearanceModel& model_;
    SettingsPicker* quit_;
    FontSection* font_;
};

// The Projects pane: where project icons may come from and the default diff layout.
class ProjectsPane final : public SettingsForm {
    Q_OBJECT
public:
    ProjectsPane(Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent = nullptr);
    SettingsPicker* diffPicker() const { return diff_; }

private:
    SettingsPicker* diff_;
};
