#include "Tolva/WindowNeighbours.h"

#include <QCryptographicHash>

QUuid WindowLinkedSessions::Target::rowID() const {
    const QByteArray name = "linked-session\0" + machine.toRfc4122() + session.toRfc4122();
    QByteArray bytes = QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(16);
    bytes[6] = char((bytes[6] & 0x0f) | 0x50);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

namespace {

class NoDocuments final : public WindowDocuments {
public:
    QList<OpenDocument> documents() const override { return {}; }
    QSet<QUuid> unsaved() const override { return {}; }
    std::optional<QString> saveError() const override { return std::nullopt; }
    void setSaveError(std::optional<QString>) override {}
    std::optional<DocumentSelectionRequest> selectionRequest() const override { return std::nullopt; }
    std::optional<FolderRequest> folderRequest() const override { return std::nullopt; }
    QList<OpenDocument> closeDocuments(const QSet<QUuid>&) override { return {}; }
    void close(const QUuid&) override {}
    Platform::Async<bool> save(QUuid) override { co_return true; }
    void pin(const QUuid&) override {}
    // Nothing can be opened until the documents model joins; the document is not kept.
    OpenDocument preview(const DocumentTarget& target, const QUuid& workspace) override {
        return {QUuid::createUuid(), workspace, target, true};
    }
    OpenDocument open(const DocumentTarget& target, const QUuid& workspace) override {
        return {QUuid::createUuid(), workspace, target, false};
    }
    void reveal(const TextLocation&, const QUuid&, bool) override {}
};

class NothingLinked final : public WindowLinkedSessions {
public:
    const std::optional<Target>& selection() const override { return selection_; }
    void setSelection(std::optional<Target>) override {}
    std::optional<Presentation> presentation(const Target&) const override { return std::nullopt; }
    QList<SidebarSection> sections() const override { return {}; }
    QSet<QUuid> sectionIDs() const override { return {}; }
    bool isLinked(const QUuid&) const override { return false; }
    std::optional<Target> target(const QUuid&) const override { return std::nullopt; }
    std::optional<std::optional<Target>> selectItem(const QUuid&) const override { return std::nullopt; }
    const std::optional<QUuid>& document() const override { return document_; }
    void setDocument(std::optional<QUuid>) override {}
    void refresh() override {}
    bool showsChat(const Target&) const override { return false; }
    void setShowsChat(bool, const Target&) override {}

private:
    std::optional<Target> selection_;
    std::optional<QUuid> document_;
};

}  // namespace

WindowNeighbours WindowNeighbours::withSourceControl(std::shared_ptr<WindowChanges> changes,
                                                     std::shared_ptr<WindowGit> git) {
    return {std::make_shared<NoDocuments>(), std::move(changes), std::move(git), std::make_shared<NothingLinked>()};
}
