/*
 * Keeps the most recent names first in two bounded lists and stores them in ini sections. Update
 * picks the list, removes the name from it and puts it back at its new position, so a name is not
 * listed twice; ReadRecentList filters out entries that are gone from the disk.
 */
#include "shell/desktop/recent_lists.h"

#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"

namespace orvik {

namespace {

void RemoveName(TStrArray& list, const std::string& name) {
    // Runs backwards so that erasing an entry does not shift the ones still to be checked.
    for (size_t i = list.size(); i-- > 0;)
        if (IsSameFileName(list[i], name)) list.erase(list.begin() + std::ptrdiff_t(i));
}

}  // namespace

void TRecentLists::Update(const std::string& fileName, bool insertLate, bool remove, bool filesOnly,
                          bool afterStartUp, const std::function<bool(const std::string&)>& isProjectFile) {
    if (fileName.empty() || HasFileExt(fileName, ".qxt")) return;
    TStrArray* list = &Files;
    int max = MaxFiles, shown = FilesShown;
    if ((isProjectFile && isProjectFile(fileName)) || CheckDirExists(fileName)) {
        if (filesOnly) return;
        list = &Projects;
        max = MaxProjects;
        shown = ProjectsShown;
    }
    // Set after the early returns, so an ignored name does not mark the lists, but a removal does
    // even when nothing matched.
    if (afterStartUp) Changed = true;
    RemoveName(*list, fileName);
    if (remove) return;
    // Checked after the removal: in a full list of 100, reopening a listed file leaves 99 and
    // costs no other entry, while a new name pushes out the last one.
    if (int(list->size()) >= max) list->pop_back();
    // For files a late insert goes to index 20, just behind the shown ones; a list of 8 gets it at
    // index 8.
    size_t at = insertLate ? std::min(size_t(shown), list->size()) : 0;
    list->insert(list->begin() + std::ptrdiff_t(at), fileName);
}

void TRecentLists::RemoveEverywhere(const std::string& fileName, bool afterStartUp) {
    if (afterStartUp) Changed = true;
    RemoveName(Files, fileName);
    RemoveName(Projects, fileName);
}

void WriteRecentList(IFPIniFileUTF8* ini, const std::string& section, const TStrArray& list) {
    // Without this, a list that became shorter would leave its old higher-numbered keys behind.
    ini->EraseSection(section);
    for (size_t i = 0; i < list.size(); ++i) ini->WriteString(section, std::to_string(i), list[i]);
}

TStrArray ReadRecentList(IFPIniFileUTF8* ini, const std::string& section, bool foldersAllowed,
                         const std::function<bool(const std::string&)>& exists) {
    TStrArray r;
    IPtr<IFPStringListUTF8> values = ini->ReadSectionValues(section);
    for (int i = 0; i < values->GetCount(); ++i) r.push_back(values->GetValueFromIndex(i));
    for (size_t i = r.size(); i-- > 0;) {
        // With no exists function, only existing folders can stay, and only where they are
        // allowed.
        bool keep = (exists && exists(r[i])) || (foldersAllowed && CheckDirExists(r[i]));
        if (!keep) r.erase(r.begin() + std::ptrdiff_t(i));
    }
    return r;
}

}  // namespace orvik
