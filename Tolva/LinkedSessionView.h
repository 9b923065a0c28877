#pragma once

#include "Tolva/Window/WindowNeighbours.h"
#include "TolvaCore/TextLink.h"
#include "TolvaUI/Composer/ChatContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProjectsModel;
class QVBoxLayout;
class VoiceInput;
class WorkspaceTabBar;

// A session of a linked Mac in a window's detail: a guest header (or, with documents beside
// it or several sessions in its project, a tab strip) over the session's terminal, its
// agent's chat or a document the window keeps open beside it. The session runs on the
// other Mac: closing this view leaves it running there. What it shows is the model's and
// its owner's; it takes new inputs on every change and makes its content again only when
// what the content shows changes. While shown it marks the session's agent activity read.
class LinkedSessionView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        WindowLinkedSessions::Target target;
        WindowLinkedSessions::Presentation shown;
        // The documents the window keeps open beside the session, as tabs in their order.
        QList<SidebarItem> documentTabs;
        // What decides whether the selected document's view is made again; while it stays
        // the same the view is kept, with its scroll and caret.
        QString documentKey = {};
    };
    // The views of the documents beside the session.
    class Documents {
    public:
        // The view showing a document, made afresh whenever it starts showing; this view
        // owns it. Null for an empty view.
        virtual QWidget* content(const QUuid& document) = 0;

    protected:
        ~Documents() = default;
    };
    struct Actions {
        std::function<void(const QUuid& document)> closeDocument;
        std::function<void(const QUuid& document)> pinDocument;
        // Opens a file link clicked in the chat; without it such a link only beeps.
        std::function<void(const TextLink& link)> openLink;
    };
    // What the session's read mark follows.
    struct ReadMark {
        QUuid session;
        bool unread = false;
        bool operator==(const ReadMark&) const = default;
    };

    // Without documents a picked document shows an empty view.
    LinkedSessionView(WindowLinkedSessions& linked, ProjectsModel& projects, Inputs inputs, Documents* documents,
                      Actions actions, VoiceInput* voice = nullptr, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

    static QString helpText(const QString& machineName);
    static QString unavailableTitle();

    // The guest header, or the tab strip: one of the two is shown.
    QWidget* guestHeader() const;
    WorkspaceTabBar* tabStrip() const { return tabs_; }
    QWidget* content() const { return content_; }

private:
    class Header;
    enum class Shows { document, chat, terminal, unavailable };

    // The selected document, when the window has it open beside the session.
    std::optional<QUuid> selectedDocument() const;
    // The agent's chat transcript, when its agent can chat.
    std::optional<QString> chatPath() const;
    Shows shows() const;
    void refresh();
    void refreshTopBar(const QList<SidebarItem>& sessionTabs);
    void refreshContent();
    QWidget* makeContent(Shows shows);
    QWidget* makeChat(const QString& path);
    ChatContext chatContext() const;
    QWidget* makeSwitch();
    // The shown terminal/chat switch while it is the shown session's, else a new one.
    QWidget* keptSwitch(QWidget* shown);
    void pickTab(const QUuid& tab);
    void openChatURL(const QUrl& url);
    void markRead();

    WindowLinkedSessions& linked_;
    ProjectsModel& projects_;
    Inputs inputs_;
    Documents* documents_;
    Actions actions_;
    VoiceInput* voice_;
    QVBoxLayout* layout_;
    Header* header_ = nullptr;
    WorkspaceTabBar* tabs_ = nullptr;
    QSet<QUuid> fixedTabs_;
    QUuid switchRow_;  // the session the shown switch is for
    QWidget* content_ = nullptr;
    QString contentKey_;
    std::optional<ReadMark> readMark_;
};
