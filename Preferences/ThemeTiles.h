#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

class AppearanceModel;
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
    static constexpr int naturalWidth = 96;
    ThemeTileButton(TerminalTheme theme, bool isSelected, NameAction onEdit, NameAction onDelete,
                    std::function<void()> select, QWidget* parent = nullptr);

    const TerminalTheme& theme() const { return theme_; }
    bool isSelected() const { return isSelected_; }
    // The context menu's item titles.
    QStringList menuTitles() const;
    void triggerMenuItem(const QString& title);

    // The name's font for the width: smaller for a long name, down to 0.8 of the size.
    QFont nameFont(int width) const;

    // The height of a tile of the width whose name is set in the font.
    static int heightFor(int width, const QFont& font);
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

// The tiles of a list of theme names, five to a row; a name no theme has shows nothing. Each
// name's theme is looked up once per change of the names; a tile is made when its cell comes
// into sight in the scroll area around the grid and goes when it is far out of sight.
class ThemeTileGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 5;
    ThemeTileGrid(AppearanceModel& model, QWidget* parent = nullptr);

    void setNames(const QStringList& names, const QString& selected);
    void setActions(ThemeTileButton::NameAction onEdit, ThemeTileButton::NameAction onDelete);
    // One per name that a theme has, in order.
    qsizetype cellCount() const { return themes_.size(); }
    // The tiles made, in the order of their cells.
    QList<ThemeTileButton*> tiles() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void clear();
    // Makes the tiles of the cells near the sight, drops the others, and places them.
    void fill();
    QRect cellRect(qsizetype cell) const;
    // The part of the grid the scroll area around it shows; all of it when none is around.
    QRect inSight() const;

    AppearanceModel& model_;
    QStringList names_;
    QString selected_;
    ThemeTileButton::NameAction onEdit_;
    ThemeTileButton::NameAction onDelete_;
    QList<TerminalTheme> themes_;
    std::map<qsizetype, ThemeTileButton*> tiles_;  // by cell
    QWidget* sight_ = nullptr;                     // the scroll area's viewport, once shown
};
