// The debugger data module (see dbg_module.h).
#pragma once

#include "debug/gui/dbg_module.h"
