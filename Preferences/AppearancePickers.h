#pragma once

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/Theme/TerminalTheme.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

// Automatic, Light, Dark as one row of quiet buttons; a click writes its value even when
// it is the one chosen.
class AppearanceModePicker final : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceModePicker(QWidget* parent = nullptr);
    void setSelection(ThemeAppearance appearance);
    ThemeAppearance selection() const { return selection_; }
    QList<QAbstractButton*> buttons() const { return buttons_; }

signals:
    void chosen(ThemeAppearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeAppearance selection_ = ThemeAppearance::system;
    QList<QAbstractButton*> buttons_;
};

// A miniature desktop with a window in the material and the theme's colours.
class WindowMaterialThumbnail final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{124, 80};
    WindowMaterialThumbnail(WindowMaterial material, std::optional<TerminalTheme> theme, QWidget* parent = nullptr);
    void setTheme(std::optional<TerminalTheme> theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowMaterial material_;
    std::optional<TerminalTheme> theme_;
};

// Glass and Solid, each a thumbnail with its title; the chosen one carries the accent ring.
class WindowMaterialPicker final : public QWidget {
    Q_OBJECT
public:
    explicit WindowMaterialPicker(QWidget* parent = nullptr);
    void setSelection(WindowMaterial material);
    void setTheme(const std::optional<TerminalTheme>& theme);
    WindowMaterial selection() const { return selection_; }
    QList<QAbstractButton*> buttons() const { return buttons_; }

signals:
    void chosen(WindowMaterial material);

private:
    WindowMaterial selection_ = WindowMaterial::glass;
    QList<QAbstractButton*> buttons_;
    QList<WindowMaterialThumbnail*> thumbnails_;
};
