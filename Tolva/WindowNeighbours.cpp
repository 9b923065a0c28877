/*
 * Gives linked sessions a stable row ID and supplies a set of window neighbours in which nothing
 * is linked. The ID is hashed from the machine and session alone, so the same pair gets the same
 * row each time.
 */
#include "Tolva/WindowNeighbours.h"

#include <QCryptographicHash>

QUuid WindowLinkedSessions::Target::rowID() const {
    // Each UUID adds a fixed 16 bytes, machine first, so the same session ID on two machines gives
    // two rows.
    const QByteArray name = "linked-session\0" + machine.toRfc4122() + session.toRfc4122();
    QByteArray bytes = QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(16);
    // Marks the hash as a version 5 UUID and keeps the low half of the byte: 0xab becomes 0x5b.
    bytes[6] = char((bytes[6] & 0x0f) | 0x50);
    // Sets the RFC 4122 variant in the top two bits: 0xff becomes 0xbf.
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

namespace {

class NothingLinked final : public WindowLinkedSessions {
public:
    // Returns a reference, so an empty member has to stand behind it; setSelection drops its
    // argument and leaves that member empty.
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

WindowNeighbours WindowNeighbours::withoutLinkedSessions(std::shared_ptr<WindowDocuments> documents,
                                                         std::shared_ptr<WindowChanges> changes,
                                                         std::shared_ptr<WindowGit> git) {
    return {std::move(documents), std::move(changes), std::move(git), std::make_shared<NothingLinked>()};
}
