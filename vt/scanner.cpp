/*
 * Cuts a byte stream into plain text and whole control sequences and hands both to a sink, in
 * stream order. feed() runs a state machine over one write, while a Cursor tracks the first byte
 * not yet handed over and where the current sequence began. complete() lets the sink classify a
 * finished sequence, and drop_sequence() abandons a cancelled one. Whatever is unfinished when a
 * write ends goes into pending_, and state_ says how the next write continues it, so writes must
 * be fed in order. parse_csi() stands apart and keeps no state.
 */
#include "vt/scanner.h"

#include <array>

namespace vt {
namespace {

constexpr char ESC = 0x1b;
constexpr char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1a;

// Bytes that end a run of plain text: ESC, the shifts SO and SI, and 0xC2, which
// leads the UTF-8 form of the C1 controls.
constexpr std::array<bool, 256> text_stops = [] {
    std::array<bool, 256> stops{};
    // CR, LF and the other C0 controls are not stops, so they travel inside the text run.
    stops[0x1b] = stops[0x0e] = stops[0x0f] = stops[0xc2] = true;
    return stops;
}();

bool is_c1(std::string_view character) {
    return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xc2 &&
           static_cast<unsigned char>(character[1]) <= 0x9f;
}

// Length of the UTF-8 character a lead byte starts, 0 for anything else.
std::size_t utf8_length(unsigned char lead) {
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would lie beyond U+10FFFF,
    // so none of them counts as a lead byte.
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// Start of an unfinished UTF-8 character at the end of `bytes`, or bytes.size().
std::size_t unfinished_utf8(std::string_view bytes) {
    // Looks back three bytes at most, since a longest character lacking its end has three. For "a"
    // E2 82 the lead is found at back = 2 and needs 3 bytes, so the result is 1; with AC added,
    // back = 3 is no longer less than the length and nothing is held back.
    std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        auto byte = static_cast<unsigned char>(bytes[n - back]);
        if ((byte & 0xc0) == 0x80) continue;
        std::size_t length = utf8_length(byte);
        return length > back ? n - back : n;
    }
    return n;
}

}  // namespace

CsiParts parse_csi(std::string_view bytes) {
    CsiParts parts;
    // The shortest form is ESC, '[' and the final byte; anything shorter yields empty parts with
    // final 0.
    if (bytes.size() < 3) return parts;
    parts.final = bytes.back();
    std::string_view middle = bytes.substr(2, bytes.size() - 3);
    std::size_t i = 0;
    if (!middle.empty() && middle[0] >= 0x3c && middle[0] <= 0x3f) parts.leader = middle[i++];
    // -1 means no digit seen yet, which keeps an omitted parameter apart from an explicit 0.
    // "ESC[;5H" gives {-1, 5}, and "ESC[H" gives count 0 because `any` stays false.
    int value = -1;
    bool any = false;
    for (; i < middle.size(); ++i) {
        char c = middle[i];
        if (c >= '0' && c <= '9') {
            // Once past 99999 further digits are ignored, so the value cannot exceed 999999 or
            // overflow: "1234567" reads as 123456.
            value = value < 0 ? c - '0' : (value > 99999 ? value : value * 10 + (c - '0'));
            any = true;
        } else if (c == ';' || c == ':') {
            // A colon separates just as a semicolon does, so "4:3" becomes two parameters. Those
            // beyond the array's 16 places are dropped.
            if (parts.count < static_cast<int>(parts.params.size())) parts.params[parts.count++] = value;
            value = -1;
            any = true;
        } else if (c >= 0x20 && c <= 0x2f) {
            parts.intermediate = c;
        }
    }
    // The last parameter has no separator after it and is stored here; "5;" therefore gives {5,
    // -1}.
    if (any && parts.count < static_cast<int>(parts.params.size())) parts.params[parts.count++] = value;
    return parts;
}

void Scanner::retain(std::string_view bytes) {
    if (discarding_) return;
    // Going over the limit frees the buffer but leaves state_ alone, so feed() still recognises
    // where the sequence ends.
    if (pending_.size() + bytes.size() > limit_) {
        std::string().swap(pending_);
        discarding_ = true;
        return;
    }
    pending_.append(bytes);
}

void Scanner::forget() {
    // Short sequences are the rule: their buffer stays for the next one.
    constexpr std::size_t kept_capacity = 4096;
    // clear() would keep the capacity, so only the swap gives a large buffer back.
    if (pending_.capacity() > kept_capacity)
        std::string().swap(pending_);
    else
        pending_.clear();
}

std::string Scanner::resumption() const {
    // Works for a discarded string too: pending_ is empty then, but the introducer was remembered
    // separately.
    if (state_ != State::String && state_ != State::StringEscape) return pending_;
    std::string introducer{ESC, string_introducer_};
    if (state_ == State::StringEscape) introducer += ESC;
    return introducer;
}

// Forgets the current sequence; the stream goes on as text at `resume`.
void Scanner::drop_sequence(Sink& sink, Cursor& at, std::size_t resume) {
    if (at.carried) {
        forget();
        discarding_ = false;
    } else {
        // Only the text before the sequence is handed over; the abandoned bytes themselves are
        // skipped.
        sink.text(at.data.substr(at.span, at.start - at.span));
    }
    at.carried = false;
    // For CAN and SUB, `resume` is the control byte itself, which thus reaches the sink as text.
    at.span = resume;
    state_ = State::Ground;
}

void Scanner::start_sequence(Cursor& at, std::size_t index, State state) {
    at.start = index;
    at.carried = false;
    state_ = state;
}

// The current sequence ends before `end` of this write; its last `terminator`
// bytes are the terminator.
void Scanner::complete(Sink& sink, Cursor& at, SequenceKind kind, std::size_t end, std::size_t terminator) {
    // Set before the sink is called; a caller that starts another sequence sets its state after
    // this returns.
    state_ = State::Ground;
    std::size_t begin = at.carried ? 0 : at.start;
    // An oversized sequence ends here unclassified, and text resumes right behind it.
    if (discarding_) {
        if (!at.carried) sink.text(at.data.substr(at.span, begin - at.span));
        at.span = end;
        discarding_ = false;
        at.carried = false;
        return;
    }
    std::string_view whole;
    if (at.carried) {
        pending_.append(at.data.substr(0, end));
        whole = pending_;
    } else {
        whole = at.data.substr(begin, end - begin);
    }
    // `whole` may point into pending_, so these views hold only until forget() below. For an OSC
    // "0;t" ended by BEL, 6 bytes in all, the body is the 3 bytes after the introducer.
    Sequence sequence{kind, whole, {}};
    if (kind == SequenceKind::Osc || kind == SequenceKind::Dcs || kind == SequenceKind::IgnoredString)
        sequence.body = whole.substr(2, whole.size() - 2 - terminator);
    Disposition disposition = sink.classify(sequence);
    if (disposition == Disposition::Pass) {
        // Without a carried part `span` stays put, so the sequence goes out in one piece with the
        // text around it.
        if (at.carried) {
            sink.text(whole);
            at.span = end;
        }
    } else {
        // Earlier text must be delivered before handle() acts. The view is empty when sequences
        // adjoin.
        if (!at.carried) sink.text(at.data.substr(at.span, begin - at.span));
        sink.handle(sequence);
        if (disposition == Disposition::HandleAndPass) {
            if (at.carried)
                sink.text(whole);
            else
                at.span = begin;
        }
        // A HandleAndPass sequence lying wholly in this write keeps `span` at its start and goes
        // out with the text that follows.
        if (disposition == Disposition::Handle || at.carried) at.span = end;
    }
    at.carried = false;
    forget();
}

std::size_t Scanner::feed(std::string_view data, Sink& sink) {
    // Both tests are needed, as discarding leaves pending_ empty although a sequence is still
    // open.
    Cursor at{data, 0, 0, !pending_.empty() || discarding_};
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        const auto byte = static_cast<unsigned char>(data[i]);
        switch (state_) {
        case State::Ground:
            while (i < n && !text_stops[static_cast<unsigned char>(data[i])]) ++i;
            if (i == n) break;
            if (data[i] == ESC) {
                start_sequence(at, i, State::Escape);
            } else if (static_cast<unsigned char>(data[i]) == 0xc2) {
                // A C1 control in UTF-8 is a control of its own; any other 0xC2 is text.
                if (i + 1 < n && is_c1(data.substr(i, 2))) {
                    start_sequence(at, i, State::Ground);
                    complete(sink, at, SequenceKind::Control, i + 2, 0);
                    ++i;
                }
            } else {
                start_sequence(at, i, State::Ground);
                complete(sink, at, SequenceKind::Control, i + 1, 0);
            }
            ++i;
            break;
        case State::Utf8: {
            // Only reached for a character kept back from the previous write. A byte
            // that is no continuation ends it early: libvterm shows it broken.
            bool continues = (byte & 0xc0) == 0x80 && utf8_needed_ > 0;
            if (continues) {
                ++i;
                --utf8_needed_;
            }
            // When the byte is no continuation, `i` has not moved, and Ground reads that byte
            // again.
            if (!continues || utf8_needed_ == 0) {
                pending_.append(data.substr(0, i));
                if (is_c1(pending_)) {
                    Sequence control{SequenceKind::Control, pending_, {}};
                    if (sink.classify(control) == Disposition::Pass) sink.text(pending_);
                } else {
                    sink.text(pending_);
                }
                pending_.clear();
                at.carried = false;
                at.span = i;
                state_ = State::Ground;
            }
            break;
        }
        case State::Escape:
        case State::EscapeIntermediate:
        case State::Csi:
            ++i;
            if (byte == ESC) {
                // A fresh ESC abandons the sequence before it.
                drop_sequence(sink, at, i - 1);
                start_sequence(at, i - 1, State::Escape);
            } else if (byte == CAN || byte == SUB) {
                drop_sequence(sink, at, i - 1);
            } else if (state_ == State::Csi) {
                if (byte >= 0x40 && byte <= 0x7e) {
                    complete(sink, at, SequenceKind::Csi, i, 0);
                    if (sink.full()) {
                        // The bytes up to `i` count as taken, so a passed sequence still waiting
                        // in the span must go out now. The caller feeds the rest later.
                        sink.text(data.substr(at.span, i - at.span));
                        return i;
                    }
                }
            } else if (byte >= 0x20 && byte <= 0x2f) {
                // After an intermediate, '[' or ']' no longer opens anything and is an ordinary
                // final byte.
                state_ = State::EscapeIntermediate;
            } else if (state_ == State::Escape && byte == '[') {
                state_ = State::Csi;
            } else if (state_ == State::Escape &&
                       (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_')) {
                string_kind_ = byte == ']'   ? SequenceKind::Osc
                               : byte == 'P' ? SequenceKind::Dcs
                                             : SequenceKind::IgnoredString;
                string_introducer_ = static_cast<char>(byte);
                state_ = State::String;
            } else if (byte >= 0x30 && byte <= 0x7e) {
                complete(sink, at, SequenceKind::Escape, i, 0);
            }
            break;
        case State::String:
            // Strings are long (clipboard, images): skip to the next byte that matters.
            while (i < n && data[i] != ESC && data[i] != BEL && static_cast<unsigned char>(data[i]) != CAN &&
                   static_cast<unsigned char>(data[i]) != SUB)
                ++i;
            if (i == n) break;
            ++i;
            if (data[i - 1] == ESC) {
                // This may be the first half of the terminator ESC \, which can be split between
                // two writes.
                state_ = State::StringEscape;
            } else if (data[i - 1] == BEL && string_kind_ == SequenceKind::Osc) {
                // BEL ends an OSC only; within the other strings it is skipped as content.
                complete(sink, at, string_kind_, i, 1);
            } else if (data[i - 1] != BEL) {
                drop_sequence(sink, at, i - 1);
            }
            break;
        case State::StringEscape:
            if (byte == '\\') {
                ++i;
                complete(sink, at, string_kind_, i, 2);
                break;
            }
            // ESC followed by anything else ends the string and starts a new sequence.
            if (i == 0) {
                // The ESC is the last byte kept from the previous write.
                if (!discarding_) pending_.pop_back();
                // The kept ESC belongs to the next sequence, so it is taken off first, then put
                // back as the new carried start. `i` stays, and the Escape state reads the current
                // byte.
                complete(sink, at, string_kind_, 0, 0);
                pending_.assign(1, ESC);
                at.carried = true;
                state_ = State::Escape;
            } else {
                complete(sink, at, string_kind_, i - 1, 0);
                start_sequence(at, i - 1, State::Escape);
            }
            break;
        }
    }

    switch (state_) {
    case State::Ground: {
        std::string_view rest = data.substr(at.span);
        std::size_t cut = unfinished_utf8(rest);
        sink.text(rest.substr(0, cut));
        if (cut < rest.size()) {
            retain(rest.substr(cut));
            if (discarding_) {
                // A limit below one character: hand it over broken rather than lose it.
                discarding_ = false;
                sink.text(rest.substr(cut));
            } else {
                // With E2 82 kept back, 3 - 2 leaves one byte to wait for.
                utf8_needed_ = utf8_length(static_cast<unsigned char>(rest[cut])) - (rest.size() - cut);
                state_ = State::Utf8;
            }
        }
        break;
    }
    case State::Utf8: pending_.append(data); break;
    default:
        if (at.carried) {
            // A carried sequence still open has used up the whole write, so there is no text to
            // hand over first.
            retain(data);
        } else {
            sink.text(data.substr(at.span, at.start - at.span));
            retain(data.substr(at.start));
        }
        break;
    }
    return n;
}

}  // namespace vt
