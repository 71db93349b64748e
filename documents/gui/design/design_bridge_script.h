// The bridge script that the design views run in the application's script world.
#pragma once

namespace orvik {

const char* DesignBridgeScript();

}  // namespace orvik
