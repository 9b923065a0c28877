#pragma once

#include "TolvaCore/Account/AccountRecords.h"

#include <QString>

// Why a dictation gave no text, worded for the user.
enum class VoiceRecordingError { microphoneDenied, noMicrophone, tooShort, unavailable, signInRequired, failed };

QString description(VoiceRecordingError error);
// The dictation's failure for a back-end error.
VoiceRecordingError voiceRecordingError(const Account::Error& error);
