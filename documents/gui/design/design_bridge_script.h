// The bridge script that the design views run in the application's script world.
#pragma once

#include <QString>

namespace orvik {

// The script's text (data/design_bridge.js, compiled in).
const QString& DesignBridgeScript();

}  // namespace orvik
