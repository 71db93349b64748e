// The debugger framework in one include: the back-end base, the manager and the debug events.
#pragma once

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/model/debug_types.h"
#include "debug/framework/debugger_manager.h"
