// Markdown comes from any file of a project and from any agent: the preview's renderer and
// the chat's inline runs must give a text for any of it, nested however deep.

#include "Files/Editor/MarkdownRenderer.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

// Fontconfig keeps its caches for the life of the process, never freed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need an application; no window is ever shown. It is never destroyed: at exit it
    // would go after the fonts and caches it made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* const application = new QGuiApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    RenderedMarkdown::render(text, CodeTheme());
    ChatInlineMarkdown::parse(text);
    return 0;
}
