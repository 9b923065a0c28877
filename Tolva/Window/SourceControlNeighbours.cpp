/*
 * Relays the monitor's change signal as the window's own changesChanged.
 */
#include "Tolva/Window/SourceControlNeighbours.h"

MonitoredChanges::MonitoredChanges(ChangesMonitor& monitor) : monitor_(monitor) {
    connect(&monitor, &ChangesMonitor::changesChanged, this, &WindowChanges::changesChanged);
}
