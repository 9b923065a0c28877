#pragma once

#include "Agents/AgentMonitor.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>

class AccountModel;
class AgentSetup;
class ChangesMonitor;
class ProjectArtworks;
class ProjectsModel;
class RemoteMachines;
class TerminalSessions;

// How the models that know nothing of machines reach the ssh machines: a daemon per machine
// behind its bridge, uploads of files dropped on a remote terminal, remote reads for the agent
// monitor and what a machine's connecting sets off.

namespace RemoteMachineWiring {

// A daemon per listed machine, on the machine's bridge socket; a machine that leaves the
// list takes its daemon with it.
void installRemoteDaemons(RemoteMachines& machines, TerminalSessions& terminals, QString executable,
                          AgentMonitor& agents);

void installDropUploads(TerminalSessions& terminals, RemoteMachines& machines, ProjectsModel& projects);

AgentMonitor::RemoteTailReader tailReader(RemoteMachines& machines, ProjectsModel& projects);

// Once a machine connects: its waiting daemon link tries at once, its projects' icons are
// looked for again, every watched project's changes are read, the agents' hooks are installed
// there and, a little later, the account refreshes, which puts the machine's daemon on the relay.
void installConnectedReactions(RemoteMachines& machines, TerminalSessions& terminals, ProjectArtworks& artworks,
                               AgentSetup& agentSetup, AccountModel* account, ChangesMonitor& changes);

}  // namespace RemoteMachineWiring
