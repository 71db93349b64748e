// One documentation comment ('/** ... */') read into its tags and free text.
#pragma once

#include "foundation/core/base.h"
#include "foundation/text/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

struct TInlineDoc {
    bool IsInterface = false;      // @interface
    bool IsConstructor = false;    // @constructor
    bool IsConst = false;          // @const
    bool IsReadOnly = false;       // @readOnly
    bool IsOverload = false;       // @overload
    bool HasDefaultProps = false;  // @defaultProps
    std::string Implements;        // the text after @implements
    std::string TypeText;          // the type of @type, @return and @returns
    std::string TypeRef;           // a type written as '@' and a name (set by the syntax-tree reader)
    std::string Description;       // the free text, lines joined with CR LF
    std::vector<std::string> Params;  // @param lines (set by the syntax-tree reader)
    IPtr<IJsonObject> ParamTypes;     // parameter names and types (set by the syntax-tree reader)
    bool IsSet = false;
    std::string Help;              // the text after @help (set by the syntax-tree reader)
};

// Fills Doc (cleared first) from the body of a comment, the text between "/**" and "*/". Tag
// words compare case-sensitively; text lines after the first tag are dropped.
void ParseInlineDoc(std::string_view body, TInlineDoc& doc);

}  // namespace orvik
