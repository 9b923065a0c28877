/*
 * Defines the region base's virtual destructor out of line.
 */
#include "Tolva/Window/Regions/WindowRegion.h"

WindowRegion::~WindowRegion() = default;
