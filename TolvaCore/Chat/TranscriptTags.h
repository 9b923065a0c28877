#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The text between the first "<tag>" and the first "</tag>" after it, untrimmed.
std::optional<QString> taggedText(QStringView tag, QStringView text);

// Whether the trimmed text is exactly one element with a plain name (no attributes).
bool isTagElement(QStringView text);
