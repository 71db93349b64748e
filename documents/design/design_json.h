// JSON helpers of the design-editing operations (internal to documents/design/).
#pragma once

#include "documents/design/design_browser.h"

#include <nlohmann/json.hpp>

#include <string>

namespace orvik {

// One bridge call with its answer parsed.
nlohmann::json DesignAnswer(IDesignBrowser* browser, const std::string& op,
                            const nlohmann::json& args = nlohmann::json::object());
// A member call on a handle, its answer parsed.
nlohmann::json HandleAnswer(const TDesignHandle* handle, const std::string& op, const std::string& member,
                            const nlohmann::json& extra = nlohmann::json::object());
nlohmann::json JsonText(const std::u16string& s);
// Text of a JSON answer: a string as it is, null as empty, other values as JSON text.
std::u16string WideOf(const nlohmann::json& j);
// {"$el": id} as a handle; nil for null or 0.
IHTMLElementPtr ElementOf(IDesignBrowser* browser, const nlohmann::json& j);
IHTMLTxtRangePtr RangeOf(IDesignBrowser* browser, const nlohmann::json& j);

}  // namespace orvik
