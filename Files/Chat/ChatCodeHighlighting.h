#pragma once

#include "TolvaUI/Chat/ChatCodeHighlighter.h"

// The chat code highlighter on the editor's grammars: a language no grammar knows gives
// none, any other is parsed on the syntax highlighter's queue.
namespace ChatCodeHighlighting {
const ChatCodeHighlighter& highlighter();
}
