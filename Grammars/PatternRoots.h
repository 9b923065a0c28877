#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// The node types a query pattern can begin its match at, read from the pattern's source:
// an anonymous node begins at no named node, an alternation at any of its choices. None
// when it may begin anywhere: a wildcard, a sequence of siblings, a repeated pattern, or a
// form this reading does not know.
std::optional<std::vector<QByteArray>> patternRoots(QByteArrayView source);
