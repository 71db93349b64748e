/*
 * Turns typed calls on a page, its elements and its text ranges into JSON messages for the browser
 * object, and the answers back into C++ values. Page-wide calls go through DesignAnswer; calls on
 * one object go through HandleAnswer and TDesignHandle::Member, which adds the object's number and
 * the member name. An object comes back as a number under $el or $range and is wrapped in a new
 * handle. A handle remembers the page generation it was made in, which decides whether it may
 * still call the page or release its number.
 */
#include "documents/design/design_browser.h"

#include "documents/design/design_json.h"
#include "foundation/text/strings.h"

namespace orvik {

// Null args are sent as an empty object, and an empty answer becomes JSON null, so a command
// without a result reads like a missing value. Failures of the call reach the caller as
// exceptions.
TDesignJson DesignAnswer(IDesignBrowser* browser, const std::string& op, const TDesignJson& args) {
    if (!browser) throw EDesignError("No page");
    const std::string answer = browser->Call(op, args.IsNull() ? std::string("{}") : args.Dump());
    if (answer.empty()) return TDesignJson();
    return TDesignJson::Parse(answer);
}

TDesignJson HandleAnswer(const TDesignHandle* handle, const std::string& op, const std::string& member,
                         const TDesignJson& extra) {
    const std::string answer = handle->Member(op, member, extra.IsNull() ? std::string("{}") : extra.Dump());
    if (answer.empty()) return TDesignJson();
    return TDesignJson::Parse(answer);
}

TDesignJson JsonText(const std::u16string& s) { return TDesignJson(WideToUTF8(s)); }

// Null gives an empty text, so a caller that must tell missing from empty tests IsNull first.
// Anything else that is no string gives its JSON text: the number 5 becomes the text 5.
std::u16string WideOf(const TDesignJson& j) {
    if (j.IsNull()) return {};
    if (j.IsString()) return UTF8ToWide(j.AsString());
    return UTF8ToWide(j.Dump());
}

// An answer without $el, or with a number of 0 or less, means no element and gives null. Each hit
// makes a new handle, even for an element that already has one, so compare with SameAs and not by
// pointer.
IHTMLElementPtr ElementOf(IDesignBrowser* browser, const TDesignJson& j) {
    if (!j.Contains("$el")) return nullptr;
    const int64_t id = j["$el"].AsInteger();
    if (id <= 0) return nullptr;
    return IHTMLElementPtr(new IHTMLElement(browser, id));
}

IHTMLTxtRangePtr RangeOf(IDesignBrowser* browser, const TDesignJson& j) {
    if (!j.Contains("$range")) return nullptr;
    const int64_t id = j["$range"].AsInteger();
    if (id <= 0) return nullptr;
    return IHTMLTxtRangePtr(new IHTMLTxtRange(browser, id));
}

TDesignVariant TDesignVariant::FromInt(int n) { return FromText(UTF8ToWide(std::to_string(n))); }

// ---- Handles ---------------------------------------------------------------------------------

TDesignHandle::TDesignHandle(IDesignBrowser* browser, int64_t id)
    : FBrowser(browser), FId(id), FGeneration(browser ? browser->PageGeneration() : 0) {}

// The number is released only in the page that issued it. After another load the generation
// differs, and the old number could name nothing, or a different object, in the new page.
TDesignHandle::~TDesignHandle() {
    if (FBrowser && FBrowser->PageGeneration() == FGeneration) FBrowser->ReleaseHandle(FId);
}

bool TDesignHandle::SameAs(const TDesignHandle* other) const {
    if (!other || other->FBrowser != FBrowser) return false;
    // Equal numbers settle it without a call. Different numbers may still name one object, since
    // each hand-out can get its own, so the page is asked.
    if (other->FId == FId) return true;
    return HandleAnswer(this, "same", "", {{"other", other->FId}}).AsBool();
}

// Adds the two fixed fields to the caller's arguments: for id 7 and member className, an extra
// object holding v goes out with v, id 7 and m className. Extra text that parses to anything but
// an object is refused.
std::string TDesignHandle::Member(const std::string& op, const std::string& member,
                                  const std::string& extraJson) const {
    if (!FBrowser) throw EDesignError("The page is gone");
    // A number from an earlier page must not reach the present one, so a stale handle fails here
    // before the call.
    if (FBrowser->PageGeneration() != FGeneration) throw EDesignError("The element left the page");
    TDesignJson args = TDesignJson::Parse(extraJson);
    if (!args.IsObject()) throw EDesignError("Malformed arguments of a page call (" + op + ")");
    args.Set("id", FId);
    args.Set("m", member);
    return FBrowser->Call(op, args.Dump());
}

// ---- Elements --------------------------------------------------------------------------------

namespace {

TDesignJson El(const IHTMLElement* e, const char* member, const TDesignJson& extra = TDesignJson()) {
    return HandleAnswer(e, "el", member, extra);
}

std::vector<IHTMLElementPtr> Elements(const IHTMLElement* e, const TDesignJson& j) {
    std::vector<IHTMLElementPtr> result;
    // The page's order is kept, and an item without a usable $el stays in the list as a null
    // pointer, so positions match the answer.
    for (int i = 0; i < j.Count(); ++i) result.push_back(ElementOf(e->Browser(), j.Item(i)));
    return result;
}

// -1 stands for an answer that is no number.
int IntOf(const TDesignJson& j) { return j.IsNumber() ? int(j.AsInteger()) : -1; }

}  // namespace

std::u16string IHTMLElement::tagName() const { return WideOf(El(this, "tagName")); }
std::u16string IHTMLElement::className() const { return WideOf(El(this, "className")); }
void IHTMLElement::setClassName(const std::u16string& value) { El(this, "className", {{"v", JsonText(value)}}); }
IHTMLElementPtr IHTMLElement::parentElement() const { return ElementOf(Browser(), El(this, "parentElement")); }
int IHTMLElement::sourceIndex() const { return IntOf(El(this, "sourceIndex")); }
std::vector<IHTMLElementPtr> IHTMLElement::children() const { return Elements(this, El(this, "children")); }
std::u16string IHTMLElement::innerText() const { return WideOf(El(this, "innerText")); }
void IHTMLElement::setInnerText(const std::u16string& value) { El(this, "innerText", {{"v", JsonText(value)}}); }
std::u16string IHTMLElement::innerHTML() const { return WideOf(El(this, "innerHTML")); }
void IHTMLElement::setInnerHTML(const std::u16string& value) { El(this, "innerHTML", {{"v", JsonText(value)}}); }
std::u16string IHTMLElement::outerHTML() const { return WideOf(El(this, "outerHTML")); }
void IHTMLElement::setOuterHTML(const std::u16string& value) { El(this, "outerHTML", {{"v", JsonText(value)}}); }
std::u16string IHTMLElement::contentEditable() const { return WideOf(El(this, "contentEditable")); }

std::optional<std::u16string> IHTMLElement::getAttribute(const std::u16string& name) const {
    const auto j = El(this, "getAttribute", {{"name", JsonText(name)}});
    // Tested before WideOf, which would turn a missing attribute into an empty text.
    if (j.IsNull()) return std::nullopt;
    return WideOf(j);
}
void IHTMLElement::setAttribute(const std::u16string& name, const std::u16string& value) {
    El(this, "setAttribute", {{"name", JsonText(name)}, {"v", JsonText(value)}});
}
void IHTMLElement::removeAttribute(const std::u16string& name) { El(this, "removeAttribute", {{"name", JsonText(name)}}); }
void IHTMLElement::focus() { El(this, "focus"); }
std::vector<std::u16string> IHTMLElement::attributeNames() const {
    std::vector<std::u16string> names;
    const auto j = El(this, "attributeNames");
    for (int i = 0; i < j.Count(); ++i) names.push_back(WideOf(j.Item(i)));
    return names;
}

std::vector<IHTMLElementPtr> IHTMLElement::rows() const { return Elements(this, El(this, "rows")); }
void IHTMLElement::deleteRow(int index) { El(this, "deleteRow", {{"i", index}}); }
int IHTMLElement::rowIndex() const { return IntOf(El(this, "rowIndex")); }
std::vector<IHTMLElementPtr> IHTMLElement::cells() const { return Elements(this, El(this, "cells")); }
IHTMLElementPtr IHTMLElement::insertCell(int index) { return ElementOf(Browser(), El(this, "insertCell", {{"i", index}})); }
void IHTMLElement::deleteCell(int index) { El(this, "deleteCell", {{"i", index}}); }
int IHTMLElement::cellIndex() const { return IntOf(El(this, "cellIndex")); }
int IHTMLElement::colSpan() const { return IntOf(El(this, "colSpan")); }
void IHTMLElement::setColSpan(int value) { El(this, "colSpan", {{"v", value}}); }

std::optional<std::u16string> IHTMLElement::width() const {
    const auto j = El(this, "width");
    if (j.IsNull()) return std::nullopt;
    return WideOf(j);
}
void IHTMLElement::setWidth(const std::optional<std::u16string>& value) {
    // A null v alone would look much like a read, which sends no value either; the set field marks
    // the write when nullopt is passed.
    El(this, "width", {{"v", value ? JsonText(*value) : TDesignJson()}, {"set", true}});
}

// ---- Text ranges -----------------------------------------------------------------------------

namespace {
TDesignJson Rg(const IHTMLTxtRange* r, const char* member, const TDesignJson& extra = TDesignJson()) {
    return HandleAnswer(r, "range", member, extra);
}
}  // namespace

std::u16string IHTMLTxtRange::htmlText() const { return WideOf(Rg(this, "htmlText")); }
std::u16string IHTMLTxtRange::text() const { return WideOf(Rg(this, "text")); }
void IHTMLTxtRange::setText(const std::u16string& value) { Rg(this, "text", {{"v", JsonText(value)}}); }
IHTMLElementPtr IHTMLTxtRange::parentElement() const { return ElementOf(Browser(), Rg(this, "parentElement")); }
void IHTMLTxtRange::moveToElementText(const IHTMLElement* element) {
    if (!element) throw EDesignError("No element");
    Rg(this, "moveToElementText", {{"el", element->Id()}});
}
int IHTMLTxtRange::moveStart(int count) { return IntOf(Rg(this, "moveStart", {{"n", count}})); }
void IHTMLTxtRange::select() { Rg(this, "select"); }
void IHTMLTxtRange::pasteHTML(const std::u16string& html) { Rg(this, "pasteHTML", {{"v", JsonText(html)}}); }

}  // namespace orvik
