/*
 * Edits a copy of a terminal theme in a dialog and gives it to the appearance model for saving.
 * Clicks on swatches, typing and the slider end in pickColor(), pickPaletteColor(), setName() or
 * setOpacitySteps(); these alter theme_ and call changed(), which redraws the controls from theme_
 * and passes the copy to the model as its draft. save() reads theme_, not the controls. The draft
 * lasts until the destructor clears it, so the model must outlive the dialog.
 */
#include "Preferences/ThemeEditor.h"

#include "Preferences/AppearanceModel.h"
#include "Preferences/ThemePreview.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int swatchWidth = 44;
constexpr int swatchHeight = 22;
constexpr int minimumSteps = 10;
constexpr int maximumSteps = 20;
// A slider holds whole numbers, so opacity is counted in steps: 17 steps stand for 0.85.
constexpr double stepSize = 0.05;

QPushButton* swatch(const QString& accessibleName) {
    auto* button = new QPushButton;
    button->setFixedSize(swatchWidth, swatchHeight);
    button->setAccessibleName(accessibleName);
    return button;
}

void paintSwatch(QPushButton& button, const QColor& color) {
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid rgba(128,128,128,0.5); "
                                        "border-radius: 4px; }")
                             .arg(color.name()));
}

QColor shown(const std::optional<ThemeColor>& color) { return color ? qColor(*color) : QColor(0x8e, 0x8e, 0x93); }

QLabel* small(const QString& text, bool isError) {
    auto* label = new QLabel(text);
    // Plain text, so that an error message from the model is not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    if (isError)
        label->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    else
        label->setEnabled(false);
    return label;
}

}  // namespace

// The order counts: swatches_ is filled in it and refresh() pairs the two by position.
const QList<ThemeEditor::ColorRow>& ThemeEditor::colorRows() {
    static const QList<ColorRow> rows = {
        {tr("Background"), TerminalTheme::backgroundKey, TerminalTheme::backgroundKey},
        {tr("Text"), TerminalTheme::foregroundKey, TerminalTheme::foregroundKey},
        {tr("Cursor"), TerminalTheme::cursorColorKey, TerminalTheme::foregroundKey},
        {tr("Text Under Cursor"), TerminalTheme::cursorTextKey, TerminalTheme::backgroundKey},
        {tr("Selection"), TerminalTheme::selectionBackgroundKey, TerminalTheme::foregroundKey},
        {tr("Selected Text"), TerminalTheme::selectionForegroundKey, TerminalTheme::backgroundKey},
    };
    return rows;
}

const QStringList& ThemeEditor::ansiColorNames() {
    static const QStringList names = {tr("Black"), tr("Red"),     tr("Green"), tr("Yellow"),
                                      tr("Blue"),  tr("Magenta"), tr("Cyan"),  tr("White")};
    return names;
}

// theme_ is declared before the widgets and so initialised first; name_ and preview_ read it, not
// the moved-from parameter.
ThemeEditor::ThemeEditor(AppearanceModel& model, TerminalTheme theme, std::optional<QString> originalName,
                         QWidget* parent)
    : QDialog(parent), model_(model), theme_(std::move(theme)), originalName_(std::move(originalName)),
      name_(new QLineEdit(theme_.name)), nameMessage_(small({}, true)), preview_(new ThemePreview(theme_, theme_.name)),
      opacity_(new QSlider(Qt::Horizontal)), opacityLabel_(new QLabel), error_(small({}, true)),
      cancel_(new QPushButton(tr("Cancel"))), save_(new QPushButton(tr("Save"))) {
    setFixedSize(sheetSize);
    setWindowModality(Qt::WindowModal);
    ViewEnvironment::setStandardInk(*this);

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto* names = new QFormLayout;
    names->addRow(tr("Name"), name_);
    column->addLayout(names);
    column->addWidget(nameMessage_);
    column->addWidget(preview_);

    auto* colors = new QFormLayout;
    for (const ColorRow& row : colorRows()) {
        QPushButton* button = swatch(row.label);
        connect(button, &QPushButton::clicked, this, [this, key = row.key, label = row.label] {
            const QColor picked = QColorDialog::getColor(color(key), this, label);
            // Cancelling the colour dialog returns an invalid colour, which leaves the theme as it
            // is.
            if (picked.isValid()) pickColor(key, picked);
        });
        colors->addRow(row.label, button);
        swatches_ << button;
    }
    column->addLayout(colors);

    auto* opacityRow = new QHBoxLayout;
    opacityRow->setSpacing(8);
    opacity_->setRange(minimumSteps, maximumSteps);
    opacity_->setAccessibleName(tr("Background Opacity"));
    opacityRow->addWidget(new QLabel(tr("Background Opacity")));
    opacityRow->addWidget(opacity_, 1);
    opacityLabel_->setFixedWidth(40);
    opacityLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(opacityLabel_);
    column->addLayout(opacityRow);
    column->addWidget(small(tr("Below 100% the terminal shows the desktop through glass."), false));
    // Connected only after setRange(), which lifts the slider from 0 to 10. Heard by
    // setOpacitySteps(), that jump would set the opacity to 0.5.
    connect(opacity_, &QSlider::valueChanged, this, &ThemeEditor::setOpacitySteps);

    auto* ansiHeader = new QLabel(tr("ANSI Colors"));
    QFont bold = ansiHeader->font();
    bold.setBold(true);
    ansiHeader->setFont(bold);
    column->addWidget(ansiHeader);
    auto* ansi = new QGridLayout;
    ansi->setHorizontalSpacing(12);
    ansi->addWidget(small(tr("Normal"), false), 0, 1, Qt::AlignHCenter);
    ansi->addWidget(small(tr("Bright"), false), 0, 2, Qt::AlignHCenter);
    for (int i = 0; i < ansiColorNames().size(); ++i) {
        ansi->addWidget(new QLabel(ansiColorNames()[i]), i + 1, 0);
        for (int bright = 0; bright < 2; ++bright) {
            // The bright colours follow the eight normal ones in the palette: red is 1 and bright
            // red 9.
            const int index = i + 8 * bright;
            QPushButton* button = swatch(ansiColorNames()[i]);
            connect(button, &QPushButton::clicked, this, [this, index, name = ansiColorNames()[i]] {
                const QColor picked = QColorDialog::getColor(paletteColor(index), this, name);
                if (picked.isValid()) pickPaletteColor(index, picked);
            });
            ansi->addWidget(button, i + 1, 1 + bright, Qt::AlignHCenter);
            paletteSwatches_ << button;
        }
    }
    column->addLayout(ansi);
    column->addWidget(error_);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->addStretch(1);
    bar->addWidget(cancel_);
    bar->addWidget(save_);
    save_->setDefault(true);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(divider);
    layout->addLayout(bar);

    // textEdited comes from typing alone, so the setText() in setName() does not call back here.
    connect(name_, &QLineEdit::textEdited, this, &ThemeEditor::setName);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &ThemeEditor::save);
    refresh();
    // The draft is set on opening too, before any edit.
    model_.setDraft(theme_);
}

ThemeEditor::~ThemeEditor() { model_.setDraft(std::nullopt); }

std::optional<QString> ThemeEditor::validationMessage() const {
    // Checked trimmed because save() stores it trimmed. The first failing test decides the
    // message, and a blank name is caught before the others.
    const QString name = theme_.name.trimmed();
    if (name.isEmpty()) return tr("Enter a name.");
    if (!TerminalThemeCatalog::isValidName(name)) return tr("Names can't contain “/” or “:” or start with a period.");
    if (!model_.isAvailableName(name, originalName_)) return tr("A theme with this name already exists.");
    return std::nullopt;
}

QString ThemeEditor::saveError() const { return error_->text(); }

QColor ThemeEditor::color(const QString& key) const {
    // A theme without a cursor colour shows its text colour in that row. Grey stands in when the
    // fallback is missing too or the key is unknown; nothing is written to theme_.
    for (const ColorRow& row : colorRows())
        if (row.key == key) return shown(theme_.color(key) ? theme_.color(key) : theme_.color(row.fallback));
    return shown(std::nullopt);
}

std::optional<ThemeColor> ThemeEditor::bytes(const QColor& color) {
    const QColor srgb = color.toRgb();
    if (!srgb.isValid()) return std::nullopt;
    const auto channel = [](float value) {
        // Rounds to the nearest byte, 0.2 becoming 51, and clamps so the cast cannot wrap. Alpha
        // is dropped.
        return std::uint8_t(std::clamp(std::lround(double(value) * 255), 0L, 255L));
    };
    return ThemeColor{channel(srgb.redF()), channel(srgb.greenF()), channel(srgb.blueF())};
}

void ThemeEditor::pickColor(const QString& key, const QColor& color) {
    const auto picked = bytes(color);
    if (!picked) return;
    theme_.setColor(*picked, key);
    changed();
}

QColor ThemeEditor::paletteColor(int index) const { return shown(theme_.paletteColor(index)); }

void ThemeEditor::pickPaletteColor(int index, const QColor& color) {
    const auto picked = bytes(color);
    if (!picked) return;
    theme_.setPaletteColor(*picked, index);
    changed();
}

void ThemeEditor::setName(const QString& name) {
    // While the user types, the field already holds this text; setting it again would move the
    // cursor to the end.
    if (name_->text() != name) name_->setText(name);
    theme_.name = name;
    changed();
}

void ThemeEditor::setOpacitySteps(int steps) {
    // Full opacity is stored as no value, not as 1.
    if (steps >= maximumSteps)
        theme_.backgroundOpacity.reset();
    else
        theme_.backgroundOpacity = steps * stepSize;
    changed();
}

QString ThemeEditor::opacityText() const {
    return QStringLiteral("%1%").arg(std::lround(theme_.backgroundOpacity.value_or(1) * 100));
}

void ThemeEditor::changed() {
    refresh();
    model_.setDraft(theme_);
}

// Brings the controls in line with theme_ without changing it, so it can run after any edit. Save
// is enabled exactly while the name is valid.
void ThemeEditor::refresh() {
    const std::optional<QString> message = validationMessage();
    nameMessage_->setText(message.value_or(QString()));
    nameMessage_->setVisible(message.has_value());
    save_->setEnabled(!message);
    preview_->setTheme(theme_, theme_.name);
    for (int i = 0; i < colorRows().size(); ++i) paintSwatch(*swatches_[i], color(colorRows()[i].key));
    for (int i = 0; i < paletteSwatches_.size(); ++i) {
        // Swatches were added row by row, normal then bright: position 3 is row 1, bright, so the
        // index is 1 + 8 = 9.
        const int index = i / 2 + 8 * (i % 2);
        paintSwatch(*paletteSwatches_[i], paletteColor(index));
    }
    {
        // Without the blocker, rounding would write back into the theme: 0.83 / 0.05 = 16.6 sets
        // the slider to 17, and setOpacitySteps(17) would store 0.85 though nobody moved it.
        const QSignalBlocker quiet(opacity_);
        opacity_->setValue(int(std::lround(theme_.backgroundOpacity.value_or(1) / stepSize)));
    }
    // Taken from theme_, not the slider, so 0.83 reads 83% with the slider at 17.
    opacityLabel_->setText(opacityText());
    error_->setVisible(!error_->text().isEmpty());
}

void ThemeEditor::save() {
    // save() is public, so a disabled button alone would not keep a bad name out.
    if (validationMessage()) return;
    TerminalTheme saved = theme_;
    // Only the copy is trimmed; after a failure the field and theme_ still hold what was typed and
    // the dialog stays open.
    saved.name = theme_.name.trimmed();
    if (const auto result = model_.saveTheme(saved, originalName_); !result) {
        error_->setText(result.error());
        error_->show();
        return;
    }
    accept();
}
