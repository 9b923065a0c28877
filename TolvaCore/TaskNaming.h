#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The names a new task's records need, made from what the user typed.
// Characters are counted as user-perceived characters (grapheme clusters).
namespace TaskNaming {

inline const QString branchPrefix = QStringLiteral("tolva/");
// The built-in name words, in order.
const QStringList& words();

// The first non-blank line, trimmed of spaces and tabs, at most 80 characters plus "…".
std::optional<QString> title(const QString& prompt);
// Lower-case ASCII letters and digits: at most six words joined by "-", at most 40 characters.
QString slug(const QString& text);
// One of the words, chosen uniformly from the system's cryptographic random source.
QString randomWord();
// The name, else the name with "-2", "-3", … : the first candidate not taken.
QString unique(const QString& name, const std::function<bool(const QString&)>& isTaken);
// Whether a branch name typed by hand is acceptable.
bool isValidBranchName(const QString& name);

}  // namespace TaskNaming
