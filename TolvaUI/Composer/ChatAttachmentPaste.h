#pragma once

#include "TolvaCore/Chat/ChatAttachment.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

class QMimeData;

// A paste into the chat input that becomes attachments: copied files, or one copied
// picture as a PNG file.
namespace ChatAttachmentPaste {

// The picture types, in the order they are tried.
const QStringList& imageTypes();

// Whether a paste could give attachments (the paste command's enabled state).
bool canPaste(const QMimeData& data);

// The attachments a paste gives, never an empty list; none means the paste is text (or
// nothing usable) and pastes as usual. Copied files come through the file reading, and the
// files it leaves out are dropped without a word; a PNG picture is kept byte for byte,
// other pictures are re-encoded as PNG. Pasted pictures are named after the time.
std::optional<std::vector<ChatAttachment>> pasted(const QMimeData& data,
                                                  const QDateTime& now = QDateTime::currentDateTime());

// A pasted text that would make the field longer than this many characters goes in as a file
// instead: the field takes it in a moment, and the agent reads it from the file.
inline constexpr qsizetype longestTypedText = 512 * 1024;

// A pasted text as a file named after the time, none past the attachments' size limit.
std::optional<ChatAttachment> textFile(const QString& text, const QDateTime& now = QDateTime::currentDateTime());

// Blank text, or one web, file or data link: text that may come along with a copied picture.
bool isLinkOrBlank(const QString& text);

}  // namespace ChatAttachmentPaste
