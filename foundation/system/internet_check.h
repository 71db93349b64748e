// Tests choose whether the program is online: the answer of IsInternetConnected (and so of
// CheckInternetConnection) while set.
#pragma once

#include <functional>

namespace orvik {

std::function<bool()>& InternetConnectionHook();

}  // namespace orvik
