// The reader with the real parser tool (the built program as the tool process): a file of the
// parsed-file cache filled on the main thread and on a worker, and very deep nesting.
#include "parsers/jstree/js_tree_reader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/parsing/parse_requests.h"
#include "foundation/lists/containers.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_ahead.h"
#include "parsers/support/js_fill_fixture.h"
#include "parsers/support/tool_process_fixture.h"

namespace orvik {
namespace {

std::vector<std::string>* gStatements = nullptr;

class TListingData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    bool HandleStatement(TStatementInfo* s) override {
        auto* info = static_cast<TJsStatementInfo*>(s);
        if (gStatements && info->Filler) gStatements->push_back(info->Filler->NodeSourceText(info->Node));
        return false;
    }
};

class TListingLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TListingData>(items);
    }
};

class JsTreeToolTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        SetJsTreeParser(nullptr);
        IpcToolHooks().Program = test::ToolProgram();
        // The built program can take more than the product's start limit to come up on a loaded
        // machine or under a sanitizer.
        IpcToolHooks().StartTimeoutMs = 60000;
        gStatements = &Statements;
        CreateLangsFilesList();
    }
    void TearDown() override {
        gStatements = nullptr;
        ResetIpcTool(1);
        IpcToolHooks() = TIpcToolHooks();
        JsFillTest::TearDown();
    }
    // The cache's model of a file written with Text, keeping the listing library.
    IPtr<ILangsFile> CachedFile(const std::string& name, const std::string& text) {
        std::string path = Tmp.Path() + "/src/" + name;
        std::filesystem::create_directories(Tmp.Path() + "/src");
        test::WriteText(path, text);
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(path, 0, file);
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        current->AddLib(GetLangsLibList()->GetLib<TListingLib>(), true);
        file->SetFlag(lfReuseJsLibrary, true);
        return file;
    }
    // The tool's parser, with the names of the files it is asked about kept in Asked.
    void CountToolParses() {
        TJsTreeParser tool = GetJsTreeParser();
        SetJsTreeParser([this, tool](const std::string& text, const std::string& name, IPtr<IJsonObject>& root) {
            {
                std::lock_guard g(AskedLock);
                Asked.push_back(GetFileName(name));
            }
            return tool(text, name, root);
        });
    }
    std::vector<std::string> TakeAsked() {
        std::lock_guard g(AskedLock);
        return std::exchange(Asked, {});
    }
    // Runs Work on a thread that stands for the definitions checker, where linked files are parsed.
    void OnChecker(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        RunAnonymousThread(
            [&](TAnonymousThread* thread, void*) {
                SetCheckDefsThread(thread);
                work();
                SetCheckDefsThread(nullptr);
                done = true;
            },
            nullptr, true, false);
        ASSERT_TRUE(test::PumpUntil([&] { return done.load(); }, 60000));
    }
    std::vector<std::string> Statements;
    std::mutex AskedLock;
    std::vector<std::string> Asked;
};

TEST_F(JsTreeToolTest, CachedFileFilledWithTheToolsTree) {
    IPtr<ILangsFile> file = CachedFile("main.js", "var a = 1;\nfunction f() { return a; }\n");
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    EXPECT_EQ(Statements, (std::vector<std::string>{"function f() { return a; }", "var a = 1;", "return a;"}));

    // On a worker: the fill runs there while this thread serves its synchronised calls.
    Statements.clear();
    IPtr<ILangsFile> other = CachedFile("worker.js", "var w = 2;\n");
    std::atomic<bool> done{false}, ok{false};
    // This worker stands for the definitions checker, where parse requests run.
    RunAnonymousThread(
        [&](TAnonymousThread* thread, void*) {
            SetCheckDefsThread(thread);
            ok = ParseFileItems(other, 0, thread, nullptr);
            SetCheckDefsThread(nullptr);
            done = true;
        },
        nullptr, true, false);
    ASSERT_TRUE(test::PumpUntil([&] { return done.load(); }, 60000));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Statements, std::vector<std::string>{"var w = 2;"});
}

// A page's definition files are filled one after the other while the tool reads the next ahead:
// each is still parsed once, in the order of the list, and filled from its own tree.
TEST_F(JsTreeToolTest, HostDefinitionFilesAreParsedOnceEachInTheirOrder) {
    test::WriteText(GetDataFolder() + "DOM.js", "class Node {\n    /** @type {Node} */\n    firstChild;\n}\n");
    test::WriteText(GetDataFolder() + "HTML.js", "class HTMLElement extends Node {\n    click() {}\n}\n");
    CountToolParses();
    IPtr<ILangsFile> page = CachedFile("page.js", "var x;\n");
    page->SetHostKind(1);
    IPtr<ILangsFileItems> items;
    page->GetItems(items);
    OnChecker([&] { GetLangsFilesList()->LinkHostLibraryFiles(items, 0); });
    std::vector<std::string> asked = TakeAsked();
    auto count = [&](const std::string& name) { return std::count(asked.begin(), asked.end(), name); };
    EXPECT_EQ(count("DOM.js"), 1);
    EXPECT_EQ(count("HTML.js"), 1);
    EXPECT_LT(std::find(asked.begin(), asked.end(), "DOM.js"), std::find(asked.begin(), asked.end(), "HTML.js"));
    for (const auto& [file, name] : {std::pair{"DOM.js", "firstChild"}, std::pair{"HTML.js", "click"}}) {
        IPtr<ILangsFile> linked;
        GetLangsFilesList()->GetFile(GetDataFolder() + file, 0, linked);
        IPtr<ILangsFileItems> defs;
        if (linked) linked->GetItems(defs);
        ASSERT_TRUE(defs) << file;
        EXPECT_GE(Find(defs, name), 0) << file;
        EXPECT_GE(items->IndexOfLinkedFile(linked), 0) << file;
    }
}

// A tree read ahead serves only the text it was read from, once, and goes with its batch.
TEST_F(JsTreeToolTest, ATreeReadAheadServesOnlyItsOwnText) {
    const std::string textA = "var a = 1;\n", textB = "var b = 2;\n";
    IPtr<ILangsFile> a = CachedFile("a.js", textA), b = CachedFile("b.js", textB);
    IPtr<ILangsFile> css = CachedFile("c.css", "p { color: red; }\n");
    CountToolParses();
    IPtr<IJsonObject> root;
    std::shared_ptr<void> batch = ParseJsTreesAhead({a, b, css});
    ASSERT_TRUE(batch);
    EXPECT_FALSE(TakeJsTreeParsedAhead(a->GetFileName(), "var a = 3;\n", root)) << "the file changed meanwhile";
    EXPECT_FALSE(TakeJsTreeParsedAhead(a->GetFileName(), textA, root)) << "asked for once";
    batch.reset();
    EXPECT_FALSE(TakeJsTreeParsedAhead(b->GetFileName(), textB, root)) << "dropped with its batch";
    EXPECT_EQ(TakeAsked(), (std::vector<std::string>{"a.js", "b.js"})) << "no style sheet is read";

    batch = ParseJsTreesAhead({b});
    ASSERT_TRUE(TakeJsTreeParsedAhead(b->GetFileName(), textB, root));
    ASSERT_TRUE(root);
    TJsonValue* body = JsArray(root->GetJsonObject(), "body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->Count(), 1);
    EXPECT_FALSE(ParseJsTreesAhead({css})) << "nothing to read";
}

// The text a batch read serves the fill of its file while the file stays as it was read; a read
// not begun yet is not waited for.
TEST_F(JsTreeToolTest, ATextReadAheadServesItsFileUntilTheFileIsWritten) {
    const std::string textA = "var a = 1;\n";
    IPtr<ILangsFile> a = CachedFile("a.js", textA), b = CachedFile("b.js", "var b = 2;\n");
    // The batch's thread stays in the parse of a.js until it is let go.
    std::mutex lock;
    std::condition_variable changed;
    bool inParse = false, letGo = false;
    SetJsTreeParser([&](const std::string&, const std::string&, IPtr<IJsonObject>&) {
        std::unique_lock g(lock);
        inParse = true;
        changed.notify_all();
        changed.wait(g, [&] { return letGo; });
        return false;
    });
    auto release = [&] {
        {
            std::lock_guard g(lock);
            letGo = true;
        }
        changed.notify_all();
    };
    std::shared_ptr<void> batch = ParseJsTreesAhead({a, b});
    ASSERT_TRUE(batch);
    // Let go before the batch waits for its thread, also when a check below fails.
    std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(&lock, [&](void*) { release(); });
    {
        std::unique_lock g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return inParse; }));
    }
    std::shared_ptr<const std::string> text = JsTreeTextReadAhead(a->GetFileName());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, textA);
    EXPECT_EQ(*JsTreeTextReadAhead(a->GetFileName()), textA) << "served to every parse of the file";
    EXPECT_FALSE(JsTreeTextReadAhead(b->GetFileName())) << "not read yet";
    EXPECT_FALSE(JsTreeTextReadAhead(Tmp.Path() + "/src/other.js"));
    test::WriteText(a->GetFileName(), "var a = 10;\n");
    EXPECT_FALSE(JsTreeTextReadAhead(a->GetFileName())) << "written since it was read";
    release();
    batch.reset();
    EXPECT_FALSE(JsTreeTextReadAhead(a->GetFileName())) << "gone with its batch";
    SetJsTreeParser(nullptr);
}

TEST_F(JsTreeToolTest, DeepNestingFillsWithoutACrash) {
    std::string deep = std::string(5000, '{') + "var deep = 1;" + std::string(5000, '}');
    IPtr<ILangsFile> file = CachedFile("deep.js", deep);
    ParseFileItems(file, prPriorityEditor, nullptr, nullptr);
    // The same depth handed in as a tree.
    SetJsTreeParser([](const std::string&, const std::string&, IPtr<IJsonObject>& tree) {
        IPtr<TJsonValue> root = TJsonValue::NewObject();
        IPtr<TJsonValue> body = TJsonValue::NewArray();
        root->Add("body", body);
        for (int i = 0; i < 5000; ++i) {
            IPtr<TJsonValue> block = TJsonValue::NewObject();
            block->Add("type", TJsonValue::NewInteger(jnBlock));
            block->Add("start", TJsonValue::NewInteger(i));
            block->Add("end", TJsonValue::NewInteger(10013 - i));
            IPtr<TJsonValue> inner = TJsonValue::NewArray();
            block->Add("body", inner);
            body->Append(block);
            body = inner;
        }
        tree = JsonObjectOf(root);
        return true;
    });
    IPtr<ILangsFile> handed = CachedFile("deep2.js", deep);
    EXPECT_TRUE(ParseFileItems(handed, prPriorityEditor, nullptr, nullptr));
}

}  // namespace
}  // namespace orvik
