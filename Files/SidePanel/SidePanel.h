#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "Files/Changes/ChangesState.h"
#include "Files/SidePanel/FileActions.h"
#include "Files/SidePanel/FileTreeDisplay.h"
#include "Files/SidePanel/PanelRequest.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class ChangesListView;
class FileTransferBar;
class FileTreeModel;
class FileTreeView;
class InspectorTabBar;
class InspectorTextField;
class QStackedLayout;
class QuietIconButton;
class SearchPanel;
class WindowDocuments;

// The inspector column: the Files, Search and Changes tabs under a tab bar the window puts in
// its title band. A tab's view is made when the tab first shows and then kept. Each request of
// the host selects its tab and, once per panel, reveals its path in the tree. It owns no model.
class InspectorPanel final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<InspectorRequest> request;
        FileTreeModel* tree = nullptr;  // none without a folder or a host for it
        ChangesState changes;           // the tree's marks; the Changes tab reads the monitor itself
        std::optional<Project> project;
        FileActions actions;
        // Equal requests by id, the same tree, equal changes and projects; actions don't count.
        bool isSameAs(const Inputs& other) const;
    };

    // The changes tab works with the window's models in `changes`.
    InspectorPanel(Inputs inputs, InspectorTab tab, WindowDocuments* documents, ChangesEnvironment changes,
                   QWidget* parent = nullptr);
    ~InspectorPanel() override;

    // New inputs from the host: only what differs is handed on; new actions always are.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    InspectorTab tab() const { return tab_; }
    void setTab(InspectorTab tab);
    InspectorTabBar* tabBar() const { return tabBar_; }

    // For tests: the panel's state and its tabs' views.
    const QSet<InspectorTab>& visited() const { return visited_; }
    QWidget* layer(InspectorTab tab) const { return layers_.value(tab); }
    const QSet<QString>& selection() const { return selection_; }
    const std::optional<FileTreeScroll>& scrollTarget() const { return scrollTarget_; }
    const std::optional<QUuid>& revealedRequest() const { return revealedRequest_; }
    FileTreeView* fileTree() const { return fileTree_; }
    SearchPanel* searchPanel() const { return searchPanel_; }
    ChangesListView* changesList() const { return changesList_; }
    InspectorTextField* filterField() const { return filter_; }
    QuietIconButton* uploadButton() const { return upload_; }
    FileTransferBar* transferBar() const { return transferBar_; }
    // Counts each time the inputs were applied anew, for tests of the equality.
    int applications() const { return applications_; }

signals:
    // The user's or a request's choice of tab, to be kept with the window.
    void tabChanged(InspectorTab tab);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyRequest();
    Platform::Task<> revealing(QPointer<FileTreeModel> tree, QString path);
    void ensureLayer(InspectorTab tab);
    QWidget* makeLayer(InspectorTab tab);
    QWidget* makeFilesLayer();
    void rebuildTreeLayers();
    void refreshFilesToolbar();
    void applySelection(QSet<QString> selection);
    void handOnInputs();

    Inputs inputs_;
    InspectorTab tab_;
    QPointer<WindowDocuments> documents_;
    ChangesEnvironment changesEnvironment_;
    QSet<InspectorTab> visited_;
    QSet<QString> selection_;
    std::optional<FileTreeScroll> scrollTarget_;
    std::optional<QUuid> revealedRequest_;
    int applications_ = 0;

    // The window may have put it elsewhere, and may delete it first.
    QPointer<InspectorTabBar> tabBar_;
    QStackedLayout* stack_;
    QHash<InspectorTab, QWidget*> layers_;
    FileTreeView* fileTree_ = nullptr;
    SearchPanel* searchPanel_ = nullptr;
    ChangesListView* changesList_ = nullptr;
    InspectorTextField* filter_ = nullptr;
    QuietIconButton* upload_ = nullptr;
    FileTransferBar* transferBar_ = nullptr;
};
