#pragma once

#include <QString>

// A hover text shown as it is, whatever it looks like: tooltips take text whose first line
// holds a tag as rich text, so outside text goes through here.
QString plainToolTip(const QString& text);
