#include "parsers/jstree/js_tree_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include <sys/stat.h>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/core/caught.h"
#include "foundation/text/json.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// What a file was just before it was read: a file written since then differs in one of these.
struct TFileStamp {
    bool Valid = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};

    static TFileStamp Of(const std::string& fileName) {
        TFileStamp s;
        struct stat st {};
        if (::stat(fileName.c_str(), &st) != 0) return s;
        s.Valid = true;
        s.Device = st.st_dev;
        s.Inode = st.st_ino;
        s.Size = st.st_size;
        s.Modified = st.st_mtim;
        s.Changed = st.st_ctim;
        return s;
    }
    bool Same(const TFileStamp& o) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return Valid && o.Valid && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               same(Modified, o.Modified) && same(Changed, o.Changed);
    }
};

struct TAheadTree {
    std::string FileName;
    std::mutex Lock;
    std::condition_variable Done;
    bool Reading = false;  // the batch's thread reads the text now
    bool Read = false;     // Text is the file's text, as it was at Stamp
    TFileStamp Stamp;
    bool Finished = false;
    bool Parsed = false;
    std::shared_ptr<const std::string> Text;
    IPtr<IJsonObject> Root;
};

std::mutex gLock;
std::vector<std::shared_ptr<TAheadTree>> gTrees;  // started and not yet taken

void Forget(const std::shared_ptr<TAheadTree>& tree) {
    std::lock_guard g(gLock);
    std::erase(gTrees, tree);
}

// The batch of one loop: its thread reads the trees in order; the end waits for it. A std::async
// thread, not a TThread of the registry: the batch's owner (a fill, possibly on the main thread)
// must wait for it without running queued main-thread calls inside the fill, as TThread::WaitFor
// would there; the owner's scope ends it, so a stopped fill thread never leaves it running.
class TAheadBatch {
public:
    explicit TAheadBatch(std::vector<std::pair<IPtr<ILangsFile>, std::shared_ptr<TAheadTree>>> work)
        : FWork(std::move(work)) {
        FThread = std::async(std::launch::async, [this] { Run(); });
    }
    ~TAheadBatch() {
        FThread.wait();
        for (auto& [file, tree] : FWork) Forget(tree);
    }

private:
    void Run() {
        for (auto& [file, tree] : FWork) {
            {
                std::lock_guard g(tree->Lock);
                tree->Reading = true;
            }
            const TFileStamp stamp = TFileStamp::Of(tree->FileName);
            auto text = std::make_shared<std::string>();
            bool read = false;
            try {
                read = GetLangsFilesList() && GetLangsFilesList()->GetFileText(file, nullptr, *text);
            } catch (...) {
                LogCaught("Reading " + tree->FileName + " ahead");
                read = false;
            }
            {
                // The fill of this file takes the text from here instead of reading it again.
                std::lock_guard g(tree->Lock);
                tree->Reading = false;
                tree->Read = read;
                tree->Stamp = stamp;
                tree->Text = text;
                tree->Done.notify_all();
            }
            IPtr<IJsonObject> root;
            bool parsed = false;
            try {
                parsed = read && GetJsTreeParser()(*text, tree->FileName, root) && root;
            } catch (...) {
                LogCaught("Parsing " + tree->FileName + " ahead");
                parsed = false;
            }
            std::lock_guard g(tree->Lock);
            tree->Parsed = parsed;
            tree->Root = std::move(root);
            tree->Finished = true;
            tree->Done.notify_all();
        }
    }

    std::vector<std::pair<IPtr<ILangsFile>, std::shared_ptr<TAheadTree>>> FWork;
    std::future<void> FThread;
};

}  // namespace

std::shared_ptr<void> ParseJsTreesAhead(const std::vector<IPtr<ILangsFile>>& files) {
    std::vector<std::pair<IPtr<ILangsFile>, std::shared_ptr<TAheadTree>>> work;
    // The files are asked before gLock is taken: a file's lock is held by callers that then take
    // gLock (a fill that looks for its read-ahead text).
    std::vector<std::pair<IPtr<ILangsFile>, std::string>> candidates;
    for (const IPtr<ILangsFile>& file : files) {
        // An editor's text is read on the main thread, which may be the one that waits here.
        if (!file || !IsJsTreeFileType(file->GetFileType()) || file->HasFlag(12)) continue;
        candidates.emplace_back(file, file->GetFileName());
    }
    std::lock_guard g(gLock);
    for (auto& [file, name] : candidates) {
        // A fill of a file read ahead loads the same definition files again: they are on their way.
        if (std::any_of(gTrees.begin(), gTrees.end(), [&](const auto& t) { return t->FileName == name; })) continue;
        auto tree = std::make_shared<TAheadTree>();
        tree->FileName = std::move(name);
        work.emplace_back(file, tree);
        gTrees.push_back(tree);
    }
    if (work.empty()) return nullptr;
    // The thread begins with the first file at once: a fill of that file waits for this read
    // rather than reading the file itself. (No other thread sees the trees before gLock is free.)
    work.front().second->Reading = true;
    std::vector<std::shared_ptr<TAheadTree>> trees;
    for (const auto& item : work) trees.push_back(item.second);
    try {
        return std::make_shared<TAheadBatch>(std::move(work));
    } catch (...) {
        // No thread: nothing is read or parsed ahead.
        for (const auto& tree : trees) std::erase(gTrees, tree);
        throw;
    }
}

std::shared_ptr<const std::string> JsTreeTextReadAhead(const std::string& fileName) {
    std::shared_ptr<TAheadTree> tree;
    {
        std::lock_guard g(gLock);
        for (const auto& t : gTrees)
            if (t->FileName == fileName) {
                tree = t;
                break;
            }
    }
    if (!tree) return nullptr;
    std::unique_lock g(tree->Lock);
    // A read under way is waited for; one not begun is not: the batch's thread may be busy with
    // an earlier file's parse for a while.
    tree->Done.wait(g, [&] { return !tree->Reading; });
    if (!tree->Read) return nullptr;
    std::shared_ptr<const std::string> text = tree->Text;
    const TFileStamp stamp = tree->Stamp;
    g.unlock();
    // A file written since it was read is read again.
    return stamp.Same(TFileStamp::Of(fileName)) ? text : nullptr;
}

bool TakeJsTreeParsedAhead(const std::string& fileName, const std::string& text, IPtr<IJsonObject>& root) {
    std::shared_ptr<TAheadTree> tree;
    {
        std::lock_guard g(gLock);
        for (auto it = gTrees.begin(); it != gTrees.end(); ++it)
            if ((*it)->FileName == fileName) {
                tree = *it;
                gTrees.erase(it);
                break;
            }
    }
    if (!tree) return false;
    std::unique_lock g(tree->Lock);
    tree->Done.wait(g, [&] { return tree->Finished; });
    // A file changed since it was read is parsed again by its fill.
    if (!tree->Parsed || !tree->Text || *tree->Text != text) return false;
    root = std::move(tree->Root);
    return true;
}

}  // namespace orvik
