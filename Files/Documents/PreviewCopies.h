#pragma once

// Copies of remote files shown in a preview: "tolva-preview/<document id>/<file name>" in the
// user's own temporary folder, removed when their document closes.

#include <QString>
#include <QUuid>

#include <optional>

namespace PreviewCopies {

// Where the copy goes; a name that is no file name ("", ".", "..", one with a "/") becomes
// "file". None without a temporary folder of the user's own.
std::optional<QString> path(const QUuid& document, const QString& fileName);
// Removes the document's copies.
void remove(const QUuid& document);

}  // namespace PreviewCopies
