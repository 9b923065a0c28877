#pragma once

#include <QString>

// The system's monospaced family, offered beside the default code font. It may be
// missing from the process's font list (an isolated font configuration); its files
// are then registered from the system's font folder on first use.
namespace SystemMonoFont {

inline const QString familyName = QStringLiteral("DejaVu Sans Mono");
inline const QString fontsDirectory = QStringLiteral("/usr/share/fonts/truetype/dejavu");

// Registers the family's files ("DejaVuSansMono*.ttf") from the folder unless the
// family is there already; whether it is available afterwards.
bool registerFamily(const QString& folder);
// registerFamily() of the system folder, done once; safe from any thread.
bool isRegistered();

}  // namespace SystemMonoFont
