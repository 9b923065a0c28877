#pragma once

#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Settings/SettingsPane.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;
class EmptyState;

// The coloured tile of a pane: its symbol in white on a gradient of the colour, 22 points.
class SettingsIcon final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 22;
    SettingsIcon(QString symbol, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
};

// A pane's icon and title, as its row shows them.
class SettingsPaneLabel final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneLabel(SettingsPane pane, QWidget* parent = nullptr);
};

// One row of the settings sidebar carrying its pane: click to choose it.
class SettingsSidebarRow final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    SettingsSidebarRow(QWidget* content, SettingsPane pane, QWidget* parent = nullptr);
    SettingsPane pane() const { return pane_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    SettingsPane pane_;
};

// The sidebar's search field: a magnifying glass, the plain field, a clear button while it
// holds text; Escape empties it.
class SettingsSearchField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;
    explicit SettingsSearchField(QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }

signals:
    void queryChanged(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    QToolButton* clear_;
};

// The sidebar's list: the account row first and the panes in four groups while the query
// is empty, else the panes that match it, or the no-results state. Selecting a row
// writes the pane through `select`.
class SettingsPaneList final : public QWidget {
    Q_OBJECT
public:
    SettingsPaneList(QWidget* accountRow, std::function<void(SettingsPane)> select, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    void setSelected(SettingsPane pane);
    // The rows shown, top to bottom, and how many groups they form.
    QList<SettingsSidebarRow*> rows() const { return rows_; }
    int groupCount() const { return groupCount_; }
    EmptyState* noResults() const { return noResults_; }

private:
    void rebuild();
    SettingsSidebarRow* row(SettingsPane pane);

    QString query_;
    SettingsPane selected_ = SettingsPane::general;
    std::function<void(SettingsPane)> select_;
    SettingsSidebarRow* accountRow_;
    QVBoxLayout* layout_;
    QList<SettingsSidebarRow*> rows_;
    int groupCount_ = 0;
    EmptyState* noResults_ = nullptr;
};
