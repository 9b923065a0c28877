#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <variant>

// The one note being written or edited in a view that shows note cards; shared by that view
// and its editor card. Main thread only.
class NoteDraft final : public QObject {
    Q_OBJECT
public:
    // A note not stored yet, on lines `lines` (first to last) of the host's file `file`.
    struct NewNote {
        int file;
        QString path;
        std::pair<qint64, qint64> lines;
        bool operator==(const NewNote&) const = default;
    };
    // A new note, or the id of the stored note being edited.
    using Target = std::variant<NewNote, QUuid>;

    using QObject::QObject;

    // None: no editor is open.
    const std::optional<Target>& target() const { return target_; }
    void setTarget(std::optional<Target> target);
    const QString& text() const { return text_; }
    void setText(const QString& text);

    // Starts a note for the target; the text of an edited note goes, a new note's stays.
    void begin(const Target& target);
    // Starts editing a stored note with its body.
    void edit(const QUuid& note, const QString& body);
    // No editor, no text.
    void reset();

    // "Line 12" or "Lines 12-20", smaller line first.
    static QString title(std::pair<qint64, qint64> lines);

signals:
    void targetChanged();
    void textChanged();

private:
    std::optional<Target> target_;
    QString text_;
};
