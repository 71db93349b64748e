// The HTML and CSS reference data module: the tag, attribute and value tables of the current
// document type and the CSS property table of the current CSS level, with the lookups that
// completion, the language options, the editing routines and the designers ask of them.
// One instance (dmHtml), used from the main thread.
#pragma once

#include <functional>
#include <string_view>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

class TDbfTable;
class TStringListUTF8;
class TCssParser;
struct TLangsItemInfo;

// What a completion request knows of its document beyond the text: the file name, the kind of
// its library data, and a front-matter block (npos when none; positions after each fence).
struct THtmlCompletionDoc {
    std::string FileName;
    bool HtmlLibData = true;  // the items' library data is the HTML one
    bool XmlLibData = true;   // an XML or HTML library data (not JSX in a script)
    size_t FrontMatterStart = std::string::npos;
    size_t FrontMatterEnd = std::string::npos;
};

// The React model's side of markup completion; unset, it adds and finds nothing.
struct TReactCompletionHook {
    std::function<void(TStringListUTF8& list)> AddComponentClasses;
    std::function<void(const std::string& component, TStringListUTF8& list)> AddComponentProps;
    std::function<void(const std::string& component, const std::string& prop, TStringListUTF8& list)> AddPropValues;
    // Makes the component (Prop empty) or its prop the current item of ItemInfo's locate record;
    // false when there is no component (or prop) of that name.
    std::function<bool(const std::string& component, const std::string& prop, TLangsItemInfo& itemInfo)>
        LocateComponent;
};
void SetReactCompletionHook(TReactCompletionHook hook);
TReactCompletionHook GetReactCompletionHook();

// Document-type codes as the document frames choose them.
enum : int {
    dtHtml401Strict = 0,
    dtHtml401Transitional = 1,
    dtHtml401Frameset = 2,
    dtHtml5 = 10,
    dtPlain = 13,
    dtXml = 14,
    dtHta = 1000,
    dtWsf = 1010,
    dtWsc = 1110,
    dtWix = 1210,
    dtReactJs = 1220,
    dtConfigXml = 10001,
};

class TdmHtml {
public:
    // Opens the CSS 2.1 table and the HTML5 set.
    TdmHtml();
    ~TdmHtml();
    TdmHtml(const TdmHtml&) = delete;
    TdmHtml& operator=(const TdmHtml&) = delete;

    void SetDocType(int docType);                    // LoadDocType(DocType, not forced, no suffix)
    void SetDocTypeTables(const std::string& suffix);  // LoadDocType(10001, forced, Suffix)
    void LoadDocType(int docType, bool force, const std::string& suffix);
    void SetCssLevel(int level);

    int DocType() const { return FDocType; }
    int CssLevel() const { return FCssLevel; }
    bool XmlStyle() const { return FXmlStyle; }
    // Suffix of the open tag, attribute and value tables; empty when none is open.
    const std::string& TableSuffix() const { return FTableSuffix; }
    // Tag and attribute names are located ignoring case (the HTML 4.01 types).
    bool CaseInsensitive() const { return FCaseInsensitive; }

    // ---- tags and attributes ----
    // Moves cdsTags to the tag of that Name (case by the document type's locate options).
    bool LocateTag(const std::string& name);
    // Restricts the attribute cursor (FirstParam / NextParam / LocateParam) to the current tag's
    // attributes and the shared groups it has.
    void FilterParamsOfTag();
    bool FirstParam();
    bool NextParam();
    bool LocateParam(const std::string& name);
    // The completion items (object 3) of the attributes admitted for the current tag, with "@@"
    // shown as "%"; made once per tag record while the tables stay open.
    const std::vector<std::string>& CurrentTagAttributeItems();
    // Every tag but the first record and the pseudo-tags (Id 500 up) as a completion item
    // (object 3), names lower-cased (ASCII) with LowerCase.
    void ListTags(TStringListUTF8& list, bool lowerCase);
    // The tags allowed inside Parent as completion items; "__always" gives only the comment.
    void ListChildTags(const std::string& parent, TStringListUTF8& list, bool withIncludeTags);
    // The values of a value list, one per line; Kind tells the value editor that fits.
    void GetValueList(int valueId, std::string& values, std::string& units, int& kind, bool forCompletion);
    // "HelpFile" of the tag (a leading "/" dropped); empty when unknown.
    void GetTagHelpTopic(const std::string& tagName, std::string& topic);
    bool HasTagHelp(const std::string& tagName);

    // ---- CSS properties ----
    // The value lines of a property (type references followed one step, "inherit" first from CSS 2
    // on unless NoInherit), the units of its "?clpn" line and the value editor's kind.
    struct TCssPropertyValues {
        std::string Values, Units;
        int Kind = 0;
        int32_t RecNo = -1;  // where the property cursor is left
    };
    void GetCssPropertyValues(int propId, std::string& values, bool noInherit, bool expandTypes, int& kind,
                              std::string& units);
    // The same for the property of that Name (located as LocateCssProperty does); lists are made
    // once while the tables stay open, except those holding the screen fonts. The answer stays
    // valid until the next call.
    const TCssPropertyValues& CssPropertyValues(const std::string& name, bool noInherit, bool expandTypes);
    // Moves cdsProp to the property or type of that Name (case by the document type).
    bool LocateCssProperty(const std::string& name);
    // Every property (Id below 1000), object 4.
    void ListCssProperties(TStringListUTF8& list);
    bool IsCssMultiValue(const std::string& name);
    // "Help" of the property found by Name (Id -1) or by Id.
    void GetCssPropertyHelp(const std::string& name, int id, std::string& topic);
    bool HasCssPropertyHelp(const std::string& name);

    // ---- samples ----
    // Sample HTML of Tag with Style applied around Text (or a default text); SampleKind carries
    // the kind of the previous sample between calls (tables, lists, definition lists).
    void BuildTagSampleHtml(const std::string& tag, const std::string& style, const std::string& text,
                            int& sampleKind, std::string& html);
    void GetTagSampleHtml(const std::string& tag, const std::string& style, const std::string& text,
                          std::string& html);

    // ---- completion at the caret ----
    void ClearCompletionResults();
    // The tag name as it is to be inserted: kept in XML style and for "!" names, else upper case
    // with HtmlTagCase, lower case without.
    void ApplyTagCase(const std::string& name, std::string& result);
    // The list for the caret (a byte offset) of an HTML or XML text; the value kind is returned.
    int FillHtmlCompletionText(std::string_view text, size_t caret, const THtmlCompletionDoc& doc,
                               TStringListUTF8& list, std::string& value, std::string& extra, std::string& styleRef);
    // The list for the caret of a style sheet.
    int FillCssCompletionText(std::string_view text, size_t caret, std::string& value, std::string& extra,
                              std::string& styleRef, TStringListUTF8& list);
    // The same from a CSS context already computed (the scanner is changed for type references).
    int FillCssCompletionAtContext(TCssParser& context, std::string& value, std::string& extra,
                                   std::string& styleRef, TStringListUTF8& list, bool noInherit);
    // The list for the caret of ItemInfo's document: the document's file name, library data and
    // front-matter block come from its items.
    int FillHtmlCompletion(TLangsItemInfo& itemInfo, TStringListUTF8& list, std::string& value,
                           std::string& extra, std::string& styleRef);

    int CurrentTagId = 0;
    int CoreGroupId = 0, LangGroupId = 0, EventGroupId = 0;

    TDbfTable& cdsTags() { return *FTags; }
    TDbfTable& cdsParams() { return *FParams; }
    TDbfTable& cdsValues() { return *FValues; }
    TDbfTable& cdsProp() { return *FProp; }

    // Written by completion: the tag whose children are listed, and the last request's results.
    std::string ParentTagName;
    std::string CompletionValue;
    std::string CompletionExtra;
    std::string CompletionStyleRef;
    // Set by the caller of completion: the tag name at the caret when the list was built.
    std::string EditedTagName;

private:
    bool OpenDocTables(const std::string& suffix);
    void ParamsAfterScroll();
    void IndexParams();
    bool FParamsFiltered = false;
    // The attribute records of each "IdTag" (record numbers in table order), and the admitted ones.
    std::vector<std::pair<int64_t, std::vector<int32_t>>> FParamsByTag;
    std::vector<int32_t> FParamRecs;
    size_t FParamPos = 0;
    void CloseDocTables();
    // Records located by name while the tables stay open (RecNo -1: none of that name).
    struct TNamedRec {
        int32_t RecNo = -1;
        int64_t Id = 0;
    };
    using TNamedRecs = std::unordered_map<std::string, TNamedRec>;
    const TNamedRec* LocateNamed(TDbfTable& table, TNamedRecs& recs, const std::string& name);
    const TCssPropertyValues& CssPropertyValuesOfId(int propId, bool noInherit, bool expandTypes);
    TNamedRecs FTagRecs, FPropRecs;
    TNamedRec FNamedScratch;
    std::vector<std::vector<std::string>> FAttrItems;  // by tag record
    std::vector<bool> FAttrItemsMade;
    std::unordered_map<int64_t, TCssPropertyValues> FCssValues;  // by property id and the two switches
    TCssPropertyValues FCssScratch;  // a list that is not kept

    std::unique_ptr<TDbfTable> FTags, FParams, FValues, FProp;
    int FDocType = -1;
    int FCssLevel = 0;
    bool FXmlStyle = false;
    bool FCaseInsensitive = false;
    std::string FTableSuffix;
    std::string FCssFile;
};

// The one instance, made on first use; FreeDmHtml ends it (finalisation, tests).
TdmHtml& dmHtml();
void FreeDmHtml();

// Hooks a higher layer installs. Unset: the main window is never busy, no fonts are known and the
// active document has no items.
void SetHtmlDataBusyHook(std::function<bool()> hook);
void SetScreenFontNamesHook(std::function<std::vector<std::string>()> hook);
// The names of the active document's items of a kind ("name" anchors, "id"), and the class (".")
// or id ("#") names of the style sheets in its scope, without the prefix.
using THtmlDocumentNamesHook = std::function<std::vector<std::string>(const std::string& kind)>;
using TCssSelectorNamesHook = std::function<std::vector<std::string>(char prefix)>;
void SetHtmlDocumentNamesHook(THtmlDocumentNamesHook hook);
void SetCssSelectorNamesHook(TCssSelectorNamesHook hook);
bool IsMainFormBusy();
std::vector<std::string> GetHtmlDocumentNames(const std::string& kind);
std::vector<std::string> GetCssSelectorNames(char prefix);
std::vector<std::string> GetScreenFontNames();

// The outside web address of the anchor sample (default "https://example.com/").
void SetSampleAnchorAddress(const std::string& address);
std::string GetSampleAnchorAddress();

// The object stored with tag and attribute items (3) and with CSS property items (4).
enum : int { htmlTagItemObject = 3, cssPropertyItemObject = 4 };
// The units "?clpn" flags add, in order: lengths, percent, angles, times, frequencies.
std::string CssUnitsOfFlags(const std::string& flags);

}  // namespace orvik
