#pragma once

#include <QString>
#include <QtGlobal>

// A highlighted range of a text, in UTF-16 units, named by its query capture ("keyword",
// "string.special").
struct Highlight {
    qsizetype location = 0;
    qsizetype length = 0;
    QString name;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};
