// The process-wide list of loaded COM type libraries: the platform's type-library layer.
#pragma once

#include "platform/com/type_libraries.h"
