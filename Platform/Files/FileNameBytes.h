#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace Platform {

// File names are bytes. As text they are UTF-8, and each byte that is not part of a whole
// UTF-8 character stands as an unpaired surrogate, U+DC80 to U+DCFF, so that such a name is
// listed, shown (with a replacement mark) and reached again by the same bytes. Qt's own
// conversion replaces those bytes and cannot reach the file afterwards.
QString decodedFileName(const QByteArray& bytes);
QByteArray encodedFileName(QStringView name);

// The path of a file address by the bytes it names: QUrl::toLocalFile() replaces those that are
// not UTF-8.
QString localFileName(const QUrl& url);

}  // namespace Platform
