#pragma once

#include "Projects/Sidebar/SidebarArrangement.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QuietIconButton;
namespace Platform {
class UserDefaults;
}

// The search field under the header's rows: a magnifier, the text and a clear button.
class SidebarSearchField final : public QLineEdit {
    Q_OBJECT
public:
    explicit SidebarSearchField(QWidget* parent = nullptr);
    QAbstractButton& clearButton() const { return *clear_; }

signals:
    // Escape while the field has focus.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* clear_;
};

// The fixed block at the top of the projects sidebar: the product name with the Mobile
// button, the arrange menu and New…, the Search, Automations and Settings rows, and the
// search field while search is open.
class SidebarHeader final : public QWidget {
    Q_OBJECT
public:
    SidebarHeader(Platform::UserDefaults& defaults, QWidget* parent = nullptr);

    // Opens the settings window on the pane the "settingsPane" default names.
    std::function<void()> openSettings;

    QString query() const;
    void setQuery(const QString& query);
    bool isSearching() const { return isSearching_; }
    // Opens and focuses the field; focuses it again when it is open already.
    void requestSearch();
    // Opens the field, or closes it and empties the search.
    void toggleSearch();
    SidebarSearchField& searchField() const { return *field_; }

    static QString settingsPaneKey() { return QStringLiteral("settingsPane"); }

signals:
    void queryChanged(const QString& query);
    // Return in the search field.
    void submitted();
    void newRequested();
    // The arrange menu wrote "sidebarGrouping" or "sidebarSorting".
    void arrangementChanged();
    // The search field showed or left: the header wants another height.
    void heightChanged();

private:
    QuietIconButton* button(const QString& symbol, const QString& tooltip);
    void refreshArrangeMenu();

    Platform::UserDefaults& defaults_;
    SidebarSearchField* field_;
    QMenu* arrangeMenu_;
    bool isSearching_ = false;
};

// One of the header's navigation rows: a symbol, a title and a shortcut hint.
class SidebarNavRow final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarNavRow(QString title, QString symbol, std::optional<QString> shortcut, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    std::optional<QString> shortcut_;
    bool isHovering_ = false;
};
