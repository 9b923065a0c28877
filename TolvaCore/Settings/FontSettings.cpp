/*
 * Supplies the ligature feature tags and picks a family's bold face by name.
 */
#include "TolvaCore/Settings/FontSettings.h"

const QStringList& FontSettings::ligatureFeatures() {
    static const QStringList tags = {QStringLiteral("liga"), QStringLiteral("calt"), QStringLiteral("dlig")};
    return tags;
}

std::optional<QString> FontSettings::preferredBoldStyle(const QStringList& styleNames) {
    static const QStringList candidates = {QStringLiteral("Bold"), QStringLiteral("ExtraBold"),
                                           QStringLiteral("Extra Bold"), QStringLiteral("UltraBold"),
                                           QStringLiteral("Ultra Bold")};
    // Candidates form the outer loop, so their order beats the family's: "ExtraBold" listed before
    // "bold" still gives "bold". "SemiBold" equals no candidate and is passed over.
    for (const QString& candidate : candidates)
        for (const QString& name : styleNames)
            if (name.compare(candidate, Qt::CaseInsensitive) == 0) return name;
    return std::nullopt;
}
