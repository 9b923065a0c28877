#pragma once

#include "Projects/Sidebar/SidebarItem.h"
#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Controls/QuietTransition.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QuietIconButton;
class TabCloseArea;
class TabText;

// One tab of a pane's tab strip: the item's icon, the name of the workspace a guest came
// from, the title and a close control that shows while the pointer is over the tab, on a
// capsule that tells whether the tab is selected and its pane active.
class TerminalTab final : public HoverTracked<QWidget> {
    Q_OBJECT
public:
    static constexpr int height = 26;
    static constexpr int maximumWidth = 240;

    struct State {
        SidebarItem tab;
        bool isSelected = false;
        bool isActivePane = false;
        // A guest that can be sent back: the name of its home workspace.
        std::optional<QString> returning;
        bool canClose = true;
        bool isDraggable = false;
        bool operator==(const State&) const = default;
    };

    explicit TerminalTab(State state, QWidget* parent = nullptr);

    const State& state() const { return state_; }
    void setState(State state);

    // "Return to <name>", else "Close Terminal" or "Close Tab".
    static QString closeLabel(const State& state);
    // The tooltip: the subtitle, else the title, after the origin and " · ".
    static QString toolTip(const SidebarItem& item);

    QSize sizeHint() const override;

    double fillOpacity() const;
    double borderOpacity() const;
    QColor textColor() const;
    // Where the title is drawn.
    QWidget* titleView() const;
    QuietIconButton* closeButton() const;
    bool showsUnsavedMark() const;
    void finishEasing() { hover_.finish(); }

signals:
    void selectRequested();
    void renameRequested();
    void closeRequested();
    void menuRequested(QPoint globalPosition);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildIcon();
    void refresh();

    State state_;
    QHBoxLayout* row_;
    QWidget* icon_ = nullptr;
    TabText* origin_;
    TabText* title_;
    TabCloseArea* closeArea_;
    QuietTransition hover_;
    std::optional<QPoint> pressedAt_;
};
