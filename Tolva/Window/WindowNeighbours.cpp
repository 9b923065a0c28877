/*
 * Derives a repeatable row id by hashing two ids; their order matters, so swapping them gives
 * another id.
 */
#include "Tolva/Window/WindowNeighbours.h"

#include <QCryptographicHash>

QUuid WindowLinkedSessions::rowID(const QUuid& a, const QUuid& b) {
    const QByteArray text = QByteArrayLiteral("linked") + '\0' + a.toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                            '\0' + b.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QByteArray bytes = QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(16);
    // Stamps UUID version 5 and the variant: 0xff becomes 0x5f here, 0xbf below.
    bytes[6] = char((bytes[6] & 0x0f) | 0x50);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}
