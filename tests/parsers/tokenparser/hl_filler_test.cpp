// The token parser's filler on trees made through the node constructors: a test language (kind 9,
// the ".py" files) whose parser hands out a prepared tree per file name. Linked files are real
// files in a fresh folder, parsed on a checker thread as the code model parses them.
#include "parsers/tokenparser/hl_filler.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/parsing/parse_fixture.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/files/files.h"
#include "parsers/tokenparser/hl_parser.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvik;
using namespace orvik::test;

namespace {

// Feeds hand-built syntax trees to the token parser's filler and checks the code model items that
// result. A test writes a source file and registers a tree builder under its name, then fills the
// file on the checker thread. The options for this kind create the filler, which asks its parser
// for a tree, and the parser runs the builder registered for that file. Node offsets are searched
// for in the source text, so text and tree have to be changed together. Files reached through
// imports, parts or tags take the same path, so their trees must be registered before the fill
// starts.
constexpr uint8_t kTreeKind = 9;

using TTreeBuilder = std::function<std::unique_ptr<THLAstScopeNode>(const std::string& text)>;
// The folder is not part of the key: "pkg/__init__.py" is stored as "__init__.py", so two files of
// one test need different names. Builders are kept instead of trees because each parse gives its
// tree away.
std::map<std::string, TTreeBuilder> GTrees;  // by the file's name part
// Raised wherever a fill ends, which can be the checker thread, and read by the test. It is not
// reset between tests, so only differences mean anything.
std::atomic<int> GFinishedFills{0};

// Stands in for a real parser. A file without a registered builder gets an empty root, not null,
// so the filler can walk it and simply finds nothing.
class TPreparedParser : public THLParser {
public:
    using THLParser::THLParser;
    std::unique_ptr<THLAstScopeNode> Parse(const std::string& text) override {
        auto it = GTrees.find(GetFileName(FileName));
        if (it == GTrees.end()) return std::make_unique<THLAstScopeNode>("", "");
        return it->second(text);
    }
};

class TTreeLibData : public TCustomLangLibData {
public:
    explicit TTreeLibData(ILangsFileItems* items) : TCustomLangLibData(items) { DefaultExt = ".py"; }
    // A folder counts as a package when it holds "__init__.py", so ".../pkg" gives
    // ".../pkg/__init__.py". On failure the name is cleared, so no path to an absent file is left
    // behind.
    bool FindPackageFile(const std::string& path, std::string& fileName) override {
        fileName = IncludeTrailingPathDelimiter(path) + "__init__.py";
        if (CheckFileExists(fileName)) return true;
        fileName.clear();
        return false;
    }
    // There is no search path here: a module name is looked up using just the folder that the
    // caller passes.
    bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) override {
        return FindModuleInFolder(name, folder, fileName);
    }
};

class TTreeLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TTreeLibData>(items);
    }
    // Runs at the library's end of a fill. The abort test uses the count to see that a fill cut
    // short still gets here.
    void AfterFill(TLangsItemInfo&) override { ++GFinishedFills; }
};

class TTreeFiller : public THLFillFileItems {
public:
    // The receiver name makes "self" the object of a method in the tests below, and the known
    // value gives a variable set to True a boolean type. Both are settings of the filler, so the
    // trees need not spell them out.
    explicit TTreeFiller(const TLangsFillFileItemsRec& request) : THLFillFileItems(request) {
        ReceiverName = "self";
        AddKnownValueType("True", vtBoolean);
    }
    std::unique_ptr<THLParser> CreateParser() override { return std::make_unique<TPreparedParser>(FileName); }
    // Marks names with a leading underscore, such as "_priv", which must not reach a file that
    // includes this one as a part. The test for an empty name comes first because the first
    // character is read next.
    void ItemAdded(TLangsVarInfRec& item) override {
        if (!item.Name.empty() && item.Name[0] == '_') item.Flags |= 0x8000;
    }
    // The base class finishes first, so the globals are exported when the items are complete.
    // Imports in other files are then matched against these exports. Library data can be absent,
    // in which case nothing is exported.
    void FinishFill() override {
        THLFillFileItems::FinishFill();
        if (TCustomLangLibData* data = Items->GetLibData()) data->ExportGlobals(Options, false, false);
    }
};

class TTreeOpts : public TCustomLangOpts {
public:
    // The kind must equal the highlighter kind that FillFile sets, since the options are looked up
    // by it.
    TTreeOpts() {
        LangKind = kTreeKind;
        CaseSensitive = true;
        Lib = GetLangsLibList()->GetLib<TTreeLib>();
    }
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TTreeFiller>(request);
        return true;
    }
};

// ---- building trees ----

struct TTree {
    // Keeps its own copy of the text, in which the helpers below look up offsets. File moves the
    // root out when the builder is done, so the tree outlives this object.
    explicit TTree(const std::string& text) : Text(text), Root(std::make_unique<THLAstScopeNode>("", "")) {}
    std::string Text;
    std::unique_ptr<THLAstScopeNode> Root;

    // Node N attached under Parent (the root by default), covering the Occurrence-th Word of the text.
    template <class N>
    N* Add(std::unique_ptr<N> n, const std::string& word, THLAstNode* parent = nullptr, int occurrence = 1) {
        // Each round searches from one past the last hit. For "mod" in "import mod\nfrom mod
        // import alpha" the first hit is 7, and the second search starts at 8 and gives 16.
        // Matches inside longer words count as well.
        size_t pos = std::string::npos;
        for (int i = 0; i < occurrence; ++i) pos = Text.find(word, pos == std::string::npos ? 0 : pos + 1);
        // This only records the failure and goes on, so a misspelled word shows up by its text in
        // the report.
        EXPECT_NE(pos, std::string::npos) << word;
        n->StartPos = int32_t(pos);
        // The end offset is one past the last character, so a node for "mod" at 16 ends at 19.
        n->EndPos = int32_t(pos + word.size());
        // The pointer is taken before the node moves to its parent. The parent owns it from then
        // on, and the caller may use the pointer to set more fields while the tree lives.
        N* p = n.get();
        (parent ? parent : Root.get())->Attach(std::move(n));
        return p;
    }
    THLAstVar* Var(const std::string& name, THLAstNode* parent = nullptr, uint8_t valueKind = hvNone,
                   const std::string& value = "", int occurrence = 1) {
        auto v = std::make_unique<THLAstVar>(name, value);
        v->ValueKind = valueKind;
        return Add(std::move(v), name, parent, occurrence);
    }
    // The body is given by two pieces of text: it starts where the first begins and ends where the
    // second begins. Both are searched from the top of the file, so they must be unique enough to
    // hit the right place.
    THLAstFunction* Function(const std::string& name, const std::string& bodyStart, const std::string& bodyEnd,
                             THLAstNode* parent = nullptr) {
        auto* f = Add(std::make_unique<THLAstFunction>(name, ""), name, parent);
        f->ScopeStart = int32_t(Text.find(bodyStart));
        f->ScopeEnd = int32_t(Text.find(bodyEnd));
        return f;
    }
    THLAstClass* Class(const std::string& name, const std::string& bodyStart, const std::string& bodyEnd,
                       THLAstNode* parent = nullptr) {
        auto* c = Add(std::make_unique<THLAstClass>(name, ""), name, parent);
        c->ScopeStart = int32_t(Text.find(bodyStart));
        c->ScopeEnd = int32_t(Text.find(bodyEnd));
        return c;
    }
    // The text is given without the leading "#", and the node covers exactly the text that it
    // holds.
    THLAstCommentPerLine* Tag(const std::string& text) {
        return Add(std::make_unique<THLAstCommentPerLine>(text, ""), text);
    }
};

// ---- the fixture ----

class HLFillerTest : public ParseTest {
protected:
    // The model is shut down first so that the base fixture starts from a stopped one. The test
    // language is added after that set-up and before the checker runs, so that parses there can
    // find it.
    void SetUp() override {
        CodeModelShutDown();
        ParseTest::SetUp();
        GetLangsOptsList()->Add(std::make_unique<TTreeOpts>());
        GTrees.clear();
        StartChecker();
    }
    void TearDown() override {
        GTrees.clear();
        ParseTest::TearDown();
        CodeModelShutDown();
    }
    // Writes the file and registers its tree.
    void File(const std::string& name, const std::string& text, std::function<void(TTree&)> build) {
        Write(name, text);
        // The builder is copied into the lambda because it runs later, during the parse, when the
        // arguments of this call are gone. Each parse builds a new tree.
        GTrees[GetFileName(name)] = [build](const std::string& t) {
            TTree tree(t);
            build(tree);
            return std::move(tree.Root);
        };
    }
    // Fills the file's model on the checker, as the code model parses it; its items.
    IPtr<ILangsFileItems> FillFile(const std::string& name) {
        IPtr<ILangsFile> f = Get(Folder + name);
        // Set before the parse, because this kind leads to the options above and so to the
        // prepared trees.
        f->SetHighlighterKind(kTreeKind);
        Checker->Run([&] { ParseFileItems(f, 0, Checker.get(), nullptr); });
        return Items(f);
    }
    // Returns the first match in item order, or -1. INT32_MIN stands for any parent, since the
    // parent field also holds group ids such as gidFunction, and a negative kind stands for any
    // kind.
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent = INT32_MIN,
                        int kind = -1) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (r->Name == name && (parent == INT32_MIN || r->ParentIndex == parent) && (kind < 0 || r->Kind == kind))
                return i;
        }
        return -1;
    }
    static int Count(const IPtr<ILangsFileItems>& items, const std::string& name) {
        int n = 0;
        for (int32_t i = 0; i < items->Count(); ++i) n += items->GetItem(i)->Name == name;
        return n;
    }
    static std::string Description(const IPtr<ILangsFileItems>& items, int32_t index) {
        std::string text;
        items->GetItemDescription(*items->GetItem(index), text);
        return text;
    }
    // The item an alias stands for, in its own store.
    static const TLangsVarInfRec* Target(const TLangsVarInfRec* alias, IPtr<ILangsFileItems>& items) {
        // Gives null when there is no alias or it cannot be resolved. The record belongs to the
        // store returned through items, which is often the store of another file.
        TLangsVarInfRec* target = nullptr;
        if (!alias || !GetAliasTarget(*alias, target, items)) return nullptr;
        return target;
    }
};

TEST_F(HLFillerTest, TagComments) {
    File("other.py", "o = 1\n", [](TTree& t) { t.Var("o"); });
    const std::string text =
        "#@varType Foo=x\n"
        "#@helpBase  http://help.example/ \n"
        "#@require other.py\n"
        "x\n";
    File("main.py", text, [](TTree& t) {
        t.Tag("@varType Foo=x");
        t.Tag("@helpBase  http://help.example/ ");
        t.Tag("@require other.py");
        t.Var("x", nullptr, hvNone, "", 2);
    });
    IPtr<ILangsFileItems> items = FillFile("main.py");
    int32_t x = Find(items, "x");
    ASSERT_GE(x, 0);
    EXPECT_EQ(items->GetItem(x)->TypeName, "Foo") << "the type reached the items before x was filled";
    // The tag has two blanks before the address and one after it, and neither may end up in the
    // prefix.
    EXPECT_EQ(items->GetDocTypePrefix(), "http://help.example/");
    bool linked = false;
    // The list is searched, not indexed, so the test does not depend on other linked files or
    // their order.
    for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
        linked |= rec.File && rec.File->GetFileName() == Folder + "other.py";
    EXPECT_TRUE(linked);
    int32_t link = Find(items, "other.py");
    ASSERT_GE(link, 0);
    EXPECT_EQ(items->GetItem(link)->Kind, ikLink);
    // The link item stands at the file name inside the tag, offset 60 here, and not at the tag's
    // own start, which is 51.
    EXPECT_EQ(items->GetItem(link)->StartPos, int32_t(text.find("other.py")));

    // With no declaration after it, the text is handed over when the root is done.
    File("only.py", "#@varType Bar=y\n", [](TTree& t) { t.Tag("@varType Bar=y"); });
    IPtr<ILangsFileItems> only = FillFile("only.py");
    bool own = false;
    TCodeCompletionEntryTypeInfo entry;
    // The tree of this file has no declaration of y, so the type can have come only from the tag.
    EXPECT_TRUE(only->FindCompletionEntry("y", true, own, entry));
    EXPECT_TRUE(own);
    EXPECT_EQ(entry.TypeName, "Bar");
}

TEST_F(HLFillerTest, DeclarationsClassesMethodsAndDocs) {
    const std::string text =
        "a = 1\n"
        "a = 2\n"
        "class Abstract:\n"
        "  pass\n"
        "class K:\n"
        "  #: the method m  \n"
        "  def m(self):\n"
        "    pass\n"
        "def top():\n"
        "  pass\n";
    File("decl.py", text, [](TTree& t) {
        t.Var("a", nullptr, hvNumber, "1");
        t.Var("a", nullptr, hvNumber, "2", 2);
        auto* abstract = t.Class("Abstract", ":\n  pass", "class K");
        // With this flag the class gets a class item but no function of the same name. K below is
        // built without it and gets both.
        abstract->Flags = 2;
        auto* k = t.Class("K", ":\n  #:", "def top");
        auto* m = t.Function("m", "(self)", "def top", k);
        auto docs = std::make_unique<THLAstDocs>("", "");
        const size_t at = t.Text.find(" the method");
        docs->StartPos = int32_t(at);
        // The range runs from the blank before "the" up to the blanks at the line's end. The
        // description is expected without the leading blank, so the filler has to trim it.
        docs->EndPos = int32_t(t.Text.find("  \n  def"));  // the character there is left out
        // The method only points to the docs node, while the class owns it. The pointer has to be
        // taken before the move in the next line.
        m->Docs = docs.get();
        k->Attach(std::move(docs));
        t.Function("top", "():", "\n  pass\n", nullptr);
    });
    IPtr<ILangsFileItems> items = FillFile("decl.py");
    // The second declaration of the same name in the same scope reuses the first item.
    EXPECT_EQ(Count(items, "a"), 1);

    std::string qualified;
    EncodeModuleQualifiedName("Abstract", items.get(), qualified);
    EXPECT_GE(Find(items, qualified, INT32_MIN, ikClass), 0) << "a class item";
    EXPECT_EQ(Find(items, "Abstract", INT32_MIN, ikFunction), -1) << "no constructor";

    // Class items are looked up by the encoded module name, while the constructor function is
    // found under the plain one. Searching for "K" alone would not tell the two apart.
    EncodeModuleQualifiedName("K", items.get(), qualified);
    int32_t k = Find(items, qualified, INT32_MIN, ikClass);
    ASSERT_GE(k, 0);
    int32_t ctor = Find(items, "K", INT32_MIN, ikFunction);
    ASSERT_GE(ctor, 0);
    EXPECT_EQ(items->GetItem(ctor)->Kind, ikFunction);
    EXPECT_EQ(items->GetItem(ctor)->TypeName, "K");

    int32_t m = Find(items, "m");
    ASSERT_GE(m, 0);
    EXPECT_EQ(items->GetItem(m)->Kind, ikMethod);
    EXPECT_EQ(items->GetItem(m)->ParentIndex, k);
    EXPECT_EQ(Description(items, m), "the method m");
    int32_t self = Find(items, "self", m);
    // No node in the tree stands for this item: the filler adds it to the method because of its
    // receiver name. Its type is the stored name of the class item, not the plain "K".
    ASSERT_GE(self, 0);
    EXPECT_EQ(items->GetItem(self)->TypeName, items->GetItem(k)->Name);
    EXPECT_EQ(items->GetItem(self)->ValueType, vtObject);
    EXPECT_TRUE(items->GetItem(self)->Flags & 0x8000000);

    int32_t top = Find(items, "top");
    ASSERT_GE(top, 0);
    EXPECT_EQ(items->GetItem(top)->Kind, ikFunction);
    EXPECT_EQ(items->GetItem(top)->ParentIndex, gidFunction);
    // The method's body is a function scope inside the class's.
    bool found = false;
    // The loop does not stop at the first hit, so every scope of the method is checked, and found
    // guards against there being none.
    for (const TScopeRangeRec& s : items->GetScopes())
        if (s.ItemIndex == m) {
            found = true;
            EXPECT_EQ(s.Kind, skFunctionBody);
            EXPECT_EQ(items->GetScopeRec(s.ParentScope)->Kind, skClassBody);
        }
    EXPECT_TRUE(found);
}

TEST_F(HLFillerTest, ValueTypesFromDeclarationsLiteralsKnownNamesAndLaterNodes) {
    const std::string text = "n = 1\ns = 'x'\nb = True\nt: Foo\nlate = later\nlater = 2.5\narr = []\n";
    File("types.py", text, [](TTree& t) {
        t.Var("n", nullptr, hvNumber, "1");
        t.Var("s", nullptr, hvString, "'x'");
        t.Var("b", nullptr, hvName, "True");
        t.Var("t")->TypeName = "Foo";
        // The value names a variable that is declared further down. Its type is not known when
        // this node is reached, yet "late" must end up a number.
        t.Var("late", nullptr, hvName, "later");
        // The first "later" in the text is the value on the line above, so the declaration is the
        // second one.
        t.Var("later", nullptr, hvNumber, "2.5", 2);
        t.Var("arr", nullptr, hvArray, "[]");
    });
    IPtr<ILangsFileItems> items = FillFile("types.py");
    struct Case {
        const char* Name;
        uint8_t ValueType;
        const char* TypeName;
    };
    // A declared type gives vtObject and the type name. Literals and known names give only a value
    // type and leave the type name empty.
    const Case cases[] = {
        {"n", vtNumber, ""}, {"s", vtString, ""}, {"b", vtBoolean, ""}, {"t", vtObject, "Foo"},
        {"late", vtNumber, ""}, {"arr", vtArray, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(items->GetItem(i)->ValueType, c.ValueType);
        EXPECT_EQ(items->GetItem(i)->TypeName, c.TypeName);
    }
}

TEST_F(HLFillerTest, AssignmentsToMembers) {
    const std::string text =
        "class K:\n"
        "  def m(self):\n"
        "    self.x = 1\n"
        "obj = K()\n"
        "obj.y = 2\n"
        "obj.y = 3\n";
    File("asg.py", text, [](TTree& t) {
        auto* k = t.Class("K", ":\n  def", "obj = K");
        auto* m = t.Function("m", "(self)", "obj = K", k);
        auto self = std::make_unique<THLAstAssignment>("self.x", "1");
        self->ValueKind = hvNumber;
        self->TargetPath = std::make_unique<TLangsPathInfo>();
        // The path is given as comma-separated segments, so "self,x" is the member x of self.
        self->TargetPath->AssignCommaText("self,x");
        t.Add(std::move(self), "x = 1", m);
        auto* obj = t.Var("obj", nullptr, hvPath, "K()");
        obj->ValuePath = std::make_unique<TLangsPathInfo>();
        // The segment is marked with an opening bracket, as a call of K. That is how obj gets the
        // type K, and the assignments to obj.y below need this type to find the class.
        obj->ValuePath->InsertSegment("K", "", -1, '(');
        obj->ValuePath->SetText("K()");
        // Both nodes have the same target and differ in position, so the second meets the property
        // that the first one added.
        for (int occurrence : {1, 2}) {
            auto a = std::make_unique<THLAstAssignment>("obj.y", "2");
            a->ValueKind = hvNumber;
            a->TargetPath = std::make_unique<TLangsPathInfo>();
            a->TargetPath->AssignCommaText("obj,y");
            t.Add(std::move(a), "obj.y", nullptr, occurrence);
        }
    });
    IPtr<ILangsFileItems> items = FillFile("asg.py");
    EXPECT_EQ(Find(items, "x"), -1) << "an attribute of the receiver adds nothing";
    std::string qualified;
    EncodeModuleQualifiedName("K", items.get(), qualified);
    int32_t k = Find(items, qualified, INT32_MIN, ikClass);
    ASSERT_GE(k, 0);
    int32_t obj = Find(items, "obj");
    ASSERT_GE(obj, 0);
    EXPECT_EQ(items->GetItem(obj)->TypeName, "K");
    int32_t y = Find(items, "y");
    ASSERT_GE(y, 0);
    EXPECT_EQ(items->GetItem(y)->ParentIndex, k) << "the property goes to obj's type";
    EXPECT_EQ(items->GetItem(y)->Kind, ikProperty);
    EXPECT_EQ(items->GetItem(y)->ValueType, vtNumber);
    EXPECT_EQ(Count(items, "y"), 1) << "the second assignment finds y a member already";
}

TEST_F(HLFillerTest, ImportsBindModulesSubmodulesAndExports) {
    File("mod.py", "alpha = 1\n", [](TTree& t) { t.Var("alpha", nullptr, hvNumber, "1"); });
    // This file and the next share a folder, so a name imported from pkg can be either a global of
    // "__init__.py" or a module file beside it.
    File("pkg/__init__.py", "gamma = 1\n", [](TTree& t) { t.Var("gamma", nullptr, hvNumber, "1"); });
    File("pkg/sub.py", "delta = 1\n", [](TTree& t) { t.Var("delta", nullptr, hvNumber, "1"); });
    const std::string text = "import mod\nfrom mod import alpha, nothere\nfrom pkg import sub, gamma as g\n";
    File("imp.py", text, [](TTree& t) {
        t.Add(std::make_unique<THLAstImport>("mod", "mod"), "mod");
        // With an empty second argument the import does not bind the module itself. It binds the
        // names added below, each with its own range in the text.
        auto* names = t.Add(std::make_unique<THLAstImport>("mod", ""), "mod", nullptr, 2);
        names->AddName("alpha", "", int32_t(t.Text.find("alpha")), int32_t(t.Text.find("alpha") + 5));
        names->AddName("nothere", "", int32_t(t.Text.find("nothere")), int32_t(t.Text.find("nothere") + 7));
        auto* pkg = t.Add(std::make_unique<THLAstImport>("pkg", ""), "pkg");
        pkg->AddName("sub", "", int32_t(t.Text.find("sub")), int32_t(t.Text.find("sub") + 3));
        // The line break is part of the search because a bare "g" would hit "pkg" at offset 49.
        // With it the alias is found at 72, and the range covers that one letter.
        pkg->AddName("gamma", "g", int32_t(t.Text.find("g\n")), int32_t(t.Text.find("g\n") + 1));
    });
    IPtr<ILangsFileItems> items = FillFile("imp.py");
    IPtr<ILangsFileItems> target;

    int32_t mod = Find(items, "mod", INT32_MIN, ikAlias);
    ASSERT_GE(mod, 0);
    const TLangsVarInfRec* t = Target(items->GetItem(mod), target);
    ASSERT_TRUE(t);
    EXPECT_EQ(target->GetFileName(), Folder + "mod.py");
    // A plain import leads to the item that the module's library data gives as its export root,
    // not to one of its globals.
    EXPECT_EQ(t->Index, target->GetLibData()->ExportIndex) << "the module's root";

    t = Target(items->GetItem(Find(items, "alpha")), target);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name, "alpha");
    EXPECT_EQ(target->GetFileName(), Folder + "mod.py");
    // A name that the module does not have is skipped without leaving an item.
    EXPECT_EQ(Find(items, "nothere"), -1);

    t = Target(items->GetItem(Find(items, "sub")), target);
    ASSERT_TRUE(t);
    // The package's own file declares only gamma, so "sub" is resolved to the module file in the
    // package folder.
    EXPECT_EQ(target->GetFileName(), Folder + "pkg/sub.py");
    int32_t g = Find(items, "g");
    ASSERT_GE(g, 0);
    // The item is placed at the alias g, while its target keeps the name gamma.
    EXPECT_EQ(items->GetItem(g)->StartPos, int32_t(text.find("g\n")));
    t = Target(items->GetItem(g), target);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name, "gamma");
    EXPECT_EQ(target->GetFileName(), Folder + "pkg/__init__.py");
}

TEST_F(HLFillerTest, PartFilesAndBaseClasses) {
    File("part.py", "pub = 1\n_priv = 2\n", [](TTree& t) {
        t.Var("pub", nullptr, hvNumber, "1");
        t.Var("_priv", nullptr, hvNumber, "2");
    });
    File("base.py", "class Base2:\n  pass\n", [](TTree& t) { t.Class("Base2", ":", "\n  pass"); });
    const std::string text = "part part.py\nimport base\nclass Base1:\n  pass\nclass D(Base1, Base2):\n  pass\n";
    File("main.py", text, [](TTree& t) {
        t.Add(std::make_unique<THLAstPart>("part.py", ""), "part.py");
        t.Add(std::make_unique<THLAstImport>("base", "base"), "base");
        t.Class("Base1", ":\n  pass\nclass D", "\nclass D");
        auto* d = t.Class("D", "):\n", "\n  pass\n");
        // The first base goes into BaseName and the further ones into BaseNames. Base1 is declared
        // in this file and Base2 in the imported one, so both ways of finding a base are used.
        d->BaseName = "Base1";
        d->BaseNames = {"Base2"};
    });
    IPtr<ILangsFileItems> items = FillFile("main.py");
    IPtr<ILangsFileItems> target;
    int32_t pub = Find(items, "pub");
    ASSERT_GE(pub, 0);
    EXPECT_TRUE(items->GetItem(pub)->Flags & 0x8000000);
    const TLangsVarInfRec* t = Target(items->GetItem(pub), target);
    ASSERT_TRUE(t);
    EXPECT_EQ(target->GetFileName(), Folder + "part.py");
    // The underscore flag set by ItemAdded keeps this name inside the part file, while pub gets an
    // alias here.
    EXPECT_EQ(Find(items, "_priv"), -1);

    std::string qualified, base1;
    EncodeModuleQualifiedName("D", items.get(), qualified);
    int32_t d = Find(items, qualified, INT32_MIN, ikClass);
    ASSERT_GE(d, 0);
    EncodeModuleQualifiedName("Base1", items.get(), base1);
    EXPECT_EQ(items->GetItem(d)->Alias().ClassName, base1);
    TLangsRefrence ref;
    ASSERT_TRUE(GetItemBaseRef(*items->GetItem(d), ref, 0));
    // Index 0 gives Base2, so this call counts the further bases only. The first base is kept in
    // the class item's alias data, as checked above.
    ASSERT_TRUE(ref.Items);
    EXPECT_EQ(ref.Items->GetFileName(), Folder + "base.py");
    EXPECT_EQ(ref.Items->GetItem(ref.Index)->Name, "Base2");
}

TEST_F(HLFillerTest, TheAbortCheckSkipsSubtreesAndTheFillStillFinishes) {
    const std::string text = "first = 1\nsecond = 2\ndef f():\n  inner = 3\n";
    File("abort.py", text, [](TTree& t) {
        t.Var("first", nullptr, hvNumber, "1");
        t.Var("second", nullptr, hvNumber, "2");
        auto* f = t.Function("f", "():", "\n  inner");
        t.Var("inner", f, hvNumber, "3");
    });
    IPtr<ILangsFile> file = Get(Folder + "abort.py");
    file->SetHighlighterKind(kTreeKind);
    TLangsFillFileItemsRec r;
    // The fill is run directly, without the checker, because the test needs the filler itself and
    // a hook of its own.
    r.Items = TILangsFileItems::Create(file);
    r.Items->SetSourceText(text);
    std::unique_ptr<TLangsFillFileItems> filler;
    ASSERT_TRUE(GetLangsOptsList()->GetOpts(kTreeKind)->CreateFileItemsFiller(r, filler));
    std::atomic<int> asked{0};
    // The count rises with each question, so the first two are allowed and the third and all later
    // ones refused. The hook is set after the filler is created, so only questions asked during
    // the fill count.
    ParseAllowedHook = [&](const IPtr<ILangsFile>&) { return ++asked <= 2; };
    const int finished = GFinishedFills;
    // Being stopped is not a failure: the fill still reports success and keeps the items it has
    // made.
    EXPECT_TRUE(filler->RunFill());
    // Cleared before the test ends, because the hook refers to the local counter and would outlive
    // it.
    ParseAllowedHook = nullptr;
    EXPECT_EQ(GFinishedFills, finished + 1) << "the library's end of the fill ran";
    // Functions come first: f is filled, then the check stops the rest and f's body.
    EXPECT_GE(Find(r.Items, "f"), 0);
    // This variable stands before f in the text and is missing all the same, which shows that
    // functions are taken first.
    EXPECT_EQ(Find(r.Items, "first"), -1);
    EXPECT_EQ(Find(r.Items, "second"), -1);
    EXPECT_EQ(Find(r.Items, "inner"), -1);
}

}  // namespace
