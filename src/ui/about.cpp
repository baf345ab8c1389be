/*
 * Builds the About text, filling in the program's version and the Qt version.
 */
#include "ui/about.h"

#include <QtGlobal>

namespace orvalia {

QString AboutText() {
    // Both arguments go in one call, so a place marker inside the first would not be replaced by
    // the second. qVersion gives the Qt version at run time.
    return QStringLiteral(
               "DXF Orvalia %1\n"
               "Turns DXF drawings into machine-tool programs and shows what will be cut.\n\n"
               "Built with:\n"
               "Qt %2, under the GNU LGPL version 3\n"
               "toml++ (machine profile files), under the MIT licence\n"
               "FreeType, HarfBuzz and Fontconfig (text), under the FreeType, MIT and "
               "Fontconfig licences\n"
               "The GNU C++ standard library, under the GPL version 3 with the GCC Runtime "
               "Library Exception")
        .arg(QStringLiteral(ORVALIA_VERSION), QString::fromLatin1(qVersion()));
}

}  // namespace orvalia
