/*
 * Checks the pieces the side panel is built from, with no file tree, repository or fake clock.
 * Plain functions are called with literal values and their results compared, while the widgets are
 * built on their own and driven by paste, key presses and mouse clicks. Signals are collected into
 * lists, so a check covers both how often a signal came and what it carried. The ink test takes
 * one header through several colours, so its passes build on each other.
 */
#include "Files/SidePanel/PanelRequest.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/SidePanel/PanelTextField.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "Tolva/tests/QtPrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(InspectorFieldText, KeepsOneLineWithoutInvisibleCharacters) {
    // A carriage return and a line feed are replaced one by one, which is why the first case keeps
    // two spaces. The escape case splits its literal after \x1b because a hex escape takes in
    // every hex digit that follows, and the b would become part of it.
    const struct {
        const char* name;
        QString typed;
        QString kept;
    } cases[] = {
        {"line breaks become spaces, unmerged", QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
        {"a tab is one space", QStringLiteral("a\tb"), QStringLiteral("a b")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        {"NUL and escape go",
         QString(QChar(0)) + QStringLiteral("a\x1b"
                                            "b"),
         QStringLiteral("ab")},
        {"zero width space and byte-order mark go", QStringLiteral("a\u200Bb\uFEFFc"), QStringLiteral("abc")},
        {"the joiner of an emoji sequence stays", QStringLiteral("👩\u200D💻"), QStringLiteral("👩\u200D💻")},
        {"private use and the object replacement character go", QStringLiteral("a\uE000b\uFFFCc"),
         QStringLiteral("abc")},
        {"an astral private use scalar goes",
         QStringLiteral("a") + QString::fromUcs4(U"\U000F0000") + QStringLiteral("b"), QStringLiteral("ab")},
        {"nothing trimmed", QStringLiteral("  x  "), QStringLiteral("  x  ")},
        {"other text as it is", QStringLiteral("Grüße 你好 *.ts"), QStringLiteral("Grüße 你好 *.ts")},
    };
    for (const auto& c : cases) EXPECT_EQ(InspectorStyle::sanitizedFieldText(c.typed), c.kept) << c.name;
}

TEST(InspectorFieldText, PastedTextIsKeptAsOneLineAndEscapeEmptiesTheField) {
    InspectorTextField field(QStringLiteral("Search"));
    QStringList edits;
    QObject::connect(&field, &InspectorTextField::edited, [&edits](const QString& text) { edits.append(text); });
    field.show();
    EXPECT_FALSE(field.showsClearButton());
    // The pair of line break characters becomes two spaces and the escape is dropped, and the
    // whole paste is announced by a single edited signal.
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb\x1b"));
    field.paste();
    EXPECT_EQ(field.text(), "a  b");
    EXPECT_EQ(edits, QStringList({"a  b"}));
    EXPECT_TRUE(field.showsClearButton());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(field.showsClearButton());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(edits, QStringList({"a  b", ""})) << "an empty field stays empty, unannounced";
    field.showText(QStringLiteral("from the model"));
    EXPECT_EQ(edits.size(), 2) << "the model's text is no edit";
}

TEST(InspectorRows, RowTextsAndBackgrounds) {
    const QColor grey(Qt::gray);
    // The row text is markup, so a name has to be escaped or its angle brackets would start a tag.
    // An empty detail also leaves out the two non-breaking spaces that would set it apart.
    EXPECT_EQ(InspectorStyle::fileRowText("a<b>.ts", "", false, grey), "a&lt;b&gt;.ts") << "no trailing spaces";
    const QString struck = InspectorStyle::fileRowText("main.ts", "src/app", true, grey);
    EXPECT_TRUE(struck.startsWith("<s>main.ts</s>&nbsp;&nbsp;<span")) << struck.toStdString();
    EXPECT_TRUE(struck.endsWith(">src/app</span>")) << "the detail is never struck";

    const QColor primary(Qt::black);
    EXPECT_EQ(InspectorStyle::rowBackground(false, false, primary), std::nullopt);
    // The first flag wins over the second: with both set, the colour is the one the first gives
    // alone. With neither there is no colour at all.
    EXPECT_EQ(InspectorStyle::rowBackground(true, true, primary), InspectorStyle::rowBackground(true, false, primary));
    EXPECT_NE(InspectorStyle::rowBackground(false, true, primary), InspectorStyle::rowBackground(true, false, primary));
}

TEST(InspectorRows, SectionHeaderCountsAndToggles) {
    InspectorSectionHeader header("Staged", std::nullopt, "", true);
    EXPECT_EQ(header.countText(), std::nullopt);
    // Zero is a count and is shown, unlike nullopt, which leaves the header without one.
    header.setCount(0);
    EXPECT_EQ(header.countText(), "0");
    // The suffix is joined to the number as it stands, so it has to bring its own space.
    InspectorSectionHeader notes("Notes", 12, " notes", false);
    EXPECT_EQ(notes.countText(), "12 notes");
    QList<bool> toggles;
    QObject::connect(&notes, &InspectorSectionHeader::expandedChanged,
                     [&toggles](bool expanded) { toggles.append(expanded); });
    notes.resize(300, InspectorSectionHeader::height);
    notes.show();
    QTest::mouseClick(notes.toggleButton(), Qt::LeftButton, {}, QPoint(150, 12));
    QTest::mouseClick(notes.toggleButton(), Qt::LeftButton, {}, QPoint(150, 12));
    // The header was made folded, so the first click reports true and the second false.
    EXPECT_EQ(toggles, QList<bool>({true, false}));
}

// Made before it has a place, as the changes list makes it: its title and count take the ink
// of the panel they end up in, and follow it when the theme changes.
TEST(InspectorRows, SectionHeaderTextsFollowTheInkAroundThem) {
    QWidget panel;
    auto* header = new InspectorSectionHeader("Notes", 2, "", false);
    // If no label shows the text, the invalid colour returned here equals no valid ink, so a
    // missing label fails the check.
    const auto shown = [header](const QString& text) {
        for (const QLabel* label : header->findChildren<QLabel*>())
            if (label->text() == text) return label->palette().color(QPalette::WindowText);
        return QColor();
    };
    for (const QColor& ink : {QColor(Qt::white), QColor(Qt::black), QColor(0xd4, 0xbe, 0x98)}) {
        // On the first pass the ink is set before the header joins the panel, so it must pick the
        // ink up on joining; on later passes it is already inside and must follow the change. The
        // third ink has lightness (212 + 152) / 2 = 182, so it passes the same flag as white.
        ViewEnvironment::setInk(panel, ink, InkSurface::pane, ink.lightness() > 128);
        if (!header->parentWidget()) header->setParent(&panel);
        EXPECT_EQ(shown("Notes"), ViewEnvironment::ink(panel, InkLevel::secondary)) << ink.name().toStdString();
        EXPECT_EQ(shown("2"), ViewEnvironment::ink(panel, InkLevel::tertiary)) << ink.name().toStdString();
    }
}

TEST(InspectorTabs, RawValuesAreExactlyTheThreeNames) {
    for (const InspectorTab tab : InspectorTabs::all)
        EXPECT_EQ(InspectorTabs::fromRawValue(InspectorTabs::rawValue(tab)), tab);
    // Names match exactly: a capital letter, an empty string and a trailing space each miss.
    for (const char* other : {"Files", "", "changes ", "log"})
        EXPECT_EQ(InspectorTabs::fromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(InspectorTabs::help(InspectorTab::search), "Search (⇧⌘F)");
}

}  // namespace
