// CSS declaration text and the object-literal form of JSX style attributes, both ways.
#pragma once

#include <string>

namespace orvik {

// "{color: red; margin: 0}" -> "{'color': 'red', 'margin': '0'}"; a part without a name or a value
// makes the result empty.
void CssTextToObjectLiteral(const std::string& text, std::string& result);
// "{'a': '1', 'b': '2'}" -> "a: 1; b: 2"; a part without a name or a value makes the result empty.
void ObjectLiteralToCssText(const std::string& text, std::string& result);

}  // namespace orvik
