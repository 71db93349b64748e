// The completion settings helper.
#include "codemodel/compsettings/completion_settings_helper.h"

#include "codemodel/completion/completion_entries.h"
#include "codemodel/compsettings/completion_settings_file.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "foundation/core/app_events.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/json_settings.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"

#include <fcntl.h>
#include <unistd.h>

namespace orvik {

namespace {
// A project is being saved (data: its settings store); a project's settings were loaded (data: the
// same store).

std::unique_ptr<TCodeCompletionHelper> GHelper;

// "codecomp<n>.ini" in the process's private temporary folder, made exclusively with the first free n.
std::string MakeTempProjectFile() {
    std::string dir = IncludeTrailingPathDelimiter(GetTempDir());
    ForceDirs(dir);
    for (int n = 1; n < 100000; ++n) {
        std::string name = dir + "codecomp" + std::to_string(n) + ".ini";
        // O_CREAT with O_EXCL tests and makes the name in one step, so two callers can't get the
        // same file; 0600 leaves it to the owner alone.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The file stays behind empty; it is opened again by name when a project is loaded
            // into it.
            return name;
        }
        // Only a taken name makes the next number worth trying. Any other error ends the search
        // with an empty name, and ProjectOpened then does nothing.
        if (errno != EEXIST) break;
    }
    return {};
}

// The part of a type text that names its source is "tl": a type-library entry.
bool IsTypeLibSpec(const std::string& spec) {
    // "T:tl*ProgId" gives the head "T:tl", and the part after its last colon is "tl". A text
    // without '*' comes back whole, which the size comparison rejects.
    std::string head = GetStrBeforeChar(spec, '*');
    if (head.size() == spec.size()) return false;
    size_t colon = head.rfind(':');
    if (colon == std::string::npos) return false;
    return SameText(Trim(std::string_view(head).substr(colon + 1)), "tl");
}
}  // namespace

TCodeCompletionHelper::TCodeCompletionHelper() {
    // Registered under this, the key by which the destructor removes all of the helper's handlers
    // at once. The settings files themselves wait for the first call that needs them.
    RegisterAppEvent(AppEventProjectSettingsLoaded, AppEventProc(this, "codecomp-opened", [this](void* d, bool&, int&) {
                         ProjectOpened(static_cast<TJSONConfig*>(d));
                     }));
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(this, "codecomp-saving", [this](void* d, bool&, int&) {
                         ProjectSaving(static_cast<TJSONConfig*>(d));
                     }));
}

TCodeCompletionHelper::~TCodeCompletionHelper() {
    // The order matters: first no new event may arrive, then FAlive expires so that a check
    // already queued does nothing, and only then do the files go.
    UnregisterAppEventObject(this);
    FAlive.reset();
    std::lock_guard lock(FLock);
    // Only the temporary project file is deleted from disk; the user's and the program's files
    // stay.
    if (ProjectFile && !ProjectFile->FileName.empty()) ::unlink(ProjectFile->FileName.c_str());
    ProjectFile.reset();
    UserFile.reset();
    ProgramFile.reset();
}

void TCodeCompletionHelper::EnsureFiles() {
    // Callers already hold FLock when they come here, so it has to be a recursive mutex.
    std::lock_guard lock(FLock);
    if (FFilesMade) return;
    FFilesMade = true;
    ProgramFile = std::make_unique<TCodeCompletionFile>(nullptr, GetDataFolder() + "codecomp.ini", 4);
    ProgramFile->Level = 4;
    std::string common = GetVendorCommonFolder(true);
    // Without a common folder the user file has no name, and writing a type to it then does
    // nothing.
    UserFile = std::make_unique<TCodeCompletionFile>(
        nullptr, common.empty() ? std::string() : IncludeTrailingPathDelimiter(common) + "codecomp.ini", 3);
    ProjectFile = std::make_unique<TCodeCompletionFile>(nullptr, MakeTempProjectFile(), 2);
    // The tick starts only with the files, as there is nothing to watch for changes before.
    if (!FTickRegistered) {
        FTickRegistered = true;
        RegisterAppEvent(AppEventTimerTick, AppEventMethod(this, &TCodeCompletionHelper::OnTimerTick));
    }
}

void TCodeCompletionHelper::SetUserFileName(const std::string& fileName) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    UserFile->SetFileName(fileName);
}

void TCodeCompletionHelper::GetUserFileName(std::string& fileName) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    fileName = UserFile->FileName;
}

void TCodeCompletionHelper::GetProgramFileName(std::string& fileName) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    fileName = ProgramFile->FileName;
}

void TCodeCompletionHelper::GetProjectFileName(std::string& fileName) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    fileName = ProjectFile->FileName;
}

void TCodeCompletionHelper::SetLanguage(uint8_t language) {
    // The second test lets the first call through even when language equals the initial value,
    // since the section names are still empty then. The slots are 0 language and host, 1 language,
    // 2 host, 3 language core: for a language named "js" on host 4 they are "js:nodejs", "js",
    // "nodejs" and "js_core".
    if (language == Language && !SectionNames[1].empty()) return;
    Language = language;
    std::string name = LanguageKindName(language);
    SectionNames[0].clear();
    SectionNames[1] = name;
    SectionNames[3] = name.empty() ? std::string() : name + "_core";
    CaseSensitive = GetLangsOptsList()->GetOpts(language)->CaseSensitive;
    // the host's section pair follows the new language
    uint8_t host = Host;
    // SetHost returns early for an unchanged host, so a different value is put in first; otherwise
    // slot 0 would keep the old language.
    Host = 255;
    SetHost(host);
}

void TCodeCompletionHelper::SetHost(uint8_t host) {
    if (host == Host) return;
    Host = host;
    switch (host) {
        case 1: SectionNames[2] = "html"; break;
        case 3: SectionNames[2] = "wsh"; break;
        case 4: SectionNames[2] = "nodejs"; break;
        case 5: SectionNames[2] = "python"; break;
        default: SectionNames[2].clear();
    }
    // The pair needs both parts: a host without a section name, such as 0 or 2, leaves it empty,
    // and lookups skip empty names.
    SectionNames[0] = SectionNames[2].empty() || SectionNames[1].empty() ? std::string()
                                                                         : SectionNames[1] + ":" + SectionNames[2];
}

bool TCodeCompletionHelper::FindEntryTypes(const std::string& name, TLangsVarInfRec& item, uint8_t language,
                                           const IPtr<ILangsFileItems>& items) {
    // A unique_lock, because the lock must be released and taken again in the middle of the
    // lookup.
    std::unique_lock lock(FLock);
    EnsureFiles();
    if (!items || name.empty()) return false;
    SetLanguage(language);
    TCodeCompletionEntryTypeInfo entry;
    uint8_t source = 0;
    std::string foundSection;
    TCodeCompletionFile* foundFile = nullptr;
    bool own = false;
    // An entry that is found but not reported as own doesn't count, and the search goes on in the
    // settings files.
    if (items->FindCompletionEntry(name, CaseSensitive, own, entry) && own) source = 1;

    // Looks Name up in the sections; the first section, then the first file, that knows it wins.
    auto search = [&]() -> bool {
        IPtr<ILangsFile> file = items->GetFile();
        SetHost(file ? file->GetHostKind() : 0);
        // The lists run from the most specific to the most general: type library, the libraries of
        // the items, then the language and host sections.
        std::vector<std::vector<std::string>> lists;
        if (Host == 2 || Host == 3) lists.push_back({"TypeLib"});
        std::vector<std::string> libSections;
        items->GetLibTexts(libSections);
        lists.push_back(libSections);
        if (file && file->HasFlag(3)) lists.push_back({SectionNames[2], SectionNames[3]});
        else lists.push_back({SectionNames[0], SectionNames[1], SectionNames[2], SectionNames[3]});
        TCodeCompletionFile* files[] = {ProjectFile.get(), UserFile.get(), ProgramFile.get()};
        // Sections form the outer loop, so a more specific section beats a nearer file: a name
        // under "js:nodejs" in the program file wins over the same name under "js" in the project
        // file.
        for (const auto& list : lists)
            for (const std::string& section : list) {
                if (section.empty()) continue;
                for (TCodeCompletionFile* f : files) {
                    uint8_t level;
                    if (f && f->FindEntry(section, name, level, entry, CaseSensitive)) {
                        source = level;
                        foundSection = section;
                        foundFile = f;
                        return true;
                    }
                }
            }
        return false;
    };
    // A hit in the items themselves skips the search and leaves foundFile null; the second lookup
    // below relies on source to tell the two cases apart.
    if (!source && !search()) return false;

    if (entry.File) {
        // Loading may parse and come back here: the lock is let go meanwhile.
        bool pending = entry.Unresolved;
        IPtr<ILangsFile> linked = entry.File;
        // The timer may reload sections while the lock is free. foundFile still points to the same
        // object afterwards, because the files are made once and reloaded in place.
        lock.unlock();
        if (items->GetFiller() && LoadLinkedFileHook) {
            IPtr<ILangsFile> loaded;
            LoadLinkedFileHook(linked->GetFileName(), items, loaded, true, false, false);
        }
        lock.lock();
        // An entry that was unresolved before the load is looked up again where it was found,
        // since the loaded file may now supply its type. If that finds nothing, the first result
        // stands.
        if (pending) {
            TCodeCompletionEntryTypeInfo again;
            bool found = false;
            if (source == 1) found = items->FindCompletionEntry(name, CaseSensitive, own, again) && own;
            else if (foundFile) {
                uint8_t level;
                found = foundFile->FindEntry(foundSection, name, level, again, CaseSensitive);
            }
            if (found) entry = again;
        }
    }

    std::string typeText = entry.TypeName;
    TCustomLangLibData* data = items->GetLibData();
    // With library data enabled the type text becomes a reference to the linked file, an
    // underscore and the type name. The name is taken from entry again because typeText has been
    // handed to EncodeItemRef.
    if (entry.File && data && data->Enabled) {
        EncodeItemRef('m', entry.File->GetId(), typeText);
        typeText += '_';
        typeText += entry.TypeName;
    }
    SetItemObjectType(item, typeText);
    item.Flags |= 0x40;
    // The marker tells where the type came from: 1 the items' own entry, 2 project, 3 user, 4
    // program defaults.
    item.SetMarker(source);
    item.SetTypeIndex(entry.TypeLibIndex);
    return true;
}

bool TCodeCompletionHelper::FindEntryTypeName(const std::string& name, std::string& typeName, uint8_t language,
                                              const IPtr<ILangsFileItems>& items) {
    // A scratch item receives the full result and only its type name is passed on; after a failed
    // lookup typeName stays empty.
    TLangsVarInfRec item;
    typeName.clear();
    if (!FindEntryTypes(name, item, language, items)) return false;
    typeName = item.TypeName;
    return true;
}

void TCodeCompletionHelper::SetEntryType(uint8_t level, const IPtr<ILangsFileItems>& items, uint8_t language,
                                         const std::string& newType, const std::string& name,
                                         const IPtr<ILangsFileItems>& contextItems) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    // Level 4 is directed to the user file, so the program defaults are never written from here.
    // Any level but 2, 3 or 4 leaves target null and changes nothing.
    TCodeCompletionFile* target = nullptr;
    if (level == 2) target = ProjectFile.get();
    else if (level == 3 || level == 4) target = UserFile.get();
    if (!target || name.empty()) return;
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    // For a file with this flag, a type without '*' goes to the project file whatever level was
    // asked; "T:tl*ProgId" keeps the requested target.
    if (!newType.empty() && file && file->HasFlag(4) && newType.find('*') == std::string::npos)
        target = ProjectFile.get();
    SetLanguage(language);
    if (newType.empty()) {
        RemoveEntryType(target, items, name);
        return;
    }
    uint8_t host = file ? file->GetHostKind() : 0;
    // Items whose file has no host of its own borrow the host of the place they are used from.
    if (!host && contextItems) {
        IPtr<ILangsFile> contextFile = contextItems->GetFile();
        if (contextFile) host = contextFile->GetHostKind();
    }
    SetHost(host);
    std::string section;
    TCustomLangLib* lib = items ? items->GetLib() : nullptr;
    // For hosts 2 and 3 the lookup reads "TypeLib" before all other sections. A name with a
    // type-library line there must be changed in that section, or the old line would go on hiding
    // the new choice.
    if (IsTypeLibSpec(newType) || HasTypeLibEntry(name)) section = "TypeLib";
    else if (lib && !lib->Text1.empty()) section = lib->Text1;
    // a library definition file is marked a definition file too: it is told apart first
    else if (file && file->HasFlag(3)) section = SectionNames[2];
    else if (file && file->GetLibraryDefinition()) section = SectionNames[3];
    else if (file && file->GetDefinition()) section = SectionNames[2];
    // The language and host pair is preferred; with host 0 it is empty and the plain language
    // section is used.
    if (section.empty()) section = SectionNames[0].empty() ? SectionNames[1] : SectionNames[0];
    if (section.empty()) return;
    target->SetEntryType(newType, name, CaseSensitive, section);
}

bool TCodeCompletionHelper::HasTypeLibEntry(const std::string& name) {
    // "TypeLib" is looked up only for these hosts: elsewhere a choice written there would never be found
    if (Host != 2 && Host != 3) return false;
    // Same file order as the lookup, and the first file that lists the name decides: a project
    // line of another kind answers false even if the program file has a "tl" line.
    for (TCodeCompletionFile* f : {ProjectFile.get(), UserFile.get(), ProgramFile.get()}) {
        std::string spec;
        if (f && f->FindEntryLine("TypeLib", name, CaseSensitive, spec)) return IsTypeLibSpec(spec);
    }
    return false;
}

void TCodeCompletionHelper::RemoveEntryType(TCodeCompletionFile* target, const IPtr<ILangsFileItems>& items,
                                            const std::string& name) {
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    // the language stays the one at the place (a script block of a page is not the page's language)
    SetHost(file ? file->GetHostKind() : 0);
    // Gathers the sections a lookup may read, because the name could have been filed in any of
    // them. Only target is changed, so an entry in another file can still give the name a type.
    std::vector<std::string> sections;
    if (items) items->GetLibTexts(sections);
    for (const std::string& s : SectionNames) sections.push_back(s);
    sections.push_back("TypeLib");
    // An empty type only removes, and a section that doesn't list the name returns before anything
    // is written.
    for (const std::string& section : sections)
        if (!section.empty()) target->SetEntryType("", name, CaseSensitive, section);
    // and the sections of the file's own language, with that language's letter case
    uint8_t fileLanguage = file ? file->GetHighlighterKind() : 0;
    if (!fileLanguage || fileLanguage == Language) return;
    // This also replaces CaseSensitive and the section names. The language is not put back
    // afterwards; lookups and changes set their own before they use it.
    SetLanguage(fileLanguage);
    for (const std::string& section : SectionNames)
        if (!section.empty()) target->SetEntryType("", name, CaseSensitive, section);
}

void TCodeCompletionHelper::ProjectOpened(TJSONConfig* config) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    if (!config || ProjectFile->FileName.empty()) return;
    // A project without this key yields an empty text, which clears out the entries of the project
    // opened before.
    std::string text = config->ReadString("/" + std::string(CodeCompProjectKey), "");
    std::string error;
    if (!WriteFileAtomic(ProjectFile->FileName, text, &error)) throw Exception(error);
    // Forced, because a write within a millisecond of the last loaded file time would otherwise
    // pass for unchanged.
    ProjectFile->Load(true);
}

void TCodeCompletionHelper::ProjectSaving(TJSONConfig* config) {
    std::lock_guard lock(FLock);
    EnsureFiles();
    if (!config) return;
    // The text comes from the temporary file on disk, which SetEntryType rewrites on each change,
    // so the saved project holds the latest choices.
    config->WriteString("/" + std::string(CodeCompProjectKey), ProjectFile->GetText());
    config->ResetCurrentKey();
}

bool TCodeCompletionHelper::CheckFilesChanged() {
    bool reloaded = false;
    {
        // The lock covers only the reloading and is released at the end of this block, before the
        // files list is called. The loop doesn't stop at the first changed file, so one check
        // picks up changes in all three.
        std::lock_guard lock(FLock);
        if (!FFilesMade) return false;
        for (TCodeCompletionFile* f : {ProjectFile.get(), UserFile.get(), ProgramFile.get()})
            if (f && f->Load(false)) reloaded = true;
    }
    if (reloaded)
        if (ILangsFilesList* files = GetLangsFilesIntf()) files->InvalidateAllFiles(true);
    return reloaded;
}

void TCodeCompletionHelper::OnTimerTick(void*, bool&, int&) {
    // the helper may be freed on the main thread before the queued check runs there
    std::weak_ptr<int> alive = FAlive;
    // The check runs on the main thread, and this may be touched there only after the token proves
    // the helper still exists.
    TThread::Synchronize(TThread::CurrentThread(), [this, alive] {
        if (!alive.expired()) CheckFilesChanged();
    });
}

// Null before the helper is created and again once it has been freed.
TCodeCompletionHelper* GetCodeCompletionHelper() { return GHelper.get(); }

namespace {
// Frees a helper still alive when the program ends, while the event hub it unregisters from exists.
struct THelperAtExit : TObject {
    ~THelperAtExit() override { FreeCodeCompletionHelper(); }
};
}  // namespace

void CreateCodeCompletionHelper() {
    if (GHelper) return;
    GHelper = std::make_unique<TCodeCompletionHelper>();
    // The flag outlives the helper: creating, freeing and creating again still registers a single
    // exit object.
    static bool atExit = false;
    if (!atExit) {
        atExit = true;
        FreeAtExit(std::make_unique<THelperAtExit>());
    }
}

// Does nothing when no helper exists, so the call at exit may follow an earlier explicit one.
void FreeCodeCompletionHelper() { GHelper.reset(); }

}  // namespace orvik
