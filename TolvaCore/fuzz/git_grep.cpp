// git grep's records are read as they come and cut to snippets; the first line of the
// input is the query, searched as an expression.

#include "TolvaCore/Search/ContentSearch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = bytes.indexOf('\n');
    const QString query = QString::fromUtf8(end < 0 ? bytes : bytes.first(end));
    const MatchHighlighter highlighter(GitGrep::Options{query, false, true, true, {}, {}});
    for (const GitGrep::Match& match : GitGrep::parse(end < 0 ? QByteArrayView() : bytes.sliced(end + 1), 100).matches)
        (void)ContentSearchMatch(match, highlighter);
    return 0;
}
