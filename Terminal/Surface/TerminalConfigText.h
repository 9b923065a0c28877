#pragma once

#include "TolvaCore/Settings/FontSettings.h"

#include <QString>

// The base configuration text the terminal engine is given: padding, terminal type, copying
// and the font lines, one "key = value" line each. The runtime loads the theme's text after it.
QString terminalConfigText(const FontSettings& font, bool copiesOnSelect);
