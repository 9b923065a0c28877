#pragma once

#include "Tolva/Window/WindowNeighbours.h"

class AgentMonitor;
class AppearanceModel;
class ChatsModel;
class FilesModel;
class ProjectsModel;
class ReviewNotesModel;
class ReviewDelivery;
class TerminalSessions;
class VoiceInput;

// The models one main window reads; it owns none of them.
struct WindowModels {
    ProjectsModel& projects;
    TerminalSessions& terminals;
    AgentMonitor& agents;
    ChatsModel& chats;
    FilesModel& files;
    WindowNeighbours neighbours;
    // None: the window keeps the system's look.
    AppearanceModel* appearance;
    // The chats' dictation; none: no microphone.
    VoiceInput* voice;
    // Shared by every window; the changes list and the diffs show and send them.
    ReviewNotesModel& reviewNotes;
    // None: the windows offer no way to send notes.
    ReviewDelivery* reviewDelivery;
};
