#include <QGuiApplication>
#include <QString>

#include "app/system/desktop_entry.h"

namespace app {

void SetDesktopEntry() {
  // CAMSNAP_DESKTOP_ID: the desktop entry's name, from the build (packaging/linux).
  QGuiApplication::setDesktopFileName(QStringLiteral(CAMSNAP_DESKTOP_ID));
}

}  // namespace app
