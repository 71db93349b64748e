// Kept for the tests that include it; the helpers are in highlighter_checks.h.
#pragma once

#include "support/highlighter_checks.h"
