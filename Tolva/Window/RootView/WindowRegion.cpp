/*
 * Defines the region's defaulted destructor here, out of line.
 */
#include "Tolva/Window/RootView/WindowRegion.h"

WindowRegion::~WindowRegion() = default;
