/*
 * Renders symbols through SymbolImage and checks the pixels that come out, with no reference
 * pictures to compare against. Sampled points and counts of opaque pixels show whether the tint,
 * the white digits and the filled shapes are where they belong. Input that can't be drawn has to
 * give a null image, and the application icon is the one drawing that keeps its own colours.
 */
#include "Platform/Desktop/SymbolImage.h"

#include <QIcon>
#include <QSet>

#include <gtest/gtest.h>

using namespace Platform;

TEST(SymbolImage, DrawsAKnownSymbolInTheTint) {
    const QImage image = SymbolImage::render("checkmark", QSize(48, 48), QColor(200, 0, 0));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(48, 48));
    int tinted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Clear pixels carry no meaningful colour. Green must be 0 even on soft edges, while
            // red is compared only at full alpha, where blending can't have shifted it from 200.
            if (pixel.alpha() == 0) continue;
            EXPECT_EQ(pixel.green(), 0);
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.red(), 200);
                ++tinted;
            }
        }
    EXPECT_GT(tinted, 20);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(SymbolImage, UnknownSymbolsDrawNothing) {
    EXPECT_TRUE(SymbolImage::render("no.such.symbol", QSize(16, 16), Qt::black).isNull());
    // A size with one side at 0 gives a null image even for a known symbol.
    EXPECT_TRUE(SymbolImage::render("checkmark", QSize(0, 16), Qt::black).isNull());
    EXPECT_EQ(SymbolImage::iconName("xmark.octagon.fill"), "octagon-x");
    // Names are matched by case: "checkmark" draws, "Checkmark" has no icon.
    EXPECT_EQ(SymbolImage::iconName("Checkmark"), std::nullopt);
}

TEST(SymbolImage, TheStepNumbersKeepTheirDigitOutOfTheTint) {
    // A filled circle in the tint with the digit drawn across it in white.
    for (const char* symbol : {"1.circle.fill", "2.circle.fill", "3.circle.fill"}) {
        const QImage image = SymbolImage::render(symbol, QSize(48, 48), QColor(0, 0, 200));
        ASSERT_FALSE(image.isNull()) << symbol;
        int white = 0;
        // The middle 24 by 24 pixels, where the digit sits. Only pure opaque white counts, so the
        // digit's soft edges don't.
        for (int y = 12; y < 36; ++y)
            for (int x = 12; x < 36; ++x)
                if (image.pixelColor(x, y) == Qt::white) ++white;
        EXPECT_GT(white, 10) << symbol;
        // Near the top of the circle, above the digit: blue is 200 in the tint and would be 255 in
        // white.
        EXPECT_EQ(image.pixelColor(24, 4).blue(), 200) << symbol;
    }
}

TEST(SymbolImage, TheFilledMicrophoneIsFilled) {
    // The middle of the microphone's head: empty in the outline, the tint in the filled one.
    const struct {
        const char* symbol;
        bool isFilled;
    } microphones[] = {{"mic", false}, {"mic.fill", true}};
    for (const auto& microphone : microphones) {
        const QImage image = SymbolImage::render(microphone.symbol, QSize(48, 48), QColor(0, 0, 200));
        ASSERT_FALSE(image.isNull()) << microphone.symbol;
        // Compared both ways, so an outline that came out filled fails as well.
        EXPECT_EQ(image.pixelColor(24, 16).alpha() == 255, microphone.isFilled) << microphone.symbol;
        EXPECT_EQ(image.pixelColor(24, 41).alpha(), 255) << microphone.symbol << ": its stand";
    }
}

TEST(SymbolImage, TheApplicationIconIsDrawnInItsOwnColoursAtEachSize) {
    const QIcon icon = SymbolImage::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 64, 256}) {
        const QImage image = icon.pixmap(side, side).toImage();
        ASSERT_EQ(image.size(), QSize(side, side)) << side;
        QSet<QRgb> colours;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (image.pixelColor(x, y).alpha() == 255) colours.insert(image.pixel(x, y));
        // Only opaque pixels were collected, so edges fading into the clear corners can't add to
        // the count.
        EXPECT_GT(colours.size(), 3) << side << ": drawn in more than one colour, untinted";
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << side << ": its corners are rounded";
    }
}
