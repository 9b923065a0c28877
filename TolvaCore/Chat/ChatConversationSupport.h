#pragma once

// Helpers the parts of ChatConversation share; not for other users.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

namespace ChatConversationSupport {

inline QString text(const char* english) { return QCoreApplication::translate("ChatConversation", english); }

// Built outside the coroutines: g++ 12 cannot keep an initializer list across a suspension.
inline QStringList key(const char* name) { return {QString::fromLatin1(name)}; }

// A guard of the one text, or none.
inline QStringList guardedBy(const std::optional<QString>& text) { return text ? QStringList{*text} : QStringList(); }

}  // namespace ChatConversationSupport
