/*
 * Collects the names of files to delete and removes them in CleanupTempFiles. AddTempFile fills a
 * list in memory; a cleanup can first append the names saved by an earlier one, then tries to
 * delete them and saves what failed for another try. FreeTempFileList forgets the names without
 * deleting or saving, so it belongs after the cleanup.
 */
#include "documents/files/temp_file_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>

#include "foundation/core/caught.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

namespace {

struct TTempList {
    // Recursive because CleanupTempFiles holds it while calling GetTempFilesListName, which locks
    // again; a plain mutex would deadlock there.
    std::recursive_mutex Lock;
    std::vector<std::string> Files;
    std::string ListName;
};

TTempList& List() {
    static TTempList list;
    return list;
}

// Deleted silently; false only when the file is still there afterwards for a reason worth a retry.
bool DeleteListed(const std::string& name) {
    // Relative names would act on whatever folder the process runs in; folders are never ours.
    if (!IsAbsolutePath(name)) return true;
    struct stat st {};
    // lstat looks at a link itself, so a symbolic link fails the regular-file test below and is
    // dropped with its target untouched. A name listed twice ends here the second time, as already
    // gone.
    if (::lstat(name.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) return true;
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void AddTempFile(const std::string& fileName) {
    if (fileName.empty()) return;
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    l.Files.push_back(fileName);
}

std::vector<std::string> GetTempFiles() {
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    return l.Files;
}

std::string GetTempFilesListName() {
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    // An empty name stands for the default, so setting an empty name brings the default back at
    // the next call.
    if (l.ListName.empty()) l.ListName = GetUserTemplateFolder() + "Styles/CSSRelFiles.tx";
    return l.ListName;
}

void SetTempFilesListName(const std::string& fileName) {
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    l.ListName = fileName;
}

void CleanupTempFiles(bool loadSaved) {
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    const std::string listName = GetTempFilesListName();
    if (loadSaved && CheckFileExists(listName)) {
        std::ifstream in(listName, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) l.Files.push_back(line);
        }
    }
    std::vector<std::string> kept;
    // Walking backwards while inserting at the front keeps the original order: from A, B, C with A
    // and C failing, kept becomes C, then A, C.
    for (auto it = l.Files.rbegin(); it != l.Files.rend(); ++it) {
        try {
            if (!DeleteListed(*it)) kept.insert(kept.begin(), *it);
        } catch (...) {
            LogCaught("Deleting the temporary file " + *it);
            kept.insert(kept.begin(), *it);
        }
    }
    l.Files = kept;
    if (!l.Files.empty()) {
        std::string text;
        for (const std::string& f : l.Files) text += f + "\n";
        ForceDirs(GetFileDir(listName));
        WriteFileAtomic(listName, text);
    } else if (CheckFileExists(listName)) {
        ::unlink(listName.c_str());
    }
}

void FreeTempFileList() {
    TTempList& l = List();
    std::lock_guard lock(l.Lock);
    l.Files.clear();
    l.ListName.clear();
}

}  // namespace orvik
