/*
 * Scans a name for the first character that may need replacing, returns it unchanged if there is
 * none, and otherwise rewrites from that point on.
 */
#include "TolvaCore/VisibleName.h"

namespace {

constexpr char16_t controlPictures = 0x2400;
constexpr char16_t deletePicture = 0x2421;
constexpr char16_t zeroWidthJoiner = 0x200D;

bool needsShowing(QChar c) {
    // Half a pair doesn't tell the category of the whole character, so every surrogate stops the
    // scan; the loop in visibleName then copies an emoji's pair unchanged.
    if (c.isSurrogate()) return true;
    const auto category = c.category();
    return category == QChar::Other_Control || (category == QChar::Other_Format && c.unicode() != zeroWidthJoiner);
}

}  // namespace

QString visibleName(QStringView name) {
    qsizetype first = 0;
    while (first < name.size() && !needsShowing(name[first])) ++first;
    if (first == name.size()) return name.toString();
    QString shown = name.first(first).toString();
    for (qsizetype i = first; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, name[i + 1]);
            if (QChar::category(code) == QChar::Other_Format)
                shown += QStringLiteral("\\u{%1}").arg(uint(code), 0, 16);
            else
                shown += name.sliced(i, 2);
            // The low half was handled with the high one and must not be seen again as unpaired.
            ++i;
        } else if (c.isSurrogate()) {
            shown += QChar::ReplacementCharacter;
        } else if (c.unicode() < 0x20) {
            // The pictures stand in the order of the control codes: 0x0A becomes 0x240A.
            shown += QChar(char16_t(controlPictures + c.unicode()));
        } else if (c.unicode() == 0x7F) {
            shown += QChar(deletePicture);
        } else if (needsShowing(c)) {
            shown += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        } else {
            shown += c;
        }
    }
    return shown;
}
