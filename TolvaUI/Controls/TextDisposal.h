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

// What is left once the text is gone: buffers sized for all of it, which take tens of milliseconds
// to give back after a million lines. A document of code alone, with no pictures and no layout
// that times itself, holds nothing of the window's then: it may be freed on the pool.
enum class Remains { freedHere, freedOnPool };

void dispose(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work = sliceWork,
             Remains remains = Remains::freedHere);

}  // namespace TextDisposal
