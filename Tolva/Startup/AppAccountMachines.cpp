/*
 * Passes each question on to the referenced objects when asked, keeping no copy.
 */
#include "Tolva/Startup/AppAccountMachines.h"

#include "Remote/RemoteMachines.h"
#include "Tolva/Phone/MobileSettings.h"

QList<RemoteMachine> AppAccountMachines::machines() const { return machines_.machines(); }

QString AppAccountMachines::displayName() const { return mobile_.displayName(); }
