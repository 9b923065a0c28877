#pragma once

#include "Remote/LinkedMacs.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "Tolva/WindowNeighbours.h"

#include <QHash>
#include <QSet>


// The sessions of the Macs linked to this one as the sidebar and a window show them: each
// Mac's projects and agent sessions as guest sections, stable row ids, the selected linked
// session and what a window needs to show it. Everything is derived at each read from the
// linked Macs and their daemon clients. Main thread.
class LinkedSessions final : public WindowLinkedSessions {
    Q_OBJECT
public:
    explicit LinkedSessions(LinkedMacs& macs, QObject* parent = nullptr);

    static QString placeholderName();

    const std::optional<Target>& selection() const override { return selection_; }
    void setSelection(std::optional<Target> target) override;
    std::optional<Presentation> presentation(const Target& target) const override;
    QList<SidebarSection> sections() const override;
    QSet<QUuid> sectionIDs() const override;
    bool isLinked(const QUuid& machine) const override { return macs_.isLinked(machine); }
    std::optional<Target> target(const QUuid& row) const override;
    std::optional<std::optional<Target>> selectItem(const QUuid& row) const override;
    const std::optional<QUuid>& document() const override { return document_; }
    void setDocument(std::optional<QUuid> document) override;
    void refresh() override {}
    bool showsChat(const Target& target) const override { return chatRows_.contains(target.rowID()); }
    void setShowsChat(bool on, const Target& target) override;

    // The sections of one Mac whose client is ready, without heading.
    QList<SidebarSection> sections(const LinkedMac& mac, const DaemonClient& client) const;
    // A daemon project's sessions in the order they show.
    static std::vector<QUuid> sessionIDs(const DaemonClient::ProjectInfo& project, const DaemonClient& client);
    static Project project(const DaemonClient::ProjectInfo& info, const QUuid& machine);

private:
    void watchClients();
    static Project ownProject(const QUuid& machine, QString name, QString path);
    static SidebarItem item(const QUuid& machine, const DaemonClient::Session& session, const Project& project,
                            const DaemonClient::ProjectInfo& info, const DaemonClient& client);

    LinkedMacs& macs_;
    std::optional<Target> selection_;
    std::optional<QUuid> document_;
    QSet<QUuid> chatRows_;
    QHash<QUuid, Target> lastViewed_;
    // Each Mac's sections as last read while its client was ready.
    mutable QHash<QUuid, QList<SidebarSection>> lastSections_;
    QSet<const DaemonClient*> watched_;
};
