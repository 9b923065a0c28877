/*
 * Shows a suggestion list in a themed window and checks its height, selection marks, row contents,
 * clicks, scrolling, background and reuse of rows. Small helpers build the completions, and Shown
 * holds the window, the list and the completions chosen by clicking. The selection is an index
 * into the current suggestions, and one outside them marks no row and scrolls nothing.
 */
#include "TolvaUI/tests/ComposerShots.h"

#include "TolvaUI/Composer/ChatSuggestionList.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The kind is fixed to file whatever the path; a trailing slash is what makes the row show a
// folder.
ChatCompletion file(const QString& path) { return {ChatCompletion::Kind::file, path, std::nullopt, false}; }

ChatCompletion command(const QString& name, std::optional<QString> detail = std::nullopt) {
    return {ChatCompletion::Kind::command, name, std::move(detail), false};
}

std::vector<ChatCompletion> files(int count) {
    std::vector<ChatCompletion> made;
    for (int i = 0; i < count; ++i) made.push_back(file(QString("src/file%1.cpp").arg(i)));
    return made;
}

// A list shown in a window with room for more than it needs.
struct Shown {
    // Parent of the list, which is deleted together with it.
    QWidget window;
    ChatSuggestionList* list;
    std::vector<ChatCompletion> chosen;

    // When no theme is applied the ink is not set either, and the window keeps its ordinary
    // palette.
    Shown(std::vector<ChatCompletion> suggestions, int selected, const QString& theme = "Default Dark") {
        if (const auto applied = applyBuiltInTheme(window, theme))
            ViewEnvironment::setInk(window, applied->foreground, InkSurface::pane, applied->isDark);
        list = new ChatSuggestionList(
            std::move(suggestions), selected,
            [this](const ChatCompletion& completion) { chosen.push_back(completion); }, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        // The stretch takes the spare height, so the list keeps the height it asks for and is not
        // pulled to fill the window.
        layout->addStretch();
        layout->addWidget(list);
        window.resize(420, 400);
        window.show();
        QCoreApplication::processEvents();
    }
    QScrollBar& bar() const { return *list->scrollArea().verticalScrollBar(); }
    // The row's place in the scroll area's viewport.
    QRect visible(int index) const {
        // Mapped into the viewport, so the result changes with scrolling: a top of 0 is the upper
        // edge of what can be seen.
        QWidget* row = list->rows()[std::size_t(index)];
        return QRect(row->mapTo(list->scrollArea().viewport(), QPoint(0, 0)), row->size());
    }
};

// The heights follow 8 + 26 for each row: one row gives 34, three give 86 and eight give 216.
// Twelve rows stay at 216 and the rest is reached by scrolling.
TEST(ChatSuggestionList, HeightsFollowTheCountUpToEightRows) {
    const struct {
        int count;
        int height;
        bool scrolls;
    } cases[] = {{1, 34, false}, {3, 86, false}, {8, 216, false}, {12, 216, true}};
    for (const auto& c : cases) {
        Shown shown(files(c.count), 0);
        EXPECT_EQ(shown.list->height(), c.height) << c.count;
        EXPECT_EQ(shown.bar().maximum() > 0, c.scrolls) << c.count;
    }
}

// With three rows, 3 and -1 are both out of range and must leave every row unmarked.
TEST(ChatSuggestionList, SelectionMarksOneRowOrNone) {
    const struct {
        int selected;
        int marked;  // -1: none
    } cases[] = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}};
    for (const auto& c : cases) {
        Shown shown(files(3), c.selected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown.list->rows()[std::size_t(i)]->isSelected(), i == c.marked) << c.selected;
    }
}

TEST(ChatSuggestionList, RowsShowTheirKind) {
    Shown shown({file("src/"), file("src/main.cpp"), command("/compact", "Clear history but keep a summary"),
                 command("/clear"),
                 file("a/very/long/path/that/goes/on/and/on/through/folders/until/the/end/ChatInputField.cpp")},
                0);
    const auto& rows = shown.list->rows();
    EXPECT_EQ(rows[0]->symbol(), "folder");
    EXPECT_EQ(rows[1]->symbol(), "doc");
    EXPECT_EQ(rows[2]->symbol(), "");
    const QString path = rows[4]->shownPath();
    // A long path is cut at the front, so the file name at its end stays readable.
    EXPECT_TRUE(path.startsWith(QChar(0x2026))) << path.toStdString();
    EXPECT_TRUE(path.endsWith("ChatInputField.cpp")) << path.toStdString();
    shown.list->setSelected(2);
    shown.window.resize(420, 300);
    QCoreApplication::processEvents();
    snapWidget(shown.window, "composer suggestion list");
}

TEST(ChatSuggestionList, AClickAnywhereInARowChoosesIt) {
    Shown shown({command("/compact"), command("/clear", "Start over")}, 0);
    ChatSuggestionRow* row = shown.list->rows()[1];
    // Six pixels from the right edge, away from the start of the row's text, so the whole width
    // has to react.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 6, row->height() / 2));
    ASSERT_EQ(shown.chosen.size(), 1u);
    EXPECT_EQ(shown.chosen[0].text, "/clear");
}

TEST(ChatSuggestionList, ANewSelectionScrollsJustIntoView) {
    Shown shown(files(12), 0);
    const int viewport = shown.list->scrollArea().viewport()->height();
    EXPECT_EQ(shown.bar().value(), 0);
    shown.list->setSelected(10);
    // QRect::bottom is the last pixel inside the rectangle, so a row flush with the lower edge
    // ends at the viewport height minus one.
    EXPECT_EQ(shown.visible(10).bottom(), viewport - 1) << "just into view at the bottom";
    const int scrolled = shown.bar().value();
    // Row 10 is now the last in view, and row 6 is only four above it, within the eight that fit.
    shown.list->setSelected(6);  // already visible: nothing moves
    EXPECT_EQ(shown.bar().value(), scrolled);
    shown.list->setSelected(1);  // above the view: scrolled up just to its top
    EXPECT_EQ(shown.visible(1).top(), 0);
    const int up = shown.bar().value();
    EXPECT_LT(up, scrolled);
    // Twelve files have indexes 0 to 11, so 12 names no row.
    shown.list->setSelected(12);  // past the end: nothing scrolls
    EXPECT_EQ(shown.bar().value(), up);
}

TEST(ChatSuggestionList, TakesTheThemeBackgroundOrTheWindowColour) {
    Shown themed(files(2), 0);
    const auto theme = ViewEnvironment::windowTheme(*themed.list);
    ASSERT_TRUE(theme);
    // Three pixels above the bottom edge and centred, to sample the background below the rows. The
    // same point serves for both lists because both have two rows.
    const QPoint inside(themed.list->width() / 2, themed.list->height() - 3);
    EXPECT_EQ(themed.list->grab().toImage().pixelColor(inside), theme->background);
    Shown plain(files(2), 0, "");
    EXPECT_EQ(plain.list->grab().toImage().pixelColor(inside), plain.list->palette().color(QPalette::Window));
}

// Rows are matched by completion, not by position: "/clear" moves from index 1 to 0 and must keep
// its widget, which the pointer comparison proves.
TEST(ChatSuggestionList, KeepsTheRowsOfCompletionsThatStay) {
    Shown shown({command("/compact"), command("/clear"), command("/config")}, 0);
    ChatSuggestionRow* clear = shown.list->rows()[1];
    shown.list->setSuggestions({command("/clear"), command("/cost")});
    ASSERT_EQ(shown.list->rows().size(), 2u);
    EXPECT_EQ(shown.list->rows()[0], clear);
    // The selected index stays 0, so the mark passes to the row that now stands there.
    EXPECT_TRUE(shown.list->rows()[0]->isSelected());
    // Two rows: 8 + 2 * 26 = 60.
    EXPECT_EQ(shown.list->height(), 60);
}

}  // namespace
