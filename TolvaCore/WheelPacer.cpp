/*
 * Pays a signed balance of scroll units off in whole steps, as often as the caller asks. Steady
 * mode sends what is owed up to a cap, while claude mode sends at most one step a call and decides
 * from the time since the last one how many units it pays.
 */
#include "TolvaCore/WheelPacer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double roundingThreshold = 0.5;
constexpr int steadyCap = 4;
constexpr double fastRun = 0.025, pause = 0.055, flipWindow = 0.25;
constexpr double multiplierStep = 0.3, multiplierCap = 6;

}  // namespace

bool WheelPacer::isSettled() const { return std::abs(owed) < roundingThreshold; }

std::vector<bool> WheelPacer::steps(double now) {
    if (isSettled()) return {};
    const int sign = owed > 0 ? 1 : -1;
    return behavior == Behavior::steady ? steadySteps(sign, now) : claudeSteps(sign, now);
}

std::vector<bool> WheelPacer::steadySteps(int sign, double now) {
    // Rounds to nearest: 2.6 owed sends 3 and leaves -0.4, which counts as settled; 7 sends 4 and
    // leaves 3.
    const int count = std::min(static_cast<int>(std::abs(owed) + 0.5), steadyCap);
    owed -= sign * count;
    lastSend = now;
    return std::vector<bool>(static_cast<std::size_t>(count), sign > 0);
}

// One step that pays `units` of the balance.
std::vector<bool> WheelPacer::pay(int sign, double units, double now) {
    owed -= sign * units;
    direction = sign;
    lastSend = now;
    return {sign > 0};
}

std::vector<bool> WheelPacer::claudeSteps(int sign, double now) {
    const std::optional<double> elapsed = lastSend ? std::optional(now - *lastSend) : std::nullopt;
    if (flipPending) {
        // The balance swung back to the old direction soon after the reversal, so it is held.
        if (elapsed && sign == direction && *elapsed <= flipWindow) return {};
        flipPending = false;
        multiplier = 1;
        return pay(sign, 1, now);
    }
    if (direction != 0 && sign != direction) {
        // A reversal sends one step at once but pays nothing until it is confirmed.
        flipPending = true;
        lastSend = now;
        return {sign > 0};
    }
    if (!elapsed || *elapsed > pause) {
        multiplier = 1;
        return pay(sign, 1, now);
    }
    if (*elapsed >= fastRun) return {};
    // From 1, quick steps grow to 1.3, 1.6, 1.9 and 2.2, so the fourth pays two units.
    const double grown = std::min(multiplier + multiplierStep, multiplierCap);
    const double units = std::trunc(grown);
    if (std::abs(owed) + 0.5 < units) return {};
    multiplier = grown;
    return pay(sign, units, now);
}
