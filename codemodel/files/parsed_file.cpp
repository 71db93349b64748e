// The file model stand-in, the live-models list and the file lookup.
#include "codemodel/files/parsed_file.h"

#include "codemodel/store/file_items_store.h"
#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"

#include <algorithm>
#include <atomic>

namespace orvik {

TFindFileHook FindFileHook;

uint64_t NewCodeModelId() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

namespace {
std::mutex& ModelsLock() {
    static auto* m = new std::mutex;  // outlives models freed at exit
    return *m;
}
std::vector<TILangsFile*>& Models() {
    static auto* list = new std::vector<TILangsFile*>;
    return *list;
}
// A counted reference to F unless its count already reached 0 (it is being destroyed).
IPtr<ILangsFile> TryRef(TILangsFile* f) {
    if (!f->TryAddRef()) return nullptr;
    IPtr<ILangsFile> p(f);
    f->Release();
    return p;
}
}  // namespace

bool TILangsFile::TryAddRef() noexcept {
    int n = FRefCount.load();
    while (n > 0)
        if (FRefCount.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

TILangsFile::TILangsFile(const std::string& fileName, uint8_t highlighterKind)
    : FId(std::to_string(NewCodeModelId())), FFileName(fileName), FHighlighterKind(highlighterKind) {
    FFileExists = !fileName.empty() && CheckFileExists(fileName);
    std::lock_guard lock(ModelsLock());
    Models().push_back(this);
}

TILangsFile::~TILangsFile() {
    std::lock_guard lock(ModelsLock());
    auto& m = Models();
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

IPtr<ILangsFile> TILangsFile::Create(const std::string& fileName, uint8_t highlighterKind) {
    IPtr<ILangsFile> file(new TILangsFile(fileName, highlighterKind));
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    file->GetObject()->SetItemsDirect(items);
    return file;
}

void TILangsFile::GetItems(IPtr<ILangsFileItems>& items) {
    std::lock_guard lock(FLock);
    items = FItems;
}

void TILangsFile::SetItemsDirect(const IPtr<ILangsFileItems>& items) {
    IPtr<ILangsFileItems> old = items;
    std::lock_guard lock(FLock);
    FItems.swap(old);  // the old store goes after the lock, so its teardown never runs under it
}

void TILangsFile::Close() {
    IPtr<ILangsFileItems> items;
    {
        std::lock_guard lock(FLock);
        items = std::move(FItems);
    }
    if (items) items->GetObject()->Discard(false);
}

#define LOCKED_GET(type, name, field) \
    type TILangsFile::name() {        \
        std::lock_guard lock(FLock);  \
        return field;                 \
    }
#define LOCKED_SET(type, name, field)     \
    void TILangsFile::name(type value) {  \
        std::lock_guard lock(FLock);      \
        field = value;                    \
    }
LOCKED_GET(std::string, GetFileName, FFileName)
LOCKED_GET(uint8_t, GetFileType, FFileType)
LOCKED_GET(uint8_t, GetHighlighterKind, FHighlighterKind)
LOCKED_GET(uint8_t, GetHostKind, FHostKind)
LOCKED_GET(bool, GetFileExists, FFileExists)
LOCKED_GET(bool, GetParsing, FParsing)
LOCKED_GET(bool, GetDefinition, FDefinition)
LOCKED_GET(bool, IsOutdated, FChanged)
LOCKED_GET(bool, GetChanged, FChanged)
LOCKED_GET(int64_t, GetVersion, FVersion)
LOCKED_GET(uint32_t, GetFlags, FFlags)
LOCKED_SET(uint8_t, SetHighlighterKind, FHighlighterKind)
LOCKED_SET(uint8_t, SetHostKind, FHostKind)
LOCKED_SET(bool, SetParsing, FParsing)
LOCKED_SET(int64_t, SetVersion, FVersion)
LOCKED_SET(uint32_t, SetFlags, FFlags)
LOCKED_GET(bool, GetLibraryDefinition, FLibraryDefinition)
LOCKED_GET(int32_t, GetDefinitionPriority, FDefinitionPriority)
LOCKED_SET(int32_t, SetDefinitionPriority, FDefinitionPriority)
LOCKED_GET(double, GetFillTime, FFillTime)
LOCKED_SET(double, SetFillTime, FFillTime)
#undef LOCKED_GET
#undef LOCKED_SET

void TILangsFile::SetDefinition(bool value) {
    std::lock_guard lock(FLock);
    if (value == FDefinition) return;
    FDefinition = value;
    if (!FLibraryDefinition) FDefinitionPriority = 90;
}

void TILangsFile::SetLibraryDefinition(bool value) {
    std::lock_guard lock(FLock);
    if (value == FLibraryDefinition) return;
    FLibraryDefinition = value;
    if (value) {
        SetDefinition(true);
        FDefinitionPriority = 80;
    } else {
        FDefinitionPriority = 0;
    }
}

void TILangsFile::SetChanged(bool value) {
    std::lock_guard lock(FLock);
    FChanged = value;
    if (value) FFillTime = 0;
    else FFlags &= ~(1u << 2);
}

bool TILangsFile::HasFlag(uint8_t bit) {
    std::lock_guard lock(FLock);
    return bit < 32 && (FFlags >> bit) & 1u;
}

void TILangsFile::SetFlag(uint8_t bit, bool value) {
    if (bit >= 32) return;
    std::lock_guard lock(FLock);
    if (value) FFlags |= 1u << bit;
    else FFlags &= ~(1u << bit);
}

std::vector<IPtr<ILangsFile>> GetAllFileModels() {
    std::vector<IPtr<ILangsFile>> out;
    std::lock_guard lock(ModelsLock());
    for (TILangsFile* f : Models())
        if (IPtr<ILangsFile> p = TryRef(f)) out.push_back(std::move(p));
    return out;
}

bool IsFileModelAlive(const void* obj) {
    if (!obj) return false;
    std::lock_guard lock(ModelsLock());
    for (TILangsFile* f : Models())
        if (f == obj) return true;
    return false;
}

bool FindLiveFileById(const std::string& id, IPtr<ILangsFile>& file) {
    file = nullptr;
    std::lock_guard lock(ModelsLock());
    for (TILangsFile* f : Models())
        if (f->GetId() == id) {
            file = TryRef(f);
            return bool(file);
        }
    return false;
}

bool FindFileModel(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag, uint8_t hostKind) {
    file = nullptr;
    if (!FindFileHook) return false;
    std::string path = ActiveProjectDir() + name;
    if (CheckFileExists(path)) return FindFileHook(path, file, flag);
    // The host folders of a host kind resolve the rest once the host-kind registry is built.
    return false;
}

void GetFilePortableName(const IPtr<ILangsFile>& file, std::string& name) {
    name.clear();
    if (!file) return;
    std::string fileName = file->GetFileName();
    if (file->HasFlag(3)) {
        name = fileName;
    } else if (file->HasFlag(4) || file->HasFlag(5)) {
        std::string root = ActiveProjectDir();
        name = fileName.size() >= root.size() ? fileName.substr(root.size()) : fileName;
    } else if (file->GetDefinition() && file->GetFileExists()) {
        std::string data = GetDataFolder();
        name = fileName.size() >= data.size() ? fileName.substr(data.size()) : fileName;
    } else {
        name = GetFileName(fileName);
    }
}

}  // namespace orvik
