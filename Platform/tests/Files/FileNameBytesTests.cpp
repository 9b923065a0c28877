/*
 * Checks that file names turn from bytes into text and back without loss, whether or not they are
 * valid UTF-8.
 */
#include "Platform/Files/FileNameBytes.h"

#include <gtest/gtest.h>

namespace {

// A byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus its value: 0xE9
// gives 0xDCE9. Valid UTF-8 never decodes to a surrogate, so the way back is unambiguous. That is
// why an encoded surrogate has to be escaped too, byte by byte.
TEST(FileNameBytes, EveryNameComesBackAsTheSameBytes) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"caf\xc3\xa9 \xe6\xbc\xa2\xf0\x9f\x98\x80",
         QStringLiteral("caf\u00e9 \u6f22") + QString::fromUcs4(U"\U0001F600")},
        {"caf\xe9.txt", QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt")},
        // The replacement mark itself is a name of its own.
        {"caf\xef\xbf\xbd.txt", QStringLiteral("caf\uFFFD.txt")},
        {"\xc3", QString(QChar(0xDCC3))},                                          // cut short
        {"\xc0\xaf", QString(QChar(0xDCC0)) + QChar(0xDCAF)},                      // overlong "/"
        {"\xed\xa0\x80", QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)},  // an encoded surrogate
        {"\xf4\x90\x80\x80", QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)},  // past U+10FFFF
        {"\x80x\xff", QString(QChar(0xDC80)) + u'x' + QChar(0xDCFF)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::decodedFileName(c.bytes), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(Platform::encodedFileName(c.text), c.bytes) << c.bytes.toHex().toStdString();
    }
}

}  // namespace
