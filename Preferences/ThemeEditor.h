#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"

#include <QColor>
#include <QDialog>
#include <QList>

#include <optional>

class AppearanceModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class ThemePreview;

// The sheet that edits one of the user's themes, or makes a new one, on a working copy the
// terminals preview; only Save writes, through the appearance model.
class ThemeEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{480, 680};

    struct ColorRow {
        QString label;
        QString key;
        QString fallback;
    };
    static const QList<ColorRow>& colorRows();
    static const QStringList& ansiColorNames();

    ThemeEditor(AppearanceModel& model, TerminalTheme theme, std::optional<QString> originalName,
                QWidget* parent = nullptr);
    ~ThemeEditor() override;

    const TerminalTheme& workingCopy() const { return theme_; }
    // None while the name can be saved.
    std::optional<QString> validationMessage() const;
    QString saveError() const;

    // The colour a row shows, and the user picking one.
    QColor color(const QString& key) const;
    void pickColor(const QString& key, const QColor& color);
    QColor paletteColor(int index) const;
    void pickPaletteColor(int index, const QColor& color);
    void setName(const QString& name);
    // Slider steps of 0.05 from 0.5 to 1.
    void setOpacitySteps(int steps);
    QString opacityText() const;

    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    ThemePreview* preview() const { return preview_; }

    void save();

private:
    void changed();
    void refresh();
    // The sRGB bytes of a picked colour; none when it has no sRGB form.
    static std::optional<ThemeColor> bytes(const QColor& color);

    AppearanceModel& model_;
    TerminalTheme theme_;
    std::optional<QString> originalName_;
    QLineEdit* name_;
    QLabel* nameMessage_;
    ThemePreview* preview_;
    QList<QPushButton*> swatches_;
    QList<QPushButton*> paletteSwatches_;
    QSlider* opacity_;
    QLabel* opacityLabel_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
};
