// The bridge script of the design views lives in data/design_bridge.js, compiled in as a resource, so
// that it is linted and tested as JavaScript.
#include "documents/gui/design/design_bridge_script.h"

#include "foundation/core/helpers.h"

#include <QFile>

namespace orvik {

const QString& DesignBridgeScript() {
    static const QString script = [] {
        QFile f(QStringLiteral(":/orvik/design_bridge.js"));
        if (!f.open(QIODevice::ReadOnly)) {
            // Only a build that left the resource out gets here; the views then report no page.
            LogError("The design views' bridge script is missing from the program's resources");
            return QString();
        }
        return QString::fromUtf8(f.readAll());
    }();
    return script;
}

}  // namespace orvik
