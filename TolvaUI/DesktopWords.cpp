/*
 * Looks up the shared labels at each call, giving the English text where no translation is
 * installed.
 */
#include "TolvaUI/DesktopWords.h"

#include <QCoreApplication>

namespace DesktopWords {

QString thisComputer() { return QCoreApplication::translate("DesktopWords", "This Computer"); }

QString showInFiles() { return QCoreApplication::translate("DesktopWords", "Show in Files"); }

}  // namespace DesktopWords
