/*
 * Creates a window's regions and registers them with the root view in refresh order.
 */
#include "Tolva/Window/Regions/WindowRegions.h"

#include "Tolva/Window/RootView.h"

WindowRegions::WindowRegions(RootView& root)
    : root_(root), sidebar_(root), detail_(root, sidebar_), menus_(root, sidebar_), sidePanel_(root), alerts_(root) {
    root_.setRegions({&sidebar_, &detail_, &menus_, &sidePanel_, &alerts_});
}

// The root view holds bare pointers, so they are withdrawn before the members die.
WindowRegions::~WindowRegions() { root_.setRegions({}); }
