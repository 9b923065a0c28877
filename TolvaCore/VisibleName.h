#pragma once

#include <QString>
#include <QStringView>

// A name from outside (a file's, a path's) as it is shown: each control character as its
// visible picture ("a␊b" for a line break), each invisible format character, such as the
// marks that reverse the order of what follows, as "\u{202e}", and each unpaired surrogate,
// standing for a byte that was not UTF-8, as the replacement mark. Other text is unchanged,
// also the joiner that emoji sequences are made with.
QString visibleName(QStringView name);
