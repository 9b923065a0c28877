#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

enum class SequenceKind { Control, Escape, Csi, Osc, Dcs, IgnoredString };

// One complete control sequence as it appeared in the stream (ESC included; for
// strings the terminator is not part of `body`).
struct Sequence {
    SequenceKind kind;
    std::string_view bytes;  // the whole sequence, terminator included
    std::string_view body;   // OSC/DCS: the payload between introducer and terminator
};

// The parts of a CSI sequence: ESC [ leader? params intermediate? final.
struct CsiParts {
    char leader = 0;        // '?', '>', '<' or '=', 0 for none
    char intermediate = 0;  // the last intermediate byte, 0 for none
    char final = 0;
    std::array<int, 16> params{};  // -1 where a parameter was left out
    int count = 0;

    int param(int i, int fallback) const { return i < count && params[i] >= 0 ? params[i] : fallback; }
};

CsiParts parse_csi(std::string_view bytes);

// Splits the byte stream into text and control sequences in front of libvterm.
// It keeps back a sequence (or a UTF-8 character) that is unfinished at the end of
// a write, so every sequence reaches the sink whole, however the stream was cut.
class Scanner {
public:
    enum class Disposition {
        Pass,           // only libvterm needs it
        Handle,         // ours alone; libvterm never sees it
        HandleAndPass,  // ours first, then libvterm's
    };

    class Sink {
    public:
        // Bytes for libvterm: text, C0 controls and the sequences it interprets.
        virtual void text(std::string_view bytes) = 0;
        // Decides, without side effects, what becomes of a complete sequence.
        virtual Disposition classify(const Sequence& sequence) = 0;
        // A sequence classified Handle or HandleAndPass, after all text before it.
        virtual void handle(const Sequence& sequence) = 0;
        // Whether the sink takes no more for now: feed() then returns after the CSI it
        // handled last.
        virtual bool full() const = 0;

    protected:
        ~Sink() = default;
    };

    // The bytes of `data` taken: all of them, unless the sink became full.
    std::size_t feed(std::string_view data, Sink& sink);

    // The unfinished sequence (or partial UTF-8 character) kept back from the last write.
    std::string_view retained() const { return pending_; }
    // What a fresh scanner needs to take the rest of the stream as this one does: of an
    // unfinished string only its introducer (and the ESC that may begin its terminator),
    // since the string is of no use without its beginning; else the bytes kept back.
    std::string resumption() const;

    // Retained bytes beyond this drop the unfinished sequence; its remaining bytes are
    // then swallowed up to its end.
    void set_limit(std::size_t bytes) { limit_ = bytes; }

private:
    enum class State { Ground, Utf8, Escape, EscapeIntermediate, Csi, String, StringEscape };

    // Where the current sequence began: in this write, or (carried) in an earlier one.
    struct Cursor {
        std::string_view data;
        std::size_t span = 0;   // first byte not yet given to the sink
        std::size_t start = 0;  // start of the current sequence, when not carried
        bool carried = false;
    };

    void complete(Sink& sink, Cursor& at, SequenceKind kind, std::size_t end, std::size_t terminator);
    void drop_sequence(Sink& sink, Cursor& at, std::size_t resume);
    void retain(std::string_view bytes);
    // Empties the kept bytes, giving a long sequence's buffer back.
    void forget();
    void start_sequence(Cursor& at, std::size_t index, State state);

    State state_ = State::Ground;
    SequenceKind string_kind_ = SequenceKind::Osc;
    char string_introducer_ = ']';
    std::size_t utf8_needed_ = 0;
    std::string pending_;
    bool discarding_ = false;
    std::size_t limit_ = 64 * 1024 * 1024;
};

}  // namespace vt
