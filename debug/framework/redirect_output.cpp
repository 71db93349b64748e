// The Redirect Output switch.
#include "debug/framework/redirect_output.h"

namespace orvik {

bool RedirOutput = false;

}  // namespace orvik
