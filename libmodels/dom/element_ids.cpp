// Element type names and the element-id index.
#include "libmodels/dom/element_ids.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace orvik {

namespace {

// Turns tag names into element type names and keeps an index from element ids to the type and file
// that declare them. AddId gives the file a number and inserts the id in sorted order; RemoveFile
// uses that number to drop the file's ids before they are added afresh. ProjectClosing empties the
// index but not the held models, from which ProjectOpened fills it again. The list methods take
// FLock themselves, while the two named Locked count on the caller holding it.
struct TTagInterface {
    const char* Tag;
    const char* Interface;
};

// Sorted by tag.
constexpr TTagInterface kTagInterfaces[] = {
    {"a", "Anchor"},        {"basefont", "BaseFont"}, {"br", "BR"},           {"caption", "TableCaption"},
    {"col", "TableCol"},    {"datalist", "DataList"}, {"del", "Mod"},         {"dl", "DList"},
    {"fieldset", "FieldSet"}, {"frameset", "FrameSet"}, {"h1", "Heading"},    {"h2", "Heading"},
    {"h3", "Heading"},      {"h4", "Heading"},        {"h5", "Heading"},      {"h6", "Heading"},
    {"hr", "HR"},           {"iframe", "IFrame"},     {"img", "Image"},       {"ins", "Mod"},
    {"isindex", "IsIndex"}, {"ol", "OList"},          {"optgroup", "OptGroup"}, {"p", "Paragraph"},
    {"textarea", "TextArea"}, {"tfoot", "TableSection"}, {"thead", "TableSection"}, {"tr", "TableRow"},
    {"ul", "UList"},
};

// Only points at the index and does not own it, so it has to be set to null before the list is
// destroyed.
std::atomic<TElementByIdList*> GList{nullptr};

// Gives the first entry whose key is not less than the one sought, so callers must still test for
// the end and for an equal key. The vector has to be sorted bytewise.
template <class V>
auto Lower(std::vector<std::pair<std::string, V>>& v, const std::string& key) {
    return std::lower_bound(v.begin(), v.end(), key, [](const auto& e, const std::string& k) { return e.first < k; });
}

}  // namespace

// The result is cleared before the tag name is read, so the two arguments must be different
// strings.
void GetHtmlElementTypeName(const std::string& tagName, std::string& typeName) {
    typeName.clear();
    if (tagName.empty()) return;
    if (tagName.find(':') != std::string::npos) {
        typeName = "HTMLElement";
        return;
    }
    const std::string tag = LowerCase(tagName);
    std::string face;
    const auto* end = std::end(kTagInterfaces);
    // The binary search needs the table in byte order and the tag in lower case: "H3" is sought as
    // "h3" and gives "HTMLHeadingElement".
    const auto* at = std::lower_bound(std::begin(kTagInterfaces), end, tag,
                                      [](const TTagInterface& e, const std::string& k) { return e.Tag < k; });
    if (at != end && tag == at->Tag) {
        face = at->Interface;
    } else {
        face = tag;
        if (face[0] >= 'a' && face[0] <= 'z') face[0] = char(face[0] - 'a' + 'A');
    }
    typeName = "HTML" + face + "Element";
}

TElementByIdList* GetElementByIdList() { return GList.load(); }
void SetElementByIdList(TElementByIdList* list) { GList.store(list); }

TElementByIdList::TElementByIdList() = default;

TElementByIdList::~TElementByIdList() { UnregisterEvents(); }

// A file's number is its position in FFileNumbers. Names are only appended there until
// ProjectClosing clears the vector together with FFiles and FIds, so a number stored in an id
// record stays valid. A null file is recorded under the empty name but not held.
int32_t TElementByIdList::FileNumberLocked(const IPtr<ILangsFile>& file) {
    const std::string name = file ? file->GetFileName() : std::string();
    auto at = Lower(FFiles, name);
    if (at == FFiles.end() || at->first != name) {
        TElementByIdFileRec rec;
        rec.File = file;
        rec.FileAge = GetFileAge(name);
        FFiles.insert(at, {name, rec});
        FFileNumbers.push_back(name);
    }
    // Checked by model, not by name, so a second model of a file already recorded is held too.
    if (file && std::find(FHeld.begin(), FHeld.end(), file) == FHeld.end()) FHeld.push_back(file);
    return int32_t(std::find(FFileNumbers.begin(), FFileNumbers.end(), name) - FFileNumbers.begin());
}

void TElementByIdList::AddIdLocked(const IPtr<ILangsFile>& file, const std::string& id, const std::string& typeName) {
    TElementByIdRec rec;
    rec.TypeName = typeName;
    rec.FileNumber = FileNumberLocked(file);
    // Ids may repeat (several pages declare one): each stays, the first found answers.
    auto at = std::upper_bound(FIds.begin(), FIds.end(), id,
                               [](const std::string& k, const auto& e) { return k < e.first; });
    // Going in behind equal ids keeps the order of arrival: if two pages both add "menu", FindId
    // answers with the first until RemoveFile takes that page's ids out.
    FIds.insert(at, {id, rec});
}

void TElementByIdList::AddId(const IPtr<ILangsFile>& file, const std::string& id, const std::string& typeName) {
    if (id.empty()) return;
    std::lock_guard lock(FLock);
    AddIdLocked(file, id, typeName);
}

// The file record and its number stay, so ids added later for the same name get the same number
// again.
void TElementByIdList::RemoveFile(const std::string& fileName) {
    std::lock_guard lock(FLock);
    auto at = Lower(FFiles, fileName);
    if (at == FFiles.end() || at->first != fileName) return;
    at->second.FileAge = GetFileAge(fileName);
    const int32_t number =
        int32_t(std::find(FFileNumbers.begin(), FFileNumbers.end(), fileName) - FFileNumbers.begin());
    // Removal keeps the order of the remaining entries, which the binary searches over FIds depend
    // on.
    std::erase_if(FIds, [number](const auto& e) { return e.second.FileNumber == number; });
}

void TElementByIdList::WatchFile(const IPtr<ILangsFile>& file) {
    if (!file) return;
    std::lock_guard lock(FLock);
    if (std::find(FWaiting.begin(), FWaiting.end(), file) == FWaiting.end()) FWaiting.push_back(file);
}

bool TElementByIdList::FindFile(const std::string& fileName, TElementByIdFileRec& rec) {
    std::lock_guard lock(FLock);
    auto at = Lower(FFiles, fileName);
    if (at == FFiles.end() || at->first != fileName) return false;
    rec = at->second;
    return true;
}

bool TElementByIdList::FindId(const std::string& id, TElementByIdRec& rec) {
    std::lock_guard lock(FLock);
    auto at = Lower(FIds, id);
    if (at == FIds.end() || at->first != id) return false;
    rec = at->second;
    return true;
}

std::vector<std::string> TElementByIdList::GetIds() {
    std::lock_guard lock(FLock);
    std::vector<std::string> ids;
    // Equal ids are neighbours in the sorted vector, so comparing with the last one taken is
    // enough to list each id once. Count, in contrast, counts the repeats.
    for (const auto& e : FIds)
        if (ids.empty() || ids.back() != e.first) ids.push_back(e.first);
    return ids;
}

int32_t TElementByIdList::Count() {
    std::lock_guard lock(FLock);
    return int32_t(FIds.size());
}

bool TElementByIdList::IsWaiting(const IPtr<ILangsFile>& file) {
    std::lock_guard lock(FLock);
    return std::find(FWaiting.begin(), FWaiting.end(), file) != FWaiting.end();
}

int32_t TElementByIdList::HeldCount() {
    std::lock_guard lock(FLock);
    return int32_t(FHeld.size());
}

void TElementByIdList::ProjectClosing() {
    std::lock_guard lock(FLock);
    FIds.clear();
    FFiles.clear();
    FFileNumbers.clear();
    FWaiting.clear();
}

void TElementByIdList::ProjectOpened() {
    std::lock_guard lock(FLock);
    // Iterates over a copy because AddIdLocked can append to FHeld through FileNumberLocked, which
    // would invalidate the loop's iterators.
    const std::vector<IPtr<ILangsFile>> held = FHeld;
    for (const IPtr<ILangsFile>& file : held) {
        if (!file || !IsHtmlFileType(file->GetFileType())) continue;
        // Both bits must be set: flags of 0x80 alone give 0x80, not 0x90, and the model is
        // skipped.
        if ((file->GetFlags() & 0x90) != 0x90) continue;
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        if (!items) continue;
        TLangsVarInfArray recs;
        items->GetItems(recs);
        for (const TLangsVarInfRec& rec : recs)
            if (rec.Kind == ikId) AddIdLocked(file, rec.Name, rec.TypeName);
    }
}

void TElementByIdList::FillStateChanged(const IPtr<ILangsFile>& file, uint8_t state) {
    if (state != 1 || !file) return;
    std::lock_guard lock(FLock);
    std::erase(FWaiting, file);
}

void TElementByIdList::RegisterEvents() {
    // The flag keeps a second call from registering the handlers twice. They capture this, so they
    // must be gone before the object is; the destructor sees to that.
    if (FRegistered) return;
    FRegistered = true;
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "closing", [this](void*, bool&, int&) { ProjectClosing(); }));
    RegisterAppEvent(AppEventProjectOpened, AppEventProc(this, "opened", [this](void*, bool&, int&) { ProjectOpened(); }));
    RegisterAppEvent(LangsFillStateEvent(), AppEventProc(this, "fill", [this](void* data, bool&, int&) {
                         auto* filler = static_cast<TLangsFillFileItems*>(data);
                         if (filler) FillStateChanged(filler->File, filler->FillState);
                     }));
}

void TElementByIdList::UnregisterEvents() {
    if (!FRegistered) return;
    FRegistered = false;
    UnregisterAppEventObject(this);
}

}  // namespace orvik
