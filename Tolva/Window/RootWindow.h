#pragma once

#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Tolva/Window/Regions/WindowRegions.h"
#include "Tolva/Window/RootView.h"

#include <QPointer>
#include <QWidget>

class DetailColumn;
class LinkedSessionsUpkeep;
class QLabel;
class QSplitter;
class QuietIconButton;
class QDialog;

namespace Platform {
class UserDefaults;
}

// What a main window shows of its root view: a bar with the sidebar and inspector toggles
// and the window's title, then the sidebar, the detail column and the inspector side by
// side. It keeps nothing the root view knows: the sidebar, the menus, the inspector column and
// the alerts follow their regions, the detail column its own object over its region, and the
// git sheet the open dialog.
class RootWindow final : public QWidget, private ProjectsSidebar::Source {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize{760, 480};

    // The sidebar reads its arrangement from the defaults. The regions are the root view's.
    RootWindow(RootView& root, WindowRegions& regions, Platform::UserDefaults& defaults, QWidget* parent = nullptr);
    ~RootWindow() override;

    RootView& root() const { return root_; }
    QSplitter& columns() const { return *columns_; }
    ProjectsSidebar& sidebar() const { return *sidebar_; }
    QWidget* detail() const;
    QWidget* inspector() const { return inspector_; }
    QWidget& titleStop() const { return *titleStop_; }
    QString title() const;
    // The sheet of the open git dialog, while this window shows it.
    QDialog* gitSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isBusy(const QUuid& session) const override;
    QString automaticTitle(const QUuid& session) const override;
    std::function<void()> openToTheSide(const QUuid& session) const override;
    void refreshSidebar();
    void showTitles(const QString& title, const std::optional<QString>& subtitle);
    void refreshInspector();
    void publishMenuValues();
    void presentAlert();
    void presentGitDialog();

    RootView& root_;
    WindowRegions& regions_;
    QuietIconButton* sidebarToggle_;
    QLabel* title_;
    QLabel* subtitle_;
    QuietIconButton* inspectorToggle_;
    // While the inspector shows, its tab bar's place in the bar.
    QWidget* titleStop_;
    QSplitter* columns_;
    ProjectsSidebar* sidebar_;
    DetailColumn* detail_ = nullptr;
    LinkedSessionsUpkeep* linkedUpkeep_;
    QWidget* inspectorColumn_;
    QWidget* inspector_ = nullptr;
    QString inspectorIdentity_;
    std::optional<WindowAlert> presented_;
    Platform::UserDefaults& defaults_;
    QPointer<QDialog> gitSheet_;
    QString gitSheetIdentity_;
};
