// The HTML and CSS reference data module: choosing and opening the table sets.
#include "libmodels/markup/dm_html.h"

#include <mutex>

#include "codemodel/scriptlangs/help_index_map.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "parsers/markup/tag_lists.h"
#include "platform/dbf/dbf_table.h"

namespace orvik {

namespace {

std::mutex GHookLock;
std::function<bool()> GBusyHook;
std::function<std::vector<std::string>()> GFontsHook;
std::unique_ptr<TdmHtml> GDmHtml;

}  // namespace

void SetHtmlDataBusyHook(std::function<bool()> hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GBusyHook = std::move(hook);
}

void SetScreenFontNamesHook(std::function<std::vector<std::string>()> hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GFontsHook = std::move(hook);
}

bool IsMainFormBusy() {
    std::function<bool()> hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GBusyHook;
    }
    return hook ? hook() : false;
}

std::vector<std::string> GetScreenFontNames() {
    std::function<std::vector<std::string>()> hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GFontsHook;
    }
    return hook ? hook() : std::vector<std::string>();
}

TdmHtml& dmHtml() {
    if (!GDmHtml) GDmHtml = std::make_unique<TdmHtml>();
    return *GDmHtml;
}

void FreeDmHtml() { GDmHtml.reset(); }

TdmHtml::TdmHtml()
    : FTags(std::make_unique<TDbfTable>()),
      FParams(std::make_unique<TDbfTable>()),
      FValues(std::make_unique<TDbfTable>()),
      FProp(std::make_unique<TDbfTable>()) {
    SetCssLevel(2);
    FDocType = -1;
    SetDocType(dtHtml5);
}

TdmHtml::~TdmHtml() = default;

void TdmHtml::SetDocType(int docType) { LoadDocType(docType, false, std::string()); }

void TdmHtml::SetDocTypeTables(const std::string& suffix) { LoadDocType(dtConfigXml, true, suffix); }

void TdmHtml::CloseDocTables() {
    FTags->Close();
    FParams->Close();
    FValues->Close();
    FTableSuffix.clear();
}

bool TdmHtml::OpenDocTables(const std::string& suffix) {
    CloseDocTables();
    const std::string folder = GetDataFolder();
    if (!FTags->Open(folder + "Tags" + suffix + ".dbf") || !FParams->Open(folder + "Params" + suffix + ".dbf") ||
        !FValues->Open(folder + "Values" + suffix + ".dbf")) {
        // A fallback starts from closed tables.
        CloseDocTables();
        return false;
    }
    FTableSuffix = suffix;
    return true;
}

void TdmHtml::LoadDocType(int docType, bool force, const std::string& suffix) {
    if (IsMainFormBusy()) return;
    if (!force && docType == FDocType) return;
    if (!suffix.empty() && SameText(suffix, FTableSuffix)) return;
    FCaseInsensitive = false;
    FDocType = docType;
    FXmlStyle = false;
    // WSF and WSC documents know their own processing instructions.
    SetHtmlDocType(docType);
    CloseDocTables();
    std::string tables;
    if (!suffix.empty()) {
        tables = suffix;
        FXmlStyle = true;
    } else {
        switch (docType) {
            case dtHtml401Strict: tables = "St401"; FCaseInsensitive = true; break;
            case dtHtml401Transitional: tables = "Tr401"; FCaseInsensitive = true; break;
            case dtHtml401Frameset: tables = "Fr401"; FCaseInsensitive = true; break;
            case dtHtml5: tables = "Htm5"; break;
            case dtPlain: tables = "Empty"; break;
            case dtXml: tables = "Empty"; FXmlStyle = true; break;
            case dtHta: tables = "FrHta401"; FCaseInsensitive = true; break;
            case dtWsf: tables = IsScriptHelpIndexed() ? "Wsf10h1" : "Wsf10"; FXmlStyle = true; break;
            case dtWsc: tables = IsScriptHelpIndexed() ? "Wsc10h1" : "Wsc10"; FXmlStyle = true; break;
            case dtWix: tables = "Wix"; FXmlStyle = true; break;
            case dtReactJs: tables = "ReactJs"; break;
            default: break;
        }
    }
    if (!OpenDocTables(tables)) OpenDocTables("Empty");
}

void TdmHtml::SetCssLevel(int level) {
    if (level == FCssLevel) return;
    FProp->Close();
    FCssLevel = level;
    const std::string folder = GetDataFolder();
    if (level == 0) FCssFile = folder + "pcss1.dbf";
    else if (level == 1) FCssFile = folder + "pcss2.dbf";
    else if (level == 2) FCssFile = folder + "pcss21.dbf";
    if (!FCssFile.empty()) FProp->Open(FCssFile);
}

}  // namespace orvik
