#include "TolvaCore/CostlyLines.h"

namespace CostlyLines {

// As measured of each kind.
qsizetype work(char16_t unit) {
    // A tab ends a run of its own, laid out and drawn alone, and is measured again for every
    // place after it on its line.
    if (unit == u'\t') return heaviestCharacter;
    if (unit >= 0x0300 && unit <= 0x036F) return 2;  // combining marks
    if (unit < 0x0590) return 1;                     // Latin, Greek, Cyrillic
    if (unit <= 0x08FF) return 12;                   // Hebrew, Arabic and their kin
    // Emoji and other characters past the first plane, joiners and variation selectors.
    if (QChar::isSurrogate(unit) || unit == 0x200D || (unit >= 0xFE00 && unit <= 0xFE0F)) return 10;
    return 4;  // Indic, East Asian and the rest
}

qsizetype shownLength(QStringView line) {
    if (line.size() * heaviestCharacter <= longestShownLine) return line.size();
    qsizetype spent = 0;
    for (qsizetype at = 0; at < line.size(); ++at) {
        spent += work(line[at].unicode());
        if (spent <= longestShownLine) continue;
        // A pair of surrogates stays whole or goes whole.
        return at > 0 && line[at].isLowSurrogate() && line[at - 1].isHighSurrogate() ? at - 1 : at;
    }
    return line.size();
}

void appendShown(QString& text, QStringView line) {
    const qsizetype shown = shownLength(line);
    text += line.first(shown);
    if (shown < line.size()) text += cutMark;
}

}  // namespace CostlyLines
