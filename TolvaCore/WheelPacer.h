#pragma once

#include <optional>
#include <vector>

// Turns scroll-wheel motion, many small fractional deltas, into whole steps to send on.
// The owner adds deltas and asks for steps with the time of each call; nothing is scheduled.
struct WheelPacer {
    enum class Behavior { claude, steady };

    explicit WheelPacer(Behavior behavior) : behavior(behavior) {}

    Behavior behavior;
    double owed = 0;                 // units not yet paid off by steps; the sign is the direction
    std::optional<double> lastSend;  // seconds, of the last call that sent a step
    int direction = 0;               // of the last paid step; 0 before any
    double multiplier = 1.0;         // units one step pays in a fast run (claude)
    bool flipPending = false;        // a reversal not yet confirmed (claude)

    void add(double delta) { owed += delta; }
    void reset() { owed = 0; }
    bool isSettled() const;
    // The steps to send now, all in one direction: true for a positive step.
    std::vector<bool> steps(double now);

private:
    std::vector<bool> steadySteps(int sign, double now);
    std::vector<bool> claudeSteps(int sign, double now);
    std::vector<bool> pay(int sign, double units, double now);
};
