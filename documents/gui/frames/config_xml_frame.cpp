/*
 * Ties a configuration file's document to its entry in the configuration manager. Construction and
 * destruction keep a count of open documents per entry, so that the entry's event handler is
 * registered once however many documents share it, and completion uses the tables of the entry's
 * kind.
 */
#include "documents/gui/frames/config_xml_frame.h"

#include <map>
#include <mutex>

#include "foundation/core/app_events.h"
#include "foundation/settings/config_files.h"
#include "libmodels/markup/dm_html.h"

namespace orvik {

namespace {

// One handler serves every document of an entry: it is registered with the first document and
// unregistered with the last.
std::mutex gEntryLock;
// Call this only with gEntryLock held; the map has no lock of its own.
std::map<int, int>& OpenCounts() {
    static std::map<int, int> counts;
    return counts;
}

}  // namespace

const TChildFrameClass& TfmeConfigXmlChild::ConfigXmlFrameClass() {
    static const TChildFrameClass cls = [] {
        TChildFrameClass c;
        c.Name = "TfmeConfigXmlChild";
        c.QueryReload = [](const std::string&, IPtr<IInterface>& data) {
            data = nullptr;
            return true;
        };
        c.CreateChild = [](const std::string& fileName) -> TCustomChildFrame* { return CreateConfigXmlChild(fileName); };
        c.Parent = &TfmeChild::TextFrameClass();
        return c;
    }();
    return cls;
}

TfmeConfigXmlChild* CreateConfigXmlChild(const std::string& fileName) {
    return TCustomChildFrame::CreateChildOf<TfmeConfigXmlChild>(fileName, fileName);
}

TfmeConfigXmlChild::TfmeConfigXmlChild(const std::string& fileName) {
    FConfigIndex = ConfigManager().IndexOfFile(fileName);
    TConfigFileInfo* info = nullptr;
    if (FConfigIndex < 0 || !ConfigManager().GetItem(FConfigIndex, info) || !info->Handler.Call) return;
    std::lock_guard lock(gEntryLock);
    // The old count decides: 0 registers, while a second document only raises 1 to 2. The lock
    // covers both steps, so that a closing document cannot unregister in between.
    if (OpenCounts()[FConfigIndex]++ == 0)
        RegisterAppEvents(info->Handler, std::vector<int>(info->EventIds.begin(), info->EventIds.end()), false);
}

TfmeConfigXmlChild::~TfmeConfigXmlChild() {
    TConfigFileInfo* info = nullptr;
    // The same conditions as in the constructor, so that a document which was not counted does not
    // lower the count.
    if (FConfigIndex < 0 || !ConfigManager().GetItem(FConfigIndex, info) || !info->Handler.Call) return;
    std::lock_guard lock(gEntryLock);
    auto it = OpenCounts().find(FConfigIndex);
    if (it == OpenCounts().end()) return;
    if (--it->second == 0) {
        OpenCounts().erase(it);
        UnregisterAppEventsAll(info->Handler);
    }
}

int TfmeConfigXmlChild::OpenDocumentsOfEntry(int index) {
    std::lock_guard lock(gEntryLock);
    auto it = OpenCounts().find(index);
    return it == OpenCounts().end() ? 0 : it->second;
}

// The base class goes first; the entry's tables are then set on top of its result.
void TfmeConfigXmlChild::UpdateCompletionScope() {
    TfmeChild::UpdateCompletionScope();
    TConfigFileInfo* info = nullptr;
    if (FConfigIndex >= 0 && ConfigManager().GetItem(FConfigIndex, info)) dmHtml().SetDocTypeTables(info->Kind);
}

}  // namespace orvik
