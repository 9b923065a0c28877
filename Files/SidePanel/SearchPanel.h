#pragma once

#include "Files/SidePanel/FileActions.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class ContentSearch;
class InspectorTextField;
class QLabel;
class QListView;
class QuietIconButton;
class SearchResultsModel;
struct ContentSearchFile;
struct MenuEntry;

// The inspector's Search tab: the query with its options, the path filters, the state of the
// search and its results by file. It edits the search's inputs and shows its state; a click
// on a match previews it, a double click opens it.
class SearchPanel final : public QWidget {
    Q_OBJECT
public:
    SearchPanel(ContentSearch& search, FileActions actions, QWidget* parent = nullptr);
    ~SearchPanel() override;

    void setActions(FileActions actions) { actions_ = std::move(actions); }
    // A new request puts the caret into the query field.
    void setFocusRequest(const std::optional<QUuid>& request);
    const std::optional<QUuid>& focusRequest() const { return focusRequest_; }
    void focusQuery();

    // For tests: what the panel shows.
    InspectorTextField& queryField() const { return *query_; }
    QWidget& filters() const { return *filters_; }
    QString statusText() const;
    QString truncationText() const;
    bool isSearching() const;
    QuietIconButton& refreshButton() const { return *refresh_; }
    QuietIconButton& foldButton() const { return *fold_; }
    QuietIconButton& detailsButton() const { return *details_; }
    QuietIconButton& optionToggle(int index) const { return *toggles_[index]; }
    QListView& results() const { return *results_; }
    SearchResultsModel& resultsModel() const { return *model_; }
    const std::optional<QString>& selectedMatch() const { return selection_; }
    // The file menu of a result row.
    QList<MenuEntry> fileMenu(const ContentSearchFile& file) const;
    // A click and a double click as the list reports them.
    void click(int row);
    void doubleClick(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showOptions();
    void showViewState();
    void showResult();
    FileNode node(const ContentSearchFile& file) const;

    QPointer<ContentSearch> search_;
    FileActions actions_;
    std::optional<QUuid> focusRequest_;
    std::optional<QString> selection_;
    InspectorTextField* query_;
    QuietIconButton* details_;
    QList<QuietIconButton*> toggles_;
    QWidget* filters_;
    InspectorTextField* include_;
    InspectorTextField* exclude_;
    QWidget* spinner_;
    QLabel* status_;
    QLabel* truncation_;
    QuietIconButton* refresh_;
    QuietIconButton* fold_;
    SearchResultsModel* model_;
    QListView* results_;
};
