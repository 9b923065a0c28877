#pragma once

#include "TolvaCore/AppInfo.h"
#include "TolvaUI/Settings/SettingsPage.h"
#include "TolvaUI/Settings/SettingsPane.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppearanceModel;
class AppUpdates;
class InterfaceStyle;
class QSplitter;
class SettingsPaneList;
class SettingsSearchField;
class SettingsPage;
namespace Platform {
class UserDefaults;
}

// The settings window's content: the sidebar (search, the account row and the panes, the
// version line) beside the pane "settingsPane" names, which alone is built. Writing that
// key from anywhere switches the pane at once. Follows the appearance model's window theme.
class PreferencesView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{720, 480};
    static constexpr int sidebarMinimumWidth = 210;
    static constexpr int sidebarIdealWidth = 220;
    static constexpr int sidebarMaximumWidth = 280;

    // What other modules supply; each makes a new view each time its pane shows. One left
    // out is an empty view, and the account row the pane's plain label.
    class Panes {
    public:
        virtual ~Panes() = default;
        virtual QWidget* agentsSection();
        virtual QWidget* machinesPane();
        virtual QWidget* phonePane();
        virtual QWidget* accountPane();
        // Called once.
        virtual QWidget* accountRow();
    };

    // The panes outlive the view.
    PreferencesView(AppInfo info, QString dataDirectory, AppUpdates* updates, AppearanceModel& appearance,
                    Platform::UserDefaults& defaults, InterfaceStyle& style, Panes& panes, QWidget* parent = nullptr);
    ~PreferencesView() override;

    SettingsPane pane() const { return pane_; }
    QWidget* paneContent() const { return content_; }
    SettingsPage* page() const { return page_; }
    SettingsPaneList* paneList() const { return list_; }
    SettingsSearchField* searchField() const { return search_; }
    QSplitter* splitter() const { return splitter_; }
    QString versionLine() const;

private:
    void showStoredPane();
    QWidget* makePane(SettingsPane pane);

    AppInfo info_;
    QString dataDirectory_;
    AppUpdates* updates_;
    AppearanceModel& appearance_;
    Platform::UserDefaults& defaults_;
    InterfaceStyle& style_;
    Panes& panes_;
    SettingsPane pane_ = SettingsPane::general;
    QSplitter* splitter_;
    QWidget* sidebar_;
    SettingsSearchField* search_;
    SettingsPaneList* list_;
    QWidget* detail_;
    QPointer<SettingsPage> page_;
    QPointer<QWidget> content_;
};
