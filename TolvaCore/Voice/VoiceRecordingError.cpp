/*
 * Turns dictation failures into sentences for the user, and sorts back-end errors into those
 * failures. Both switches let their general case fall out to the last return, which also catches a
 * value outside the enum.
 */
#include "TolvaCore/Voice/VoiceRecordingError.h"

QString description(VoiceRecordingError error) {
    switch (error) {
    case VoiceRecordingError::microphoneDenied:
        return QStringLiteral(
            "Tolva isn't allowed to use the microphone. Turn it on in Settings › Privacy & Security › Microphone.");
    case VoiceRecordingError::noMicrophone: return QStringLiteral("No microphone found.");
    case VoiceRecordingError::tooShort: return QStringLiteral("That was too short. Say a little more and try again.");
    case VoiceRecordingError::unavailable: return QStringLiteral("Voice input isn't available right now.");
    case VoiceRecordingError::signInRequired: return QStringLiteral("Sign in to use voice input.");
    // There is no default label, so compilers that check enum switches can warn when a new failure
    // has no text.
    case VoiceRecordingError::failed: break;
    }
    return QStringLiteral("Voice input didn't work. Try again.");
}

VoiceRecordingError voiceRecordingError(const Account::Error& error) {
    switch (error.kind) {
    case Account::Error::Kind::unauthorized: return VoiceRecordingError::signInRequired;
    case Account::Error::Kind::server:
        // A 403 or 503 reads as unavailable, while a 500, say, becomes the general failure.
        return error.status == 403 || error.status == 503 ? VoiceRecordingError::unavailable
                                                          : VoiceRecordingError::failed;
    case Account::Error::Kind::network: break;
    }
    return VoiceRecordingError::failed;
}
