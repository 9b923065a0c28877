#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaUI/Markdown/TreeArena.h"

#include "TestSupport/PeakMemory.h"
#include "TestSupport/ShapeCorpus.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int preview = CMARK_OPT_SMART;

MarkdownTree::Document parsed(const QByteArray& text) {
    return MarkdownTree::parse(text, preview, {"table", "strikethrough", "tasklist"});
}

// Every node in order, its kind and its text.
QByteArray outline(const MarkdownTree::Document& tree) {
    QByteArray lines;
    MarkdownTree::walk(
        tree.get(),
        [&](cmark_node* node) {
            lines += cmark_node_get_type_string(node);
            if (const char* literal = cmark_node_get_literal(node)) lines += ' ' + QByteArray(literal);
            lines += '\n';
            return MarkdownTree::Step::into;
        },
        [&](cmark_node*) { lines += "end\n"; });
    return lines;
}

std::vector<std::unique_ptr<TreeArena>> everyFreeArena() {
    std::vector<std::unique_ptr<TreeArena>> taken;
    while (auto arena = TreeArena::take()) taken.push_back(std::move(arena));
    return taken;
}

// Each Markdown shape long enough for an arena: its tree there is the one the heap makes, whose
// parse is the one taken when every arena is in use.
TEST(TreeArena, ALongTextsTreeIsTheTreeTheHeapMakes) {
    int parsedShapes = 0;
    for (const ShapeCorpus::Shape& shape : ShapeCorpus::documents()) {
        if (shape.extension != u"md") continue;
        SCOPED_TRACE(shape.name.toStdString());
        const QByteArray text = shape.make(256 * ShapeCorpus::KiB);
        // Shown as its source, never parsed.
        if (!MarkdownTree::isBounded(text, preview, {"table", "strikethrough", "tasklist"})) continue;
        ++parsedShapes;
        const MarkdownTree::Document inArena = parsed(text);
        ASSERT_TRUE(inArena);
        EXPECT_EQ(everyFreeArena().size(), std::size_t(TreeArena::count - 1)) << "the tree took no arena";
        const auto taken = everyFreeArena();
        const MarkdownTree::Document onTheHeap = parsed(text);
        ASSERT_TRUE(onTheHeap);
        EXPECT_EQ(outline(inArena), outline(onTheHeap));
    }
    EXPECT_GE(parsedShapes, 8);
}

// A tree made on a thread that goes on holding what it made after it (as a rendering does)
// leaves that thread's heap as it found it once the tree goes.
TEST(TreeArena, ALongTextsTreeGoesBackWholeBesideWhatItsThreadStillHolds) {
    const auto changelog = std::find_if(ShapeCorpus::documents().begin(), ShapeCorpus::documents().end(),
                                        [](const ShapeCorpus::Shape& shape) { return shape.name == u"changelog"; });
    ASSERT_NE(changelog, ShapeCorpus::documents().end());
    const QByteArray text = changelog->make(4 * ShapeCorpus::MiB);
    double grown = 0;
    std::thread([&] {
        const double before = PeakMemory::residentMegabytes();
        auto tree = std::make_unique<MarkdownTree::Document>(parsed(text));
        ASSERT_TRUE(*tree);
        void* volatile madeAfter = std::malloc(64);
        tree.reset();
        grown = PeakMemory::residentMegabytes() - before;
        std::free(madeAfter);
    }).join();
    EXPECT_LT(grown, 20);
}

}  // namespace
