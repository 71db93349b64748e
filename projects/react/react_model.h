// The React model: the component classes a JSX file defines (classes deriving from
// React.Component, also one level inside module objects), their props (class properties, through
// their base classes, each name once) and a prop's value, and where a component is defined.
#pragma once

#include <memory>
#include <string>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"

namespace orvik {

class ILangsFileItems;
class TStringListUTF8;
struct TLangsItemInfo;

class TReactLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
};

class TReactLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// The component classes among the file's top-level items (in name order); Formatted gives
// completion item texts, else bare names ("Obj.Comp" for a module object's member class).
void ListReactComponents(ILangsFileItems* items, TStringListUTF8& list, bool formatted);
// The props of component TagName (completion item texts, each name once); with PropName the text
// of that prop's value (after the first "=" of its definition) instead.
void GetReactComponentProps(const std::string& tagName, ILangsFileItems* items, TStringListUTF8& list,
                            const std::string& propName = std::string());
// Points ItemInfo's current item at the definition of Name among ItemInfo's file items.
bool FindReactComponent(const std::string& name, TLangsItemInfo& itemInfo);
// Points ItemInfo's current item at the prop PropName of component TagName (its own, else the
// first base class's that has it); False when either is not found.
bool FindReactProp(const std::string& tagName, const std::string& propName, TLangsItemInfo& itemInfo);

// The model's instance from the library registry (made at the first call).
TReactLib* ReactLib();

}  // namespace orvik
