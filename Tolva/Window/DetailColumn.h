#pragma once

#include "Tolva/LinkedSessionView.h"
#include "Tolva/Window/DetailDocuments.h"

#include <QObject>
#include <QPointer>

#include <optional>

class DetailRegion;
class QLayout;
class RootView;
class WorkspaceDetail;

// What a main window's detail column shows of its root view: the welcome, a placeholder, the
// sample terminal, a workspace's panes or a linked session. A view is made again only when
// which detail shows changes; a shown workspace or linked session takes new inputs instead.
// It follows its region, announced at each pass of the root view, and each change of the
// appearance, where open documents take a new code theme or font.
class DetailColumn final : public QObject, private LinkedSessionView::Documents {
    Q_OBJECT
public:
    // Shows the detail in the column's layout.
    DetailColumn(RootView& root, DetailRegion& region, Platform::UserDefaults& defaults, QLayout& column,
                 QObject* parent = nullptr);

    QWidget* detail() const { return detail_; }
    // Shows what the region's detail is now.
    void refresh();

signals:
    // At each refresh: the title of the shown item, and the subtitle, none for none.
    void titled(const QString& title, const std::optional<QString>& subtitle);

private:
    QWidget* content(const QUuid& document) override;
    void setDetail(QWidget* widget, const QString& identity);
    void showWorkspace(const QUuid& workspace, const Project& project);
    void showLinkedSession();

    RootView& root_;
    DetailRegion& region_;
    QLayout& column_;
    DetailDocuments documents_;
    QWidget* detail_ = nullptr;
    QString identity_;
    QPointer<WorkspaceDetail> workspace_;
    QPointer<LinkedSessionView> linkedView_;
};
