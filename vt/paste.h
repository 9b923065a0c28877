#pragma once

#include <string>
#include <string_view>

namespace vt {

// The bytes a paste of `text` sends to the program. Bracketed, the text is wrapped
// in ESC [200~ ... ESC [201~; otherwise line ends become carriage returns, as typed.
// Control characters other than tab and line ends are left out either way, so a
// pasted text cannot end the bracket early or send escape sequences of its own.
// The result is never longer than the text plus 12 bytes.
std::string encode_paste(std::string_view text, bool bracketed);

}  // namespace vt
