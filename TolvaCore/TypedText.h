#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Reading what the user typed into a field.
namespace TypedText {

// White space or a line break of any kind.
bool isSpaceOrNewline(QChar c);
QString trimmed(const QString& text);
// A decimal integer with an optional sign, within 64 bits; nothing else around it.
std::optional<qint64> decimal(const QString& text);

}  // namespace TypedText
