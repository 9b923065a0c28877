#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vt {

struct ModeInfo {
    std::uint16_t number;
    bool ansi;
    bool initial;
};

// The DEC private and ANSI modes the terminal keeps, as programs set them.
class Modes {
public:
    Modes() { reset(); }

    static std::span<const ModeInfo> known();

    std::optional<bool> get(std::uint16_t number, bool ansi) const;
    void set(std::uint16_t number, bool ansi, bool value);  // unknown modes are ignored
    void reset();                                           // RIS
    void soft_reset();                                      // DECSTR

private:
    static std::optional<std::size_t> index(std::uint16_t number, bool ansi);

    std::uint64_t bits_ = 0;
};

}  // namespace vt
