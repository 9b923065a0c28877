#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The font part of the appearance settings, as the terminal and the code views take it.
struct FontSettings {
    std::optional<QString> family;
    std::optional<double> size;
    std::optional<QString> style;
    std::optional<QString> boldStyle;
    bool smoothing = true;
    std::optional<QString> fallbackFamily;
    bool ligatures = false;
    QStringList features;

    bool operator==(const FontSettings&) const = default;

    // The OpenType features that make ligatures, switched off when ligatures are off.
    static const QStringList& ligatureFeatures();

    // The family's bold face: the first of Bold, ExtraBold, Extra Bold, UltraBold and
    // Ultra Bold that one of the names equals, ignoring case, as the family writes it.
    static std::optional<QString> preferredBoldStyle(const QStringList& styleNames);
};
