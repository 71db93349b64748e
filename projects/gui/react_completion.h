// JSX completion's React side: component classes, props and a prop's values of the active
// document's items, and the place of a component.
#pragma once

namespace orvik {

void InstallReactCompletion();
void RemoveReactCompletion();

}  // namespace orvik
