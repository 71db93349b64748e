// Reading and numbering "debug.xml".
#include "shell/uiconfig/debug_config.h"

#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <set>
#include <sstream>
#include <vector>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/xml_files.h"

namespace orvik {

namespace {

// Tells that a read was attempted, not that it succeeded.
bool gDebugConfigRead = false;

// Only these exact engine names get the profile flags in ReadDebugConfig.
bool IsBrowserEngine(const std::string& engine) { return engine == "chrome" || engine == "firefox_40"; }

// The document as it was read, with its own indentation (the whitespace inside the document
// element was kept when parsing); the nodes around it go on lines of their own.
void WriteDebugConfig(const pugi::xml_document& doc, const std::string& fileName) {
    std::ostringstream out;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        n.print(out, "\t", pugi::format_raw, pugi::encoding_utf8);
        out << '\n';
    }
    std::string error;
    // ReadDebugConfig catches this after the commands were handed over, so a failed write doesn't
    // take them back.
    if (!WriteFileAtomic(fileName, out.str(), &error)) throw Exception(error.empty() ? "Cannot write " + fileName : error);
}

// Walks file types and their engines, builds a command for each known engine, repairs ids in the
// document as it goes, and writes the file only after the commands were handed over.
void ReadDebugConfig(bool& changed, bool reportErrors) {
    changed = false;
    std::unique_ptr<pugi::xml_document> doc;
    const std::string fileName = DebugCfgFileName();
    if (!LoadXmlDocument(doc, fileName, XmlParseKeepAll | pugi::parse_ws_pcdata, reportErrors)) return;
    pugi::xml_node root = doc->document_element();
    // Another root element is ignored without a message, even with reportErrors.
    if (!root || std::string_view(root.name()) != "Config") return;
    try {
        // The ids in use; each may be taken once.
        std::multiset<int32_t> free;
        // New ids start above those collected, which are gathered before the walk so that a new
        // one can't clash with an id further down. With ids 5 and 1003, nextId goes 1001, 1001,
        // 1004; an engine without an id then gets 1004 and the next one 1005.
        int32_t nextId = 1001;
        IPtr<IFPStringListUTF8> values;
        if (CollectXmlAttributeValues("id", values, root) && values)
            for (int i = 0; i < values->GetCount(); ++i) {
                // An unreadable id counts as -1 and doesn't move nextId.
                int32_t v = StrToIntDefault(values->Get(i), -1);
                free.insert(v);
                nextId = std::max(nextId, v + 1);
            }
        TCommandsLoadData data;
        TDebuggerManager& manager = DebuggerManager();
        for (pugi::xml_node typeEl = root.first_child(); typeEl; typeEl = typeEl.next_sibling()) {
            if (typeEl.type() != pugi::node_element) continue;
            const uint8_t fileType = FileTypeIdByName(typeEl.name());
            // Unknown file types, like engines without a registered debugger below, yield no
            // command, and their elements stay in the document as they are.
            if (fileType == 0) continue;
            for (pugi::xml_node engineEl = typeEl.first_child(); engineEl; engineEl = engineEl.next_sibling()) {
                if (engineEl.type() != pugi::node_element) continue;
                const std::string engine = engineEl.name();
                TCustomDebugger* debugger = nullptr;
                if (!manager.FindDebugger(engine, debugger)) continue;
                int32_t id = 0;
                pugi::xml_attribute idAttr = engineEl.attribute("id");
                // Starting at the end sends a missing id, an unreadable one and one no longer in
                // the set down the same path to a new number.
                auto it = free.end();
                if (idAttr && TryParseInt(idAttr.value(), id)) it = free.find(id);
                if (it != free.end()) {
                    free.erase(it);
                } else {
                    id = nextId++;
                    if (!idAttr) idAttr = engineEl.append_attribute("id");
                    idAttr.set_value(std::to_string(id).c_str());
                    changed = true;
                }
                TCommandInfo* c = AddCommandInfo(data.Commands, fileType, engineEl.attribute("caption").value(), id,
                                                 engineEl.attribute("shortCaption").value());
                c->Exe = engineEl.attribute("exe").value();
                c->Params = engineEl.attribute("params").value();
                c->WorkingDir = engineEl.attribute("WorkingDir").value();
                c->Port = StrToIntDefault(engineEl.attribute("port").value(), 0);
                c->Host = engineEl.attribute("host").value();
                c->DebuggerName = engine;
                c->Owner = debugger;
                if (IsBrowserEngine(engine)) {
                    // Only the exact text "1" chooses the default profile; a missing attribute or
                    // "true" gives a separate one.
                    c->DefaultProfile = std::string_view(engineEl.attribute("DefaultProfile").value()) == "1";
                    c->SeparateProfile = !c->DefaultProfile;
                }
                c->Console = debugger->RunsInConsole(fileType) || fileType == 11 || fileType == 17 || fileType == 35;
                c->RunOnServer = fileType == 3 || fileType == 4 || fileType == 5;
                if (engine == "ie" || engine == "wsh") {
                    c->NoCheck = true;
                }
            }
        }
        // Root is a handle into doc, which is freed when this function returns, so a receiver must
        // not keep it.
        data.Root = root;
        // Cleared before the hand-over; a receiver that edits the nodes sets it to have the
        // document written below.
        data.Modified = false;
        // The event number is allocated in InitUICfg; until then it is 0 and the manager is called
        // directly.
        if (DebugConfigLoadedEventId > 0) FireAppEvent(DebugConfigLoadedEventId, &data);
        else manager.OnDebugConfigLoaded(data);
        if (changed || data.Modified) WriteDebugConfig(*doc, fileName);
    } catch (const std::exception& e) {
        if (reportErrors) ShowErrorBox(e.what());
    }
}

}  // namespace

void GetUICfgFileName(std::string& path) { path = GetUserAppFolder(true) + "ui.xml"; }
void GetDebugCfgFileName(std::string& path) { path = GetUserAppFolder(true) + "debug.xml"; }

std::string UICfgFileName() {
    std::string p;
    GetUICfgFileName(p);
    return p;
}

std::string DebugCfgFileName() {
    std::string p;
    GetDebugCfgFileName(p);
    return p;
}

// Reads silently and drops the changed result; an error at this point shows no box.
void LoadDebugConfig() {
    if (gDebugConfigRead) return;
    bool changed = false;
    ReloadDebugConfig(changed, false);
}

void ReloadDebugConfig(bool& changed, bool reportErrors) {
    // Set before reading, so a missing or broken file isn't tried again by LoadDebugConfig; a
    // direct call here still reads it.
    gDebugConfigRead = true;
    ReadDebugConfig(changed, reportErrors);
}

void ResetDebugConfig() { gDebugConfigRead = false; }

}  // namespace orvik
