#include "parsers/jstree/js_tree_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/text/json.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

struct TAheadTree {
    std::string FileName;
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Parsed = false;
    std::string Text;
    IPtr<IJsonObject> Root;
};

std::mutex gLock;
std::vector<std::shared_ptr<TAheadTree>> gTrees;  // started and not yet taken

void Forget(const std::shared_ptr<TAheadTree>& tree) {
    std::lock_guard g(gLock);
    std::erase(gTrees, tree);
}

// The batch of one loop: its thread reads the trees in order; the end waits for it.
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
            std::string text;
            IPtr<IJsonObject> root;
            bool parsed = false;
            try {
                parsed = GetLangsFilesList() && GetLangsFilesList()->GetFileText(file, nullptr, text) &&
                         GetJsTreeParser()(text, tree->FileName, root) && root;
            } catch (...) {
                parsed = false;
            }
            std::lock_guard g(tree->Lock);
            tree->Parsed = parsed;
            tree->Text = std::move(text);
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
    std::lock_guard g(gLock);
    for (const IPtr<ILangsFile>& file : files) {
        // An editor's text is read on the main thread, which may be the one that waits here.
        if (!file || !IsJsTreeFileType(file->GetFileType()) || file->HasFlag(12)) continue;
        // A fill of a file read ahead loads the same definition files again: they are on their way.
        std::string name = file->GetFileName();
        if (std::any_of(gTrees.begin(), gTrees.end(), [&](const auto& t) { return t->FileName == name; })) continue;
        auto tree = std::make_shared<TAheadTree>();
        tree->FileName = std::move(name);
        work.emplace_back(file, tree);
        gTrees.push_back(tree);
    }
    if (work.empty()) return nullptr;
    return std::make_shared<TAheadBatch>(std::move(work));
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
    if (!tree->Parsed || tree->Text != text) return false;
    root = std::move(tree->Root);
    return true;
}

}  // namespace orvik
