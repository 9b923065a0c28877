/*
 * Tests how the fonts for terminal and code are registered, listed and turned into QFont objects.
 * The first two tests are a pair: WithoutSystemFonts starts this same executable again with an
 * empty font configuration, and the IsolatedFonts test does its checks inside that child. The
 * other tests run in the parent and need JetBrains Mono and DejaVu Sans Mono to be available
 * there. Tables of inputs and wanted results hold the rules for variant names, feature tags and
 * weights.
 */
#include "TolvaCore/tests/LogCapture.h"

#include "Platform/Bundle.h"
#include "TolvaUI/Fonts/DefaultFont.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Fonts/MonospacedFonts.h"
#include "TolvaUI/Fonts/SystemMonoFont.h"
#include "TolvaUI/ModuleBundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Member = MonospacedFonts::Member;
using Variant = MonospacedFonts::Variant;

// Goes through QFontInfo because it reports the face that was matched, while the QFont itself
// holds just the request.
QString styleOf(const QFont& font) { return QFontInfo(font).styleName(); }

}  // namespace

// Runs in a child process whose font configuration lists no fonts at all, so both
// families must be registered from files (see the test below that starts it).
TEST(IsolatedFonts, RegistersMissingFamiliesAndLogsWhy) {
    // An ordinary run may already have JetBrains Mono, which the first check below rules out, so
    // the test skips unless its parent has set the variable.
    if (qEnvironmentVariableIsEmpty("TOLVA_ISOLATED_FONTS")) GTEST_SKIP() << "run by WithoutSystemFonts";
    QTemporaryDir empty;
    QTemporaryDir broken;
    // The name fits the family but the content is no font, so this file gets as far as being
    // loaded and causes the warning about an unreadable file.
    QFile damaged(broken.filePath("DejaVuSansMono-Broken.ttf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a font");
    damaged.close();
    // The .otf ending has to keep this file out of the search: the expected log names the broken
    // .ttf and says nothing of this one.
    QFile wrongKind(broken.filePath("DejaVuSansMono.otf"));
    ASSERT_TRUE(wrongKind.open(QIODevice::WriteOnly));
    wrongKind.close();
    // A near miss for the search: without "Mono" in its name the file must not count, so this
    // folder still ends in the message that no font file was found.
    QFile otherName(empty.filePath("DejaVuSans.ttf"));
    ASSERT_TRUE(otherName.open(QIODevice::WriteOnly));
    otherName.close();

    // The capture starts before the first font call, so the expected list can hold the lines of
    // all three registrations in the order of the calls.
    LogCapture log;
    // Has to come before isRegistered() below, after which the family is part of this process.
    EXPECT_FALSE(MonospacedFonts::allFamilies().contains("JetBrains Mono"));
    EXPECT_FALSE(DefaultFont::registerFonts(empty.path()));
    EXPECT_FALSE(SystemMonoFont::registerFamily(empty.path()));
    EXPECT_FALSE(SystemMonoFont::registerFamily(broken.path()));
    QStringList expected;
    // Each missing default face gets a line of its own, and one closing line tells what is used
    // instead. With the 16 names of the bundle test, the whole list comes to 16 + 1 + 1 + 2 = 20
    // lines.
    for (const QString& name : DefaultFont::fileNames()) expected.append("critical app: 包里没有字体文件 " + name);
    expected.append("critical app: 登记默认字体以后还是找不到，终端用 Ghostty 自带的、代码用系统的等宽字体");
    expected.append("info terminal: 没找到 DejaVu Sans Mono 的字体文件，字体列表里不会有它");
    // The broken folder gives two lines, one for the skipped file and a critical one because the
    // family is still absent. The folder without a matching file gave a single info line.
    expected.append("warning terminal: 字体文件读不出来，跳过：DejaVuSansMono-Broken.ttf");
    expected.append("critical terminal: 登记 DejaVu Sans Mono 以后还是找不到，字体列表里不会有它");
    EXPECT_EQ(log.summary(), expected);

    // Drops the lines of the forced failures, so that the empty summary expected below speaks for
    // the successful registrations alone.
    log.lines.clear();
    // Both succeed although registration from the two folders has just failed, so a failed attempt
    // must not be remembered as the final answer.
    EXPECT_TRUE(DefaultFont::isRegistered());
    EXPECT_TRUE(SystemMonoFont::isRegistered());
    // Compares the whole list: with no system fonts, the two registered families are all there is.
    EXPECT_EQ(MonospacedFonts::families(), QStringList({"DejaVu Sans Mono", "JetBrains Mono"}));
    EXPECT_TRUE(log.summary().isEmpty()) << log.summary().join('\n').toStdString();
    EXPECT_EQ(MonoFont::effectiveFamily(std::nullopt), "JetBrains Mono");
}

// FONTCONFIG_FILE has to be set before fontconfig loads its configuration, hence a new process and
// not a change to this one.
TEST(Fonts, WithoutSystemFonts) {
    QTemporaryDir dir;
    QFile config(dir.filePath("fonts.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The configuration names a cache folder but no font folder, so fontconfig finds nothing. The
    // cache lies in the temporary folder and goes away with it.
    config.write("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><cachedir>" +
                 dir.filePath("cache").toUtf8() + "</cachedir></fontconfig>");
    // Closing flushes the text to disk; the child could otherwise read an empty file.
    config.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FONTCONFIG_FILE", config.fileName());
    environment.insert("TOLVA_ISOLATED_FONTS", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    // One readAll() then returns both output streams, so a failure message below carries the
    // child's full report.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IsolatedFonts.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, since gtest also returns it when the filter matches nothing or
    // the test skips itself. Both cases report 0 passed tests, which this text check catches.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(Fonts, TheBundleShipsTheDefaultFacesWithTheirLicence) {
    for (const QString& name : DefaultFont::fileNames())
        EXPECT_TRUE(QFile::exists(ModuleBundle::resourcePath("fonts/" + name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(ModuleBundle::resourcePath("fonts/JetBrainsMono-LICENSE")));
    // The loop above passes for a list of any length, even an empty one, so the count is pinned
    // here and has to change along with the set of faces.
    EXPECT_EQ(DefaultFont::fileNames().size(), 16);
}

TEST(Fonts, ModuleBundleTakesTheFirstCandidateThatHoldsIt) {
    QTemporaryDir first, second, none;
    QDir(second.path()).mkdir("TolvaUI");
    QDir(first.path()).mkdir("TolvaUI");
    using Platform::Bundle;
    // The folder without TolvaUI is passed over, and of the two that hold it the one listed
    // earlier wins.
    EXPECT_EQ(Bundle::findResourceFolder("TolvaUI", {none.path(), second.path(), first.path()}),
              second.path() + "/TolvaUI");
    // An empty candidate must be skipped and not joined into a path such as "/TolvaUI".
    EXPECT_EQ(Bundle::findResourceFolder("TolvaUI", {QString(), first.path()}), first.path() + "/TolvaUI");
    EXPECT_EQ(Bundle::findResourceFolder("TolvaUI", {none.path()}), std::nullopt);
    // Compares addresses: path() has to return a reference to one lasting object, not a new value
    // per call.
    EXPECT_EQ(&ModuleBundle::path(), &ModuleBundle::path());
}

TEST(MonospacedFonts, ListsMonospacedFamiliesOnly) {
    const QStringList families = MonospacedFonts::families();
    EXPECT_TRUE(families.contains("JetBrains Mono"));
    EXPECT_TRUE(families.contains("DejaVu Sans Mono"));
    EXPECT_FALSE(families.contains("DejaVu Sans"));
    // Shows that DejaVu Sans is present, so its absence from families() comes from the filter and
    // not from a machine without the font.
    EXPECT_TRUE(MonospacedFonts::allFamilies().contains("DejaVu Sans"));
    for (const QString& family : MonospacedFonts::allFamilies()) EXPECT_FALSE(family.startsWith('.'));
}

TEST(MonospacedFonts, MembersAreUprightAndLightestFirst) {
    QStringList styles;
    QList<int> weights;
    for (const Member& member : MonospacedFonts::members("JetBrains Mono")) {
        styles.append(member.style);
        weights.append(member.weight);
    }
    EXPECT_EQ(styles,
              QStringList({"Thin", "ExtraLight", "Light", "Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}));
    // Runs parallel to the styles: Regular is 5, as scaleWeight(400) gives below. The steps have a
    // gap, with Medium at 6 and SemiBold at 8.
    EXPECT_EQ(weights, QList<int>({2, 3, 4, 5, 6, 8, 9, 10}));
    QStringList dejaVu;
    for (const Member& member : MonospacedFonts::members("DejaVu Sans Mono")) dejaVu.append(member.style);
    EXPECT_EQ(dejaVu, QStringList({"Book", "Bold"})) << "its Oblique faces are slanted";
    EXPECT_TRUE(MonospacedFonts::members("No Such Family").isEmpty());
    EXPECT_EQ(MonospacedFonts::scaleWeight(400), 5);
    EXPECT_EQ(MonospacedFonts::scaleWeight(700), 9);
    // A weight between the named ones still gets a step: 720 lands on 9 like 700.
    EXPECT_EQ(MonospacedFonts::scaleWeight(720), 9);
}

TEST(MonospacedFonts, NamesVariantsByWhatTheFontSays) {
    // Each row holds the raw name, kind, number and wanted name, where nullopt means the text says
    // no more than the tag. A tag directly before a colon is cut in either letter case, so "SS02:
    // Open digits" gives "Open digits", but "cv03 : x" stays whole because of the space.
    // "Character Variant 4" counts as generic for a character variant and as a real name for a
    // stylistic set.
    const std::tuple<QString, Variant::Kind, int, std::optional<QString>> cases[] = {
        {"Stylistic Set 1", Variant::Kind::stylisticSet, 1, std::nullopt},
        {"ss01: Stylistic Set 1", Variant::Kind::stylisticSet, 1, std::nullopt},
        {"Stylistic Set", Variant::Kind::stylisticSet, 1, std::nullopt},
        {"Stylistic Set 01", Variant::Kind::stylisticSet, 1, "Stylistic Set 01"},
        {"SS02: Open digits", Variant::Kind::stylisticSet, 2, "Open digits"},
        {"  \tRounded zero \t", Variant::Kind::characterVariant, 3, "Rounded zero"},
        {"cv03 : x", Variant::Kind::characterVariant, 3, "cv03 : x"},
        {"Note: colon kept", Variant::Kind::characterVariant, 3, "Note: colon kept"},
        {"cv04:  ", Variant::Kind::characterVariant, 4, std::nullopt},
        {"Character Variant 4", Variant::Kind::characterVariant, 4, std::nullopt},
        {"Character Variant 4", Variant::Kind::stylisticSet, 4, "Character Variant 4"},
        {"", Variant::Kind::stylisticSet, 1, std::nullopt},
    };
    for (const auto& [raw, kind, number, name] : cases)
        EXPECT_EQ(MonospacedFonts::variantName(raw, kind, number), name) << raw.toStdString();
}

TEST(MonospacedFonts, SortsVariantsSetsFirstAndKeepsTheFirstOfATag) {
    // A tag counts when it is lower-case "ss" or "cv" plus exactly two digits, which drops ss0a,
    // sss1, ss1 and SS04 as well as liga and zero. Of the two ss01 entries the earlier one stays,
    // and the result is sorted whatever the input order.
    const QList<Variant> variants = MonospacedFonts::variantsFromFeatures({
        {"cv02", "Curly l"},
        {"ss03", std::nullopt},
        {"ss01", "First"},
        {"cv01", std::nullopt},
        {"ss01", "Second"},
        {"ss0a", "x"},
        {"sss1", "x"},
        {"ss1", "x"},
        {"SS04", "x"},
        {"liga", "x"},
        {"zero", "x"},
    });
    const QList<Variant> expected = {
        {"ss01", Variant::Kind::stylisticSet, 1, "First"},
        {"ss03", Variant::Kind::stylisticSet, 3, std::nullopt},
        {"cv01", Variant::Kind::characterVariant, 1, std::nullopt},
        {"cv02", Variant::Kind::characterVariant, 2, "Curly l"},
    };
    EXPECT_EQ(variants, expected);
}

TEST(MonospacedFonts, ReadsTheFeaturesOfAnInstalledFamily) {
    // Debian's static faces carry no stylistic sets, only features such as these.
    QStringList tags;
    for (const auto& [tag, name] : MonospacedFonts::substitutionFeatures("JetBrains Mono")) tags.append(tag);
    EXPECT_TRUE(tags.contains("calt"));
    EXPECT_TRUE(tags.contains("zero"));
    EXPECT_TRUE(MonospacedFonts::variants("JetBrains Mono").isEmpty());
    EXPECT_TRUE(MonospacedFonts::variants(std::nullopt).isEmpty());
    EXPECT_TRUE(MonospacedFonts::substitutionFeatures("No Such Family").isEmpty());
}

TEST(MonoFont, WeightBands) {
    // Each band includes its lower edge: -0.21 gives 300 but -0.2 gives 400, and 0.49 gives 700
    // but 0.5 gives 800.
    const std::pair<double, int> bands[] = {
        {-1, 200},   {-0.5, 300}, {-0.21, 300}, {-0.2, 400}, {0, 400}, {0.1, 500},
        {0.27, 600}, {0.35, 700}, {0.49, 700},  {0.5, 800},  {1, 800},
    };
    for (const auto& [weight, axis] : bands) EXPECT_EQ(MonoFont::axisValue(weight), axis) << weight;
    // Checks both steps in a row, from Qt's weight to the normalized one and on to the axis. The
    // ends are clamped, so Thin gives 200 and Black 800, while 450 falls back to 400.
    const std::pair<QFont::Weight, int> named[] = {
        {QFont::Thin, 200},   {QFont::ExtraLight, 200},  {QFont::Light, 300}, {QFont::Normal, 400},
        {QFont::Medium, 500}, {QFont::DemiBold, 600},    {QFont::Bold, 700},  {QFont::ExtraBold, 800},
        {QFont::Black, 800},  {QFont::Weight(450), 400},
    };
    for (const auto& [weight, axis] : named)
        EXPECT_EQ(MonoFont::axisValue(MonoFont::normalizedWeight(weight)), axis) << int(weight);
}

TEST(MonoFont, DrawsTheDefaultFamilyAtTheFaceOfTheWeight) {
    const QFont bold = MonoFont::font(13, QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), "JetBrains Mono");
    EXPECT_EQ(styleOf(bold), "Bold");
    EXPECT_EQ(styleOf(MonoFont::font(13, QFont::Light)), "Light");
    // The family has a Thin face, but the lowest axis value is 200, so the lightest face used is
    // ExtraLight.
    EXPECT_EQ(styleOf(MonoFont::font(13, QFont::Thin)), "ExtraLight");
    EXPECT_EQ(styleOf(MonoFont::font(13, QFont::Black)), "ExtraBold");
    // The mask picks out one flag, as the strategy may carry others.
    EXPECT_EQ(bold.styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);
    EXPECT_EQ(bold.pointSizeF(), 13);
}

TEST(MonoFont, StylesOfAFamily) {
    EXPECT_EQ(MonoFont::boldStyle("JetBrains Mono"), "Bold");
    EXPECT_EQ(MonoFont::italicStyle("JetBrains Mono", "SemiBold"), "SemiBold Italic");
    // The style is matched without regard to case, and the answer has the font's own spelling.
    EXPECT_EQ(MonoFont::italicStyle("JetBrains Mono", "semibold"), "SemiBold Italic");
    EXPECT_EQ(MonoFont::italicStyle("JetBrains Mono", "Heavy"), std::nullopt);
    EXPECT_EQ(MonoFont::italicStyle(std::nullopt, "Bold"), std::nullopt);
    EXPECT_TRUE(MonoFont::styles(std::nullopt).isEmpty());
    EXPECT_EQ(MonoFont::styles("JetBrains Mono").size(), 8);
    EXPECT_EQ(MonoFont::boldStyle(std::nullopt), std::nullopt);
    EXPECT_EQ(MonoFont::boldStyle("DejaVu Sans Mono"), "Bold");
    EXPECT_EQ(MonoFont::effectiveFamily("Iosevka"), "Iosevka");
}

TEST(MonoFont, CodeFontPicksTheChosenFaces) {
    struct Case {
        FontSettings settings;
        QFont::Weight weight;
        const char* style;
    };
    FontSettings light;
    light.style = "Light";
    FontSettings missing;
    missing.style = "Bold Italic";
    FontSettings heavyBold;
    heavyBold.boldStyle = "ExtraBold";
    FontSettings lackingBold;
    lackingBold.family = "DejaVu Sans Mono";
    lackingBold.boldStyle = "Black";
    // Normal and Medium take the chosen regular style, DemiBold and heavier the chosen bold style,
    // so Medium gives "Regular" although a Medium face exists. A choice the upright faces lack is
    // dropped: "Bold Italic" becomes Regular, and "Black" becomes Bold in DejaVu Sans Mono.
    const Case cases[] = {
        {{}, QFont::Normal, "Regular"},      {{}, QFont::Medium, "Regular"},        {{}, QFont::DemiBold, "Bold"},
        {{}, QFont::Black, "Bold"},          {light, QFont::Normal, "Light"},       {light, QFont::Bold, "Bold"},
        {missing, QFont::Normal, "Regular"}, {heavyBold, QFont::Bold, "ExtraBold"}, {lackingBold, QFont::Bold, "Bold"},
    };
    for (const Case& c : cases) {
        const QFont font = MonoFont::codeFont(c.settings, 14, c.weight);
        EXPECT_EQ(styleOf(font), c.style) << c.style << " " << int(c.weight);
        EXPECT_EQ(font.pointSizeF(), 14);
    }
    FontSettings fallback;
    fallback.family = "No Such Mono";
    fallback.fallbackFamily = "DejaVu Sans Mono";
    fallback.ligatures = true;
    const QFont font = MonoFont::codeFont(fallback, 12, QFont::Normal);
    // Qt tries the families in order, so the fallback must stand last to serve only when those
    // before it fail.
    EXPECT_EQ(font.families().last(), "DejaVu Sans Mono");
    EXPECT_EQ(font.styleStrategy() & QFont::PreferNoShaping, 0);
    EXPECT_EQ(MonoFont::codeFont({}, 12, QFont::Normal).styleStrategy() & QFont::PreferNoShaping,
              QFont::PreferNoShaping);
}
