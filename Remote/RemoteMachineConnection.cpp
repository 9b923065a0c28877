/*
 * Defines the virtual destructor that deleting through this interface needs.
 */
#include "Remote/RemoteMachineConnection.h"

RemoteMachineConnection::~RemoteMachineConnection() = default;
