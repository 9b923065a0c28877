#pragma once

#include <QTextDocument>

#include <chrono>
#include <memory>

// A long document takes long to take apart: freeing millions of lines holds the window for
// hundreds of milliseconds in one turn. Once no view shows it, its text is taken away from the
// end a few milliseconds a turn (a piece ending in a table or a box takes the whole of it), and
// then the document is freed.
namespace TextDisposal {

inline constexpr std::chrono::milliseconds sliceWork{4};

void dispose(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work = sliceWork);

}  // namespace TextDisposal
