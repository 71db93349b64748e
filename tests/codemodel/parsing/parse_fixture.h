// Parse requests under test: a language whose filler records each fill (file, flags, thread), can
// wait on a latch and can throw; a checker thread that records itself as the running checker and
// drains the deferral queue; the main thread's call queue run by hand while the checker works.
#pragma once

#include "codemodel/cache/cache_fixture.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/parsing/parse_requests.h"
#include "foundation/lists/containers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

inline constexpr uint8_t kFillKind = 22;

struct TFillRecord {
    std::string FileName;
    uint32_t Flags = 0;
    bool OnMain = false;
    TThread* Thread = nullptr;
    int32_t PriorityCount = 0;
    std::string Text;
};

// What the test filler does; one at a time (the fixture installs it).
class TFillControl {
public:
    std::vector<TFillRecord> Fills() {
        std::lock_guard g(FLock);
        return FFills;
    }
    int Count() {
        std::lock_guard g(FLock);
        return int(FFills.size());
    }
    // Runs inside the fill of a file (on the filling thread), before it is recorded as done.
    std::function<void(const IPtr<ILangsFile>& file, TLangsFillFileItemsRec& request)> OnFill;
    std::atomic<bool> Throw{false};

    bool Fill(TLangsFillFileItemsRec& request) {
        IPtr<ILangsFile> file = request.Items->GetFile();
        TFillRecord rec;
        rec.FileName = file->GetFileName();
        rec.Flags = request.Flags;
        rec.OnMain = IsMainThread();
        rec.Thread = TThread::CurrentThread();
        rec.PriorityCount = GetPriorityParseCount();
        rec.Text = request.Items->GetSourceText();
        {
            std::lock_guard g(FLock);
            FFills.push_back(rec);
        }
        if (OnFill) OnFill(file, request);
        if (Throw) throw std::runtime_error("filler failed");
        return true;
    }

private:
    std::mutex FLock;
    std::vector<TFillRecord> FFills;
};

inline std::atomic<TFillControl*> GFillControl{nullptr};

class TFillOpts : public TCustomLangOpts {
public:
    TFillOpts() {
        LangKind = kFillKind;
        CaseSensitive = true;
    }
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TLangsFillFileItems>(request);
        filler->OnFill = [](TLangsFillFileItemsRec& r, TLangsFillFileItems*) {
            TFillControl* c = GFillControl.load();
            return c ? c->Fill(r) : true;
        };
        return true;
    }
};

// Waits (on any thread) until Done holds; the main thread runs its queue meanwhile. A hang is
// reported as a failure instead of blocking the run.
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        if (IsMainThread()) {
            CheckSynchronize(1);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return done();
}

// The definitions checker of the tests: runs the jobs posted to it and drains the queue.
class TTestChecker : public TThread {
public:
    ~TTestChecker() override {
        Terminate();
        if (Started()) WaitForNoThrow();
    }
    void Post(std::function<void()> job) {
        std::lock_guard g(FLock);
        FJobs.push_back(std::move(job));
    }
    // Runs Job on the checker (as busy) and serves its synchronised calls until it is done.
    void Run(std::function<void()> job) {
        int target = JobsDone.load() + 1;
        Post([job = std::move(job)] {
            CheckerBusy = 1;
            job();
            CheckerBusy = 0;
        });
        EXPECT_TRUE(WaitUntil([&] { return JobsDone.load() >= target; }));
    }
    std::atomic<int> JobsDone{0};
    std::atomic<int> Drained{0};
    std::atomic<bool> Registered{false};

protected:
    void Execute() override {
        SetCheckDefsThread(this);
        Registered = true;
        while (!Terminated()) {
            std::function<void()> job;
            {
                std::lock_guard g(FLock);
                if (!FJobs.empty()) {
                    job = std::move(FJobs.front());
                    FJobs.pop_front();
                }
            }
            if (job) {
                job();
                ++JobsDone;
                continue;
            }
            TLangsFillFileItemsRec request;
            if (!IsPriorityParseActive() && GetCheckDefsQueue()->Pop(request)) {
                CheckerBusy = 1;
                RunParseRequest(request);
                CheckerBusy = 0;
                ++Drained;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SetCheckDefsThread(nullptr);
    }

private:
    std::mutex FLock;
    std::deque<std::function<void()>> FJobs;
};

class ParseTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        GetLangsOptsList()->Add(std::make_unique<TFillOpts>());
        GFillControl = &Fill;
        ClearQueue();
        CheckerBusy = 0;
    }
    void TearDown() override {
        Checker.reset();
        GFillControl = nullptr;
        ParseAllowedHook = nullptr;
        SetPriorityWaitTimeout(5000);
        CheckerBusy = 0;
        ClearQueue();
        GetWaitingFiles()->Clear();
        GetBatchFiles()->Clear();
        CacheTest::TearDown();
    }
    static void ClearQueue() {
        TLangsFillFileItemsRec r;
        while (GetCheckDefsQueue()->Pop(r)) {
        }
    }
    // A cached model of a real file, in the test language, up to date.
    IPtr<ILangsFile> Model(const std::string& name, const std::string& text = "text of the file") {
        IPtr<ILangsFile> f = Get(Write(name, text));
        f->SetHighlighterKind(kFillKind);
        f->SetModified(false);
        f->SetChanged(false);
        return f;
    }
    void StartChecker() {
        Checker = std::make_unique<TTestChecker>();
        Checker->Start();
        ASSERT_TRUE(WaitUntil([&] { return Checker->Registered.load(); }));
    }
    std::vector<std::string> FilledNames() {
        std::vector<std::string> names;
        for (const TFillRecord& r : Fill.Fills()) names.push_back(r.FileName.substr(Folder.size()));
        return names;
    }
    static std::vector<ILangsFile*> Listed(const IPtr<IFPInterfaceList>& list) {
        std::vector<ILangsFile*> r;
        for (const IPtr<IInterface>& i : list->ToArray()) r.push_back(dynamic_cast<ILangsFile*>(i.get()));
        return r;
    }

    TFillControl Fill;
    std::unique_ptr<TTestChecker> Checker;
};

}  // namespace orvik::test
