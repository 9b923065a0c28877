// A diff git printed is read as it comes, and its changed line pairs are compared.

#include "TolvaCore/Git/UnifiedDiff.h"
#include "TolvaCore/Git/WordDiff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const FileDiff& file : UnifiedDiff::parse(text)) {
        (void)file.counts();
        for (qsizetype i = 1; i < file.lines.size(); ++i)
            if (file.lines[i - 1].kind == DiffLine::Kind::removed && file.lines[i].kind == DiffLine::Kind::added)
                (void)WordDiff::changes(file.lines[i - 1].text, file.lines[i].text);
    }
    return 0;
}
