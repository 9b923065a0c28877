// Markdown comes from any file of a project and from any agent: the preview's renderer and
// the chat's inline runs must give a text for any of it, nested however deep.

#include "Files/Editor/MarkdownRenderer.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need an application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    RenderedMarkdown::render(text, CodeTheme());
    ChatInlineMarkdown::parse(text);
    return 0;
}
