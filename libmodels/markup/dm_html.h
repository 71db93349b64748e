// The HTML and CSS reference data module: the tag, attribute and value tables of the current
// document type and the CSS property table of the current CSS level, with the lookups that
// completion, the language options, the editing routines and the designers ask of them.
// One instance (dmHtml), used from the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TDbfTable;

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
    void CloseDocTables();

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

// Hooks a higher layer installs. Unset: the main window is never busy and no fonts are known.
void SetHtmlDataBusyHook(std::function<bool()> hook);
void SetScreenFontNamesHook(std::function<std::vector<std::string>()> hook);
bool IsMainFormBusy();
std::vector<std::string> GetScreenFontNames();

}  // namespace orvik
