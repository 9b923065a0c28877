/*
 * Builds the Terminal and Projects panes of the settings window, with two ways of saving. The font
 * and typography sections copy the appearance model's settings, change the copy and set it back;
 * the model's signals then run refresh, which brings the controls in line with the settings. The
 * remaining controls read UserDefaults once, when the pane is built, and write to it directly.
 * Handlers listen to activated and clicked, which Qt emits for the user's actions and not for
 * setCurrentIndex or setChecked, so a refresh doesn't write settings back.
 */
#include "Preferences/TerminalPane.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Preferences/FontChoices.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Fonts/MonospacedFonts.h"
#include "TolvaUI/Settings/SettingsSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fills a picker: the row standing for none, a divider, one row a name; selects the value.
void fill(SettingsPicker& picker, const QString& noneTitle, const QStringList& names,
          const std::optional<QString>& value) {
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // changes from listeners until the function returns.
    const QSignalBlocker quiet(&picker);
    picker.clear();
    // This row gets no data, and that is how `chosen` tells it from a name. It is row 0, the
    // divider row 1, and the names start at row 2.
    picker.addItem(noneTitle);
    picker.insertSeparator(1);
    for (const QString& name : names) picker.addItem(name, name);
    if (value)
        picker.select(*value);
    else
        picker.setCurrentIndex(0);
}

// The reverse of `fill`: a name's row gives the name, and the first row, whose data is an invalid
// QVariant, gives nullopt, meaning no choice of one's own.
std::optional<QString> chosen(const SettingsPicker& picker) {
    const QVariant data = picker.currentData();
    return data.isValid() ? std::optional(data.toString()) : std::nullopt;
}

QStringList variantTags(const QList<MonospacedFonts::Variant>& variants) {
    QStringList tags;
    for (const auto& variant : variants) tags << variant.tag;
    return tags;
}

}  // namespace

// The form is the parent and so owns the section. The model is held by reference and must outlive
// it.
FontSection::FontSection(SettingsForm& form, AppearanceModel& model) : QObject(&form), model_(model) {
    SettingsFormSection* section = form.addSection(
        tr("Font"), tr("Used by the terminal and code views. Ligatures draw -> => != as single symbols in fonts that "
                       "have them."));
    family_ = section->addPicker(tr("Font"));
    // Picking the default row passes nullopt on, so no particular family is stored, even though
    // the row shows the default's name.
    connect(family_, &QComboBox::activated, this, [this] {
        AppearanceSettings settings = model_.settings();
        settings.setFontFamily(chosen(*family_));
        model_.setSettings(settings);
    });

    auto* sizeRow = new QWidget;
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(8);
    size_ = new QLabel;
    sizeLayout->addWidget(size_);
    for (const auto& [text, step] : {std::pair{QStringLiteral("−"), -1}, std::pair{QStringLiteral("+"), 1}}) {
        auto* button = new QToolButton;
        button->setText(text);
        button->setAccessibleName(step < 0 ? tr("Smaller") : tr("Larger"));
        connect(button, &QToolButton::clicked, this, [this, step] { stepSize(step); });
        sizeLayout->addWidget(button);
    }
    section->addLabeledContent(tr("Size"), sizeRow);

    spacing_ = section->addPicker(tr("Code Line Spacing"));
    connect(spacing_, &QComboBox::activated, this, [this] {
        AppearanceSettings settings = model_.settings();
        // The rows carry the spacing itself as a double, put there by refresh, so the label's text
        // is never parsed.
        settings.codeLineSpacing = spacing_->currentData().toDouble();
        model_.setSettings(settings);
    });
    ligatures_ = section->addToggle(tr("Enable Ligatures"), model_.settings().ligatures);
    connect(ligatures_, &QAbstractButton::clicked, this, [this](bool on) {
        AppearanceSettings settings = model_.settings();
        settings.ligatures = on;
        model_.setSettings(settings);
    });
    reset_ = new QPushButton(tr("Use Default Font"));
    connect(reset_, &QPushButton::clicked, this, [this] {
        AppearanceSettings settings = model_.settings();
        settings.resetFont();
        model_.setSettings(settings);
    });
    section->addRow(reset_);
    // Connected and run last, since refresh touches every control made above. This first run also
    // fills the pickers, which are empty until then.
    connect(&model_, &AppearanceModel::settingsChanged, this, &FontSection::refresh);
    connect(&model_, &AppearanceModel::fontFamiliesChanged, this, &FontSection::refresh);
    refresh();
}

// Starts from the resolved size, the one the label shows, and clamps the result. With the header's
// range of 9 to 24, a step up from 24 gives 25 and is held at 24, and a step down from 9 stays at
// 9. The label isn't set here; it follows through settingsChanged.
void FontSection::stepSize(int by) {
    AppearanceSettings settings = model_.settings();
    settings.fontSize = std::clamp(settings.resolvedFontSize() + by, AppearanceSettings::minimumFontSize,
                                   AppearanceSettings::maximumFontSize);
    model_.setSettings(settings);
}

// Copies the model's state into the controls and writes nothing back. The current family and
// spacing are also handed to the functions that build the options, not just used for the
// selection.
void FontSection::refresh() {
    const AppearanceSettings& settings = model_.settings();
    fill(*family_, tr("%1 (Default)").arg(AppearanceSettings::defaultFontFamily),
         FontChoices::familyOptions(model_.fontFamilies(), settings.fontFamily), settings.fontFamily);
    size_->setText(FontChoices::sizeText(settings.resolvedFontSize()));
    {
        // Same reason as in `fill`: rebuilding the list must not look like a change. The block
        // ends the silence as soon as the spacing is selected.
        const QSignalBlocker quiet(spacing_);
        spacing_->clear();
        for (double spacing : FontChoices::lineSpacingOptions(settings.codeLineSpacing))
            spacing_->addItem(FontChoices::lineSpacingLabel(spacing), spacing);
        spacing_->select(settings.codeLineSpacing);
    }
    ligatures_->setChecked(settings.ligatures);
    // Tries the reset on a copy. If that changes nothing, the font is already the default and the
    // button has nothing to do, so it is hidden.
    AppearanceSettings reset = settings;
    reset.resetFont();
    reset_->setVisible(reset != settings);
}

TypographySection::TypographySection(SettingsForm& form, AppearanceModel& model) : QObject(&form), model_(model) {
    SettingsFormSection* section = form.addSection(
        tr("Typography"),
        tr("Bold is used for bold text in the terminal and Markdown. Font smoothing draws the terminal's text with "
           "slightly fuller strokes, like text elsewhere on this computer. The fallback font is used for characters "
           "the main "
           "font doesn't have, such as Chinese; without one, the system picks."));
    weight_ = section->addPicker(tr("Weight"));
    bold_ = section->addPicker(tr("Bold"));
    smoothing_ = section->addToggle(tr("Font Smoothing"), model_.settings().fontSmoothing);
    fallback_ = section->addPicker(tr("Fallback Font"));
    // The shared way to save one change: read the current settings, apply `change`, set them back.
    // Reading afresh each time keeps what other controls have written since. The handlers capture
    // it by value because this local is gone when the constructor returns, while they run later.
    const auto write = [this](auto change) {
        AppearanceSettings settings = model_.settings();
        change(settings);
        model_.setSettings(settings);
    };
    connect(weight_, &QComboBox::activated, this,
            [this, write] { write([&](auto& s) { s.fontStyle = chosen(*weight_); }); });
    connect(bold_, &QComboBox::activated, this,
            [this, write] { write([&](auto& s) { s.boldFontStyle = chosen(*bold_); }); });
    connect(fallback_, &QComboBox::activated, this,
            [this, write] { write([&](auto& s) { s.fallbackFontFamily = chosen(*fallback_); }); });
    connect(smoothing_, &QAbstractButton::clicked, this,
            [write](bool on) { write([&](auto& s) { s.fontSmoothing = on; }); });

    SettingsFormSection* variants = form.addSection(
        {}, tr("Alternate shapes the font offers for some characters, such as a slashed zero or a different “r”."));
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    disclosure_ = new QToolButton;
    disclosure_->setAutoRaise(true);
    disclosure_->setArrowType(Qt::RightArrow);
    // Opening and closing only shows or hides the container; the toggles inside exist and stay up
    // to date while it is closed.
    connect(disclosure_, &QToolButton::clicked, this, [this] {
        showsVariants_ = !showsVariants_;
        disclosure_->setArrowType(showsVariants_ ? Qt::DownArrow : Qt::RightArrow);
        variants_->setVisible(showsVariants_);
    });
    headerLayout->addWidget(disclosure_);
    headerLayout->addWidget(new InkLabel(tr("Character Variants"), InkLevel::primary, 13, QFont::Normal, header), 1);
    summary_ = new QLabel;
    summary_->setEnabled(false);
    headerLayout->addWidget(summary_);
    variants->addRow(header);
    variants_ = new QWidget;
    variantRows_ = new QVBoxLayout(variants_);
    variantRows_->setContentsMargins(0, 0, 0, 0);
    // Closed at first. This, the right arrow and `showsVariants_` being false describe the same
    // state and have to agree, as the handler flips the flag and derives the other two from it.
    variants_->setVisible(false);
    variants->addRow(variants_);
    connect(&model_, &AppearanceModel::settingsChanged, this, &TypographySection::refresh);
    connect(&model_, &AppearanceModel::fontFamiliesChanged, this, &TypographySection::refresh);
    refresh();
}

// Searches at every depth, because each toggle sits inside a row and isn't a direct child of the
// container.
QList<SettingsSwitch*> TypographySection::variantToggles() const { return variants_->findChildren<SettingsSwitch*>(); }

// Brings the pickers and toggles in line with the model. The styles and variants depend on the
// effective family, so a change of font in the other section arrives here through settingsChanged
// and refills them.
void TypographySection::refresh() {
    const AppearanceSettings& settings = model_.settings();
    const std::optional<QString> family = MonoFont::effectiveFamily(settings.fontFamily);
    const QStringList styles = MonoFont::styles(family);
    // Only a style named exactly "Regular" counts as the default weight. A font without one still
    // gets "Regular" in the first row's title, but nullopt goes to styleOptions. The suggested
    // bold below works the same way with boldStyle.
    const std::optional<QString> regular =
        styles.contains(QStringLiteral("Regular")) ? std::optional(QStringLiteral("Regular")) : std::nullopt;
    const std::optional<QString> bold = MonoFont::boldStyle(family);
    fill(*weight_, tr("%1 (Default)").arg(regular.value_or(tr("Regular"))),
         FontChoices::styleOptions(styles, settings.fontStyle, regular), settings.fontStyle);
    fill(*bold_, tr("%1 (Suggested)").arg(bold.value_or(tr("Bold"))),
         FontChoices::styleOptions(styles, settings.boldFontStyle, bold), settings.boldFontStyle);
    smoothing_->setChecked(settings.fontSmoothing);
    // Offers from allFontFamilies, while the main font's picker uses fontFamilies. The main family
    // is passed along as well.
    fill(*fallback_, tr("None (System Picks)"),
         FontChoices::fallbackOptions(model_.allFontFamilies(), family, settings.fallbackFontFamily),
         settings.fallbackFontFamily);
    // The toggles are rebuilt only for another family or when there are none. This matters beyond
    // saving work: clicking a toggle changes the settings and leads back here while its clicked
    // signal is still running, and a rebuild then would delete the very toggle that sent it. The
    // test for no toggles also covers the first run without a family, when both names are empty
    // and so equal.
    if (variantsFamily_ != family.value_or(QString()) || variantToggles().isEmpty()) {
        variantsFamily_ = family.value_or(QString());
        rebuildVariants();
    }
    const QList<MonospacedFonts::Variant> offered = MonospacedFonts::variants(family);
    const QStringList tags = variantTags(offered);
    // Counts only tags this font offers, as fontFeatures may hold others. With ss01 and ss05
    // stored and a font offering ss01 and ss02, the summary says "1 on".
    const auto on = std::count_if(tags.begin(), tags.end(),
                                  [&](const QString& tag) { return settings.fontFeatures.contains(tag); });
    summary_->setText(offered.isEmpty() ? tr("This font has no character variants.")
                                        : (on > 0 ? tr("%1 on").arg(on) : QString()));
    disclosure_->setVisible(!offered.isEmpty());
    // The object name holds the variant's tag, so each toggle finds its own state without a
    // separate map.
    for (SettingsSwitch* toggle : variantToggles()) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(settings.fontFeatures.contains(toggle->objectName()));
    }
}

void TypographySection::rebuildVariants() {
    // Direct children only: deleting a row also deletes what is inside it, so a deeper search
    // would list widgets that are already gone by the time the loop reaches them. The layout isn't
    // a widget, so it survives and takes the new rows.
    for (QWidget* row : variants_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete row;
    const auto family = MonoFont::effectiveFamily(model_.settings().fontFamily);
    for (const MonospacedFonts::Variant& variant : MonospacedFonts::variants(family)) {
        const QString title =
            (variant.kind == MonospacedFonts::Variant::Kind::characterVariant ? tr("Character Variant %1")
                                                                              : tr("Stylistic Set %1"))
                .arg(variant.number);
        auto* toggle = new SettingsSwitch(std::nullopt);
        // refresh looks up the toggle's state by this name, so it has to be the tag and not the
        // title.
        toggle->setObjectName(variant.tag);
        toggle->setAccessibleName(title);
        // Removes the tag first and then appends it when turned on, so it can't be stored twice
        // and ends up last: turning on ss03 over ss01, ss02 gives ss01, ss02, ss03. The first
        // write may refresh the pane and uncheck this toggle for a moment, so the code relies on
        // `on`, the state at the click, and not on the toggle. The settings are read again before
        // the second write to build on what the model now holds.
        connect(toggle, &QAbstractButton::clicked, this, [this, tag = variant.tag](bool on) {
            AppearanceSettings settings = model_.settings();
            settings.fontFeatures.removeAll(tag);
            model_.setSettings(settings);
            if (!on) return;
            settings = model_.settings();
            settings.fontFeatures << tag;
            model_.setSettings(settings);
        });
        // The container as parent makes the row a direct child, which the deletion loop above
        // depends on. A variant without a name of its own shows just the numbered title.
        auto* row = new SettingsRow(
            new SettingsRowLabel(title, variant.name ? QStringList{*variant.name} : QStringList()), toggle, variants_);
        variantRows_->addWidget(row);
    }
}

// The handlers below keep a reference to `defaults`, so it must outlive the pane, as must the
// model.
TerminalPane::TerminalPane(AppearanceModel& model, Platform::UserDefaults& defaults, const InterfaceStyle& style,
                           QWidget* parent)
    : SettingsForm(defaults, style, parent), model_(model) {
    SettingsFormSection* terminals = addSection(
        tr("Terminals"),
        Platform::KeyEquivalents::hint(
            tr("Terminals run in a background process, so agents can keep working after you quit Tolva. When nothing "
               "is running, quitting stops everything. To stop everything this time, hold Alt and choose Quit and "
               "Stop All Terminals (⌥⌘Q).")));
    quit_ = terminals->addPicker(tr("When Quitting with Programs Running"));
    // Each row carries the raw value that is stored, so the translated titles can change without
    // touching saved settings.
    quit_->addItem(tr("Keep Running in Background"), QuitBehaviors::rawValue(QuitBehavior::keepRunning));
    quit_->addItem(tr("Ask"), QuitBehaviors::rawValue(QuitBehavior::ask));
    quit_->addItem(tr("Quit All"), QuitBehaviors::rawValue(QuitBehavior::stopAll));
    quit_->select(QuitBehaviors::rawValue(QuitBehaviors::stored(defaults)));
    connect(quit_, &QComboBox::activated, this,
            [this, &defaults] { defaults.setValue(QuitBehaviors::key, quit_->currentData().toString()); });
    SettingsSwitch* copies =
        terminals->addToggle(tr("Copy on Select"), TerminalSelection::copiesOnSelect(defaults),
                             {tr("Selected text goes to the clipboard right away. When off, press %1 to copy.")
                                  .arg(Platform::KeyEquivalents::terminal(u"⌘C").toString(QKeySequence::NativeText))});
    connect(copies, &QAbstractButton::clicked, this,
            [&defaults](bool on) { defaults.setValue(TerminalSelection::copiesOnSelectKey, on); });
    // Sections appear in the order they are made. The pointer to the typography section isn't
    // kept, since the form owns it as its parent.
    font_ = new FontSection(*this, model_);
    new TypographySection(*this, model_);
}

// Reloads on every show, not just the first. What the model then signals as changed reaches both
// sections through their refresh.
void TerminalPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    model_.reloadThemes();
}

ProjectsPane::ProjectsPane(Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent)
    : SettingsForm(defaults, style, parent) {
    SettingsFormSection* icons =
        addSection(tr("Project Icons"), tr("To choose an icon yourself, right-click the project in the sidebar."));
    // Both icon settings count as on until a value is stored, through the `true` given as the
    // fallback.
    SettingsSwitch* fromProject = icons->addToggle(
        tr("Use Icons from Projects"), storedBool(defaults, ProjectIconSettings::fromProjectKey, true),
        {tr("An app icon, favicon, or the logo at the top of the README. Read on this computer only.")});
    SettingsSwitch* avatars = icons->addToggle(
        tr("Use GitHub Owner Avatars"), storedBool(defaults, ProjectIconSettings::gitHubAvatarsKey, true),
        {tr("For GitHub repositories without their own icon. Downloads the avatar from GitHub, sending only the "
            "owner's name, never your code.")});
    connect(fromProject, &QAbstractButton::clicked, this,
            [&defaults](bool on) { defaults.setValue(ProjectIconSettings::fromProjectKey, on); });
    connect(avatars, &QAbstractButton::clicked, this,
            [&defaults](bool on) { defaults.setValue(ProjectIconSettings::gitHubAvatarsKey, on); });
    SettingsFormSection* changes =
        addSection(tr("Changes"), tr("Each diff tab can switch between the two with the button at its top right."));
    diff_ = changes->addPicker(tr("Default Diff View"));
    diff_->addItem(tr("Inline"), rawValue(DiffLayout::inlineLayout));
    diff_->addItem(tr("Side by Side"), rawValue(DiffLayout::sideBySide));
    // Only a stored string is taken as a layout. A missing value, or one of another type such as
    // the number 1, becomes nullopt instead of the text "1", and diffLayout picks the layout for
    // it.
    const QVariant stored = defaults.value(diffLayoutStorageKey);
    diff_->select(
        rawValue(diffLayout(stored.typeId() == QMetaType::QString ? std::optional(stored.toString()) : std::nullopt)));
    // Saves the raw value as a string, the one type the check above accepts when the pane is next
    // built.
    connect(diff_, &QComboBox::activated, this,
            [this, &defaults] { defaults.setValue(diffLayoutStorageKey, diff_->currentData().toString()); });
}
