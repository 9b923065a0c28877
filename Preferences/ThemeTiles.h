#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppearanceModel;
class QGridLayout;
class QVariantAnimation;

// The colours a tile draws a theme in.
struct ThemeTileColors {
    QColor text;
    QColor background;
    QColor cursor;
    // Palette 1 to 5 for the dots and the prompt, then the bars: keyword, function,
    // string, field, number, comment.
    QList<QColor> dots;
    QColor prompt;
    QList<QColor> bars;

    static ThemeTileColors of(const TerminalTheme& theme);
};

// A theme drawn as a miniature terminal: a prompt line, two lines of code bars, the palette
// dots, on the theme's background; the selection ring around it.
class ThemeTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr double aspectRatio = 1.38;
    ThemeTile(TerminalTheme theme, bool isSelected, QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& tile, const TerminalTheme& theme, bool isSelected,
                      const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalTheme theme_;
    bool isSelected_;
};

// One choosable tile with the theme's name below it, lifting under the pointer; its context
// menu offers "Edit…" and "Delete…" when the grid gives those actions.
class ThemeTileButton final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    using NameAction = std::function<void(const QString& name)>;
    ThemeTileButton(TerminalTheme theme, bool isSelected, NameAction onEdit, NameAction onDelete,
                    std::function<void()> select, QWidget* parent = nullptr);

    const TerminalTheme& theme() const { return theme_; }
    bool isSelected() const { return isSelected_; }
    // The context menu's item titles.
    QStringList menuTitles() const;
    void triggerMenuItem(const QString& title);

    // The name's font for the width: smaller for a long name, down to 0.8 of the size.
    QFont nameFont(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hoverChanged() override;

private:
    TerminalTheme theme_;
    bool isSelected_;
    NameAction onEdit_;
    NameAction onDelete_;
    QVariantAnimation* lift_;  // 0 resting, 1 lifted under the pointer
};

// The tiles of a list of theme names, five to a row; a name no theme has shows nothing.
class ThemeTileGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 5;
    ThemeTileGrid(AppearanceModel& model, QWidget* parent = nullptr);

    void setNames(const QStringList& names, const QString& selected);
    void setActions(ThemeTileButton::NameAction onEdit, ThemeTileButton::NameAction onDelete);
    QList<ThemeTileButton*> tiles() const { return tiles_; }

private:
    void rebuild();
    AppearanceModel& model_;
    QStringList names_;
    QString selected_;
    ThemeTileButton::NameAction onEdit_;
    ThemeTileButton::NameAction onDelete_;
    QGridLayout* layout_;
    QList<ThemeTileButton*> tiles_;
};
