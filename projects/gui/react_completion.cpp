// The markup completion's React hook on the items of the completion request's document.
#include "projects/gui/react_completion.h"

#include "codemodel/lookup/item_info.h"
#include "documents/gui/services/common_child.h"
#include "foundation/lists/string_lists.h"
#include "libmodels/markup/dm_html.h"
#include "projects/react/react_model.h"

namespace orvik {

// The lambdas capture nothing and ask CompletionItemInfo() each time they run, so a single
// installation serves whichever document the current request belongs to.
void InstallReactCompletion() {
    ReactLib();
    TReactCompletionHook hook;
    hook.AddComponentClasses = [](TStringListUTF8& list) {
        ListReactComponents(CompletionItemInfo().FileItems.get(), list, true);
    };
    hook.AddComponentProps = [](const std::string& component, TStringListUTF8& list) {
        GetReactComponentProps(component, CompletionItemInfo().FileItems.get(), list);
    };
    // The fourth argument turns the listing of a component's props into a listing of the values of
    // that one prop.
    hook.AddPropValues = [](const std::string& component, const std::string& prop, TStringListUTF8& list) {
        GetReactComponentProps(component, CompletionItemInfo().FileItems.get(), list, prop);
    };
    // An empty prop asks for the component itself, otherwise for the prop inside it; both searches
    // report the place through itemInfo.
    hook.LocateComponent = [](const std::string& component, const std::string& prop, TLangsItemInfo& itemInfo) {
        return prop.empty() ? FindReactComponent(component, itemInfo) : FindReactProp(component, prop, itemInfo);
    };
    SetReactCompletionHook(hook);
}

void RemoveReactCompletion() { SetReactCompletionHook(TReactCompletionHook()); }

}  // namespace orvik
