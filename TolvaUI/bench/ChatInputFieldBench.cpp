#include "TolvaUI/Composer/ChatInputField.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

QString lines(int count) {
    QStringList made;
    for (int i = 1; i <= count; ++i)
        made << QStringLiteral("line %1 of a prompt for the agent, long enough to be real").arg(i);
    return made.join(u'\n');
}

// One typed character in an editor holding eight lines, until it has laid out, been
// measured and painted again.
void keystrokesToPaint(benchmark::State& state, QPlainTextEdit* editor) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch();
    layout->addWidget(editor);
    window.resize(640, 400);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Typing and deleting keep the text, and the work per stroke, the same.
        for (const auto key : {Qt::Key_A, Qt::Key_Backspace}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
            QCoreApplication::sendEvent(editor, &press);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            editor->viewport()->repaint();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// Eight lines, and a pasted log of 20,000 lines: the field measures only what it shows.
void keystrokeToPaintInTheField(benchmark::State& state) {
    InterfaceStyle style;
    auto* field = new ChatInputField({[] {}, [] {}, {}, [](ChatInputKey) { return false; }}, 0, 1, style);
    field->setText(lines(int(state.range(0))));
    keystrokesToPaint(state, field);
}
BENCHMARK(keystrokeToPaintInTheField)->Arg(8)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Qt's own plain editor with the same text and font, for comparison.
void keystrokeToPaintInAPlainEditor(benchmark::State& state) {
    auto* editor = new QPlainTextEdit(lines(8));
    InterfaceStyle style;
    editor->setFont(ChatInputField({}, 0, 1, style).font());
    keystrokesToPaint(state, editor);
}
BENCHMARK(keystrokeToPaintInAPlainEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
