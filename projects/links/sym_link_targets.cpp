/*
 * Translates paths between a linked form and the real one, using a sorted table of target folders
 * that each carry their link folders. Opening a project records the link above its folder as a
 * temporary entry, and closing it drops such entries; the program folder's entry is permanent.
 * TryResolve first looks for links on the disk, then for a recorded link leading to the path, and
 * may itself add entries. FLock guards the table and the project fields, and the disk lookups for
 * links run outside it.
 */
#include "projects/links/sym_link_targets.h"

#include <algorithm>

#include "codemodel/registries/project_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Empty stays empty, so a missing folder never turns into the root "/".
std::string Slashed(const std::string& dir) { return dir.empty() ? dir : IncludeTrailingPathDelimiter(dir); }

// The separator is part of the prefix, so "/a/b" holds "/a/b/c" but neither "/a/bc" nor "/a/b"
// itself. An empty folder holds nothing.
bool Inside(const std::string& folder, const std::string& path) {
    return !folder.empty() && FileNameStartsWith(Slashed(folder), path);
}

int CompareNames(const std::string& a, const std::string& b) { return CompareTextUTF8(a, b); }

}  // namespace

TSymLinkTargets::TSymLinkTargets() {
    std::string anchor, target;
    const std::string program = GetProgramFolder();
    // The appended name puts the program folder among the parents of the path being searched, so a
    // link at that folder itself is found too.
    FAppAnchored = !program.empty() && FindExistingParent(program + "orvik", anchor);
    if (FAppAnchored) TryAddLink(anchor, target, false);
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "links", [this](void*, bool&, int&) { ProjectClosing(); }));
    RegisterAppEvent(AppEventProjectOpening, AppEventProc(this, "links", [this](void* data, bool&, int&) {
                         auto* project = static_cast<TProjectBase*>(data);
                         ProjectOpening(project ? project->GetRootDir() : std::string());
                     }));
}

// The handlers capture this, so they have to go before the object does.
TSymLinkTargets::~TSymLinkTargets() { UnregisterAppEventObject(this); }

// Takes no lock itself; AddLink calls it with FLock held.
int TSymLinkTargets::FindTarget(const std::string& target) const {
    for (size_t i = 0; i < FTargets.size(); ++i)
        if (IsSameFileName(FTargets[i].Target, target)) return int(i);
    return -1;
}

// Both paths lose their trailing separator first, so "/a/b/" and "/a/b" share an entry. The
// returned index holds only until the table next changes.
int TSymLinkTargets::AddLink(const std::string& linkPath, const std::string& target, bool temporary) {
    std::lock_guard g(FLock);
    const std::string key = ExcludeTrailingPathDelimiter(target);
    const std::string link = ExcludeTrailingPathDelimiter(linkPath);
    int index = FindTarget(key);
    if (index < 0) {
        TTarget t;
        t.Target = key;
        t.Permanent = !temporary;
        auto at = std::lower_bound(FTargets.begin(), FTargets.end(), key,
                                   [](const TTarget& e, const std::string& k) { return CompareNames(e.Target, k) < 0; });
        index = int(at - FTargets.begin());
        FTargets.insert(at, std::move(t));
    } else if (!temporary) {
        // Permanence is raised but never lowered: a later temporary link leaves a permanent target
        // permanent.
        FTargets[size_t(index)].Permanent = true;
    }
    std::vector<std::string>& links = FTargets[size_t(index)].Links;
    auto at = std::lower_bound(links.begin(), links.end(), link);
    if (at == links.end() || *at != link) links.insert(at, link);
    return index;
}

// The target string is cleared before the path is read, so the two arguments must be different
// objects.
bool TSymLinkTargets::TryAddLink(const std::string& path, std::string& target, bool temporary) {
    target.clear();
    if (!ResolvePathLinks(path, target) || target.empty() || IsSameFileName(target, path)) return false;
    AddLink(path, target, temporary);
    return true;
}

uint8_t TSymLinkTargets::TryResolve(const std::string& path, std::string& result) {
    result.clear();
    if (path.empty() || path.find("://") != std::string::npos) return 0;
    std::string projectDir;
    bool projectAnchored;
    {
        // Copied so that the link lookups below can touch the disk without holding the lock.
        std::lock_guard g(FLock);
        projectDir = FProjectDir;
        projectAnchored = FProjectAnchored;
    }
    const std::string program = GetProgramFolder();
    const bool inProject = Inside(projectDir, path);
    const bool inProgram = Inside(program, path);
    // A linked folder above Path, or Path itself a link.
    std::string anchor, own;
    if (GetReparseTarget(path, own)) anchor = path;
    if (!anchor.empty() || FindExistingParent(path, anchor)) {
        // A path through a link: its target, unless the link belongs to the project or the program.
        std::string real;
        if (!ResolvePathLinks(path, real) || real.empty() || IsSameFileName(real, path)) return 0;
        // The linked form is kept in three cases: inside an anchored project; outside the project
        // but in the program folder; or outside both, with a target outside the program folder
        // too, while the project is anchored.
        const bool keep = (inProject && projectAnchored) || (!inProject && inProgram) ||
                          (!inProject && !inProgram && !Inside(program, real) && projectAnchored);
        if (keep) {
            std::string target;
            // Recorded although nothing is translated now, so that a later call with the target
            // path can find its way back to this link.
            TryAddLink(anchor, target, true);
            return 0;
        }
        result = real;
        return 2;
    }
    if ((projectAnchored && inProject) || (FAppAnchored && inProgram)) return 0;
    // A target path: the same file through a recorded link, one in the project preferred.
    std::lock_guard g(FLock);
    for (const TTarget& t : FTargets) {
        if (!Inside(t.Target, path)) continue;
        // With target "/data/src", link "/home/p/src" and path "/data/src/a/b.c", the rest is
        // "a/b.c" and the candidate "/home/p/src/a/b.c".
        const std::string rest = path.substr(Slashed(t.Target).size());
        for (const std::string& link : t.Links) {
            const std::string candidate = Slashed(link) + rest;
            if (!CheckFileExists(candidate)) continue;
            // Without a candidate in the project, the last existing one found is the result.
            result = candidate;
            if (Inside(projectDir, candidate)) return 1;
        }
    }
    return result.empty() ? 0 : 1;
}

void TSymLinkTargets::ResolvePath(const std::string& path, std::string& result) {
    if (TryResolve(path, result) == 0) result = path;
}

std::vector<TSymLinkTargets::TTarget> TSymLinkTargets::Targets() {
    std::lock_guard g(FLock);
    return FTargets;
}

void TSymLinkTargets::ProjectClosing() {
    std::lock_guard g(FLock);
    // Removal keeps the order of the remaining entries, which the binary search in AddLink relies
    // on.
    FTargets.erase(std::remove_if(FTargets.begin(), FTargets.end(), [](const TTarget& t) { return !t.Permanent; }),
                   FTargets.end());
    FProjectDir.clear();
    FProjectAnchored = false;
}

void TSymLinkTargets::ProjectOpening(const std::string& workingDir) {
    std::string anchor, target;
    // The added "." lets the working folder itself count as a parent, as in the constructor.
    const bool anchored = !workingDir.empty() && FindExistingParent(Slashed(workingDir) + ".", anchor);
    {
        std::lock_guard g(FLock);
        FProjectDir = Slashed(workingDir);
        FProjectAnchored = anchored;
    }
    if (anchored) TryAddLink(anchor, target, true);
}

TSymLinkTargets& GetSymLinkTargets() {
    // Never deleted, so the table stays usable during the destruction of other statics at exit.
    static auto* targets = new TSymLinkTargets();
    return *targets;
}

}  // namespace orvik
