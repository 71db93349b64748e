// JSON of the design-editing operations (internal to documents/design/): the bridge calls'
// arguments, built in place ({{"v", JsonText(id)}, {"ui", false}}), and their answers, read on the
// program's JSON tree.
#pragma once

#include "documents/design/design_browser.h"
#include "foundation/text/json.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace orvik {

class TDesignJson {
public:
    // Null.
    TDesignJson();
    TDesignJson(std::nullptr_t);
    TDesignJson(bool value);
    TDesignJson(int value);
    TDesignJson(int64_t value);
    TDesignJson(const char* value);
    TDesignJson(std::string value);
    // An object of these members, in their order.
    TDesignJson(std::initializer_list<std::pair<const char*, TDesignJson>> members);
    explicit TDesignJson(IPtr<TJsonValue> value);

    static TDesignJson Object();
    static TDesignJson Array();
    // An answer's text; malformed text gives a value that is none of the kinds below.
    static TDesignJson Parse(const std::string& text);

    bool IsNull() const;
    bool IsBool() const;
    bool IsNumber() const;
    bool IsString() const;
    bool IsArray() const;
    bool IsObject() const;

    // Arrays: the items; others have none.
    int Count() const;
    TDesignJson Item(int index) const;
    // Objects: a member (null when missing or no object), and a member's value of the expected
    // kind or Default.
    bool Contains(const char* name) const;
    TDesignJson operator[](const char* name) const;
    bool BoolOf(const char* name, bool defaultValue) const;
    int64_t IntegerOf(const char* name, int64_t defaultValue) const;

    // The value of a scalar; an EDesignError when the value has another kind.
    bool AsBool() const;
    int64_t AsInteger() const;
    const std::string& AsString() const;

    void Set(const char* name, TDesignJson value);
    void Append(TDesignJson value);
    // Compact JSON text; null without a value.
    std::string Dump() const;

private:
    IPtr<TJsonValue> FValue;
};

// One bridge call with its answer parsed; Args null: no arguments.
TDesignJson DesignAnswer(IDesignBrowser* browser, const std::string& op, const TDesignJson& args = TDesignJson());
// A member call on a handle, its answer parsed.
TDesignJson HandleAnswer(const TDesignHandle* handle, const std::string& op, const std::string& member,
                         const TDesignJson& extra = TDesignJson());
TDesignJson JsonText(const std::u16string& s);
// Text of a JSON answer: a string as it is, null as empty, other values as JSON text.
std::u16string WideOf(const TDesignJson& j);
// {"$el": id} as a handle; nil for null or 0.
IHTMLElementPtr ElementOf(IDesignBrowser* browser, const TDesignJson& j);
IHTMLTxtRangePtr RangeOf(IDesignBrowser* browser, const TDesignJson& j);

}  // namespace orvik
