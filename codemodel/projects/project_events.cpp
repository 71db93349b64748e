// The project data the code model receives: the active project's folder and the project filter.
#include "codemodel/projects/project_events.h"

#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <algorithm>

namespace orvik {

namespace {

// Sorted, no duplicates; Less orders and Same tells two entries apart.
template <class Same, class Less>
void AddSorted(std::mutex& lock, std::vector<std::string>& list, const std::string& s, Same same, Less less) {
    if (s.empty()) return;
    std::lock_guard g(lock);
    // The duplicate test walks the whole list with same, because same and less are separate rules
    // and equal entries need not be neighbours in sort order.
    for (const std::string& e : list)
        if (same(e, s)) return;
    // The binary search needs the list ordered by the same less on every call. With MaskLess, "A*"
    // added to "_*", "b*" lands between them, as it is compared as "a*".
    list.insert(std::upper_bound(list.begin(), list.end(), s, less), s);
}

bool MaskLess(const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); }
bool MaskSame(const std::string& a, const std::string& b) { return SameText(a, b); }
bool PathLess(const std::string& a, const std::string& b) { return a < b; }
bool PathSame(const std::string& a, const std::string& b) { return IsSameFileName(a, b); }

}  // namespace

std::string GetProjectRootFolder() { return ActiveProjectDir(); }

// One direct push keeps the list sorted, and no lock is needed while the object is still being
// constructed.
TProjectItemFilter::TProjectItemFilter() { FNameMasks.push_back("_*"); }

void TProjectItemFilter::AddNameMask(const std::string& mask) { AddSorted(FLock, FNameMasks, mask, MaskSame, MaskLess); }

void TProjectItemFilter::AddPathMask(const std::string& mask) { AddSorted(FLock, FPathMasks, mask, MaskSame, MaskLess); }

void TProjectItemFilter::AddExcludedPath(const std::string& path) {
    AddSorted(FLock, FExcludedPaths, path, PathSame, PathLess);
}

void TProjectItemFilter::RemoveExcludedPath(const std::string& path) {
    std::lock_guard g(FLock);
    for (auto it = FExcludedPaths.begin(); it != FExcludedPaths.end(); ++it)
        if (IsSameFileName(*it, path)) {
            // AddExcludedPath admits no second entry that compares the same, so the first match is
            // enough; returning here also avoids advancing the erased iterator.
            FExcludedPaths.erase(it);
            return;
        }
}

std::vector<std::string> TProjectItemFilter::GetNameMasks() {
    std::lock_guard g(FLock);
    // The copy is made before the guard lets go, so callers can walk their list while other
    // threads change this one.
    return FNameMasks;
}

std::vector<std::string> TProjectItemFilter::GetPathMasks() {
    std::lock_guard g(FLock);
    return FPathMasks;
}

std::vector<std::string> TProjectItemFilter::GetExcludedPaths() {
    std::lock_guard g(FLock);
    return FExcludedPaths;
}

bool TProjectItemFilter::IsExcluded(const std::string& relPath) {
    {
        std::lock_guard g(FLock);
        for (const std::string& p : FExcludedPaths)
            if (IsSameFileName(p, relPath)) return true;
        // Name masks see the last path part alone: "/src/_a.js" is tested as "_a.js" and fits
        // "_*", while "/_tmp/a.js" is tested as "a.js" and does not.
        const std::string name = GetFileName(relPath);
        for (const std::string& m : FNameMasks)
            if (MatchesMask(name, m)) return true;
        for (const std::string& m : FPathMasks)
            if (MatchesMask(relPath, m)) return true;
    }
    return false;
}

}  // namespace orvik
