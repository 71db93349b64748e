// Declarations of the syntax-tree reader: variables, names before declarations, parameters,
// functions, destructuring, classes, interfaces, namespaces, object literals, member assignments,
// and what the resolver makes of them at the caret.
#include <gtest/gtest.h>

#include <cctype>

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "parsers/jsitems/pattern_data.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {

// Stand-in of the Node.js model, registered under its class name.
class TNodeJsLib : public TCustomJsLib {
public:
    // The file argument is ignored, so whatever file is asked about, the answer is the instance
    // registered in the libs list for the class passed in.
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>&) {
        return GetLangsLibList()->GetLib(cls);
    }
};

namespace {

// Points at the running fixture's Hook member, because the library data is created inside the fill
// and has no other way to reach the test. It is null outside SetUp and TearDown, and the function
// it points at may still be empty, so both are checked before a call.
std::function<void(TJsStatementInfo*)>* gHook = nullptr;

class THookData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    // The hook only watches: the result is false whether or not one ran. The cast is unchecked and
    // relies on the JavaScript reader passing its own statement type.
    bool HandleStatement(TStatementInfo* s) override {
        if (gHook && *gHook) (*gHook)(static_cast<TJsStatementInfo*>(s));
        return false;
    }
};

class THookLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<THookData>(items);
    }
};

// Fixture for the declaration tests. Plain tests use Fill and look at the finished items;
// FillHooked is for tests that must also see the items while the reader is still working on them.
class DeclarationsTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        test::WriteText(GetDataFolder() + "EcmaScript.js", test::ReadText(test::TreeFixtureDir() + "EcmaScript.js"));
        // The address is stored, not a copy, so a test may assign Hook later, up to the moment it
        // starts the fill.
        gHook = &Hook;
    }
    void TearDown() override {
        // Cleared while the fixture still exists, since the pointer would dangle once its Hook
        // member is destroyed.
        gHook = nullptr;
        JsFillTest::TearDown();
    }
    // Fills a file with THookLib as its library. The library is added to the current items and the
    // reuse flag is set before FillFile runs, because the hook is reached only if the fill works
    // with that library.
    IPtr<ILangsFileItems> FillHooked(const std::string& name) {
        IPtr<ILangsFile> file = NewFile(name);
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        current->AddLib(GetLangsLibList()->GetLib<THookLib>(), true);
        file->SetFlag(lfReuseJsLibrary, true);
        return FillFile(file, std::string());
    }
    const TLangsVarInfRec& R(const IPtr<ILangsFileItems>& items, int32_t i) { return *items->GetItem(i); }
    // The instance item is the parent of a function's parameters, locals and "this", so most
    // lookups inside a function start here. An invalid index, such as the -1 of a failed Find,
    // gives -1 instead of reading a missing item.
    int32_t Instance(const IPtr<ILangsFileItems>& items, int32_t fn) {
        return items->IsValidIndex(fn) ? items->GetItem(fn)->InstanceIndex : -1;
    }
    std::string Text(const std::string& name) { return test::ReadText(test::TreeFixtureDir() + name); }
    std::function<void(TJsStatementInfo*)> Hook;
};

TEST_F(DeclarationsTest, Variables) {
    IPtr<ILangsFileItems> items = Fill("vars.js");
    // A negative parent is no item index but a fixed group for top-level names: -3 for these
    // variables, -6 for the constant, -4 for the function. Other tests here meet -8 for an
    // interface and -9 for a type alias.
    struct {
        const char* Name;
        uint8_t Kind;
        int32_t Parent;
    } cases[] = {{"v1", ikVar, -3}, {"l1", ikVar, -3}, {"c1", ikConst, -6}, {"outer", ikFunction, -4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(R(items, i).Kind, c.Kind);
        EXPECT_EQ(R(items, i).ParentIndex, c.Parent);
    }
    int32_t outer = Find(items, "outer");
    int32_t inner = Find(items, "inner");
    ASSERT_GE(inner, 0);
    EXPECT_EQ(R(items, inner).ParentIndex, Instance(items, outer));
    std::string text = Text("vars.js");
    // A local is visible from one character before the parameter "p", so the range covers the
    // parameter list as well as the body. The end is exclusive, one past the last brace of the
    // file, which must therefore be the one closing "outer".
    EXPECT_EQ(R(items, inner).VisStart, int32_t(text.find("p) {")) - 1);
    EXPECT_EQ(R(items, inner).VisEnd, int32_t(text.rfind('}')) + 1);
    // In a namespace body a variable is a property without a visibility limit.
    IPtr<ILangsFileItems> ns = Fill("ns.ts");
    int32_t member = Find(ns, "member");
    ASSERT_GE(member, 0);
    EXPECT_EQ(R(ns, member).Kind, ikProperty);
    EXPECT_EQ(R(ns, member).ParentIndex, Find(ns, "NS"));
    EXPECT_EQ(R(ns, member).VisStart, -1);
}

TEST_F(DeclarationsTest, NamesBeforeTheirDeclaration) {
    // The definitions' own items, so that their globals resolve.
    IPtr<ILangsFile> ecma;
    GetLangsFilesList()->GetFile(GetDataFolder() + "EcmaScript.js", 0, ecma);
    ASSERT_TRUE(ecma);
    FillFile(ecma, std::string());
    IPtr<ILangsFileItems> items = Fill("before.js");
    // Counted in a loop because Find returns a single index and would not show a second item of
    // the same name.
    int count = 0;
    int32_t x = -1;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "x") {
            ++count;
            x = i;
        }
    ASSERT_EQ(count, 1) << "the assigned name is taken over, not declared twice";
    int32_t g = Find(items, "g");
    EXPECT_EQ(R(items, x).ParentIndex, Instance(items, g));
    std::string text = Text("before.js");
    // Visibility starts at the opening brace in front of the first "x", not at the later
    // declaration, so uses above the declaration see the same item.
    EXPECT_EQ(R(items, x).VisStart, int32_t(text.find("{ x")));
    EXPECT_EQ(R(items, x).Flags & 0x20000u, 0u);
    EXPECT_EQ(Find(items, "parseInt"), -1) << "a global of the definitions is not declared again";
}

TEST_F(DeclarationsTest, Parameters) {
    std::map<std::string, std::string> before;
    // Runs for each function declaration of pass 0 and overwrites the entries every time, so what
    // remains is the text seen at the last one. A function not declared yet gives a negative index
    // and is skipped.
    Hook = [&](TJsStatementInfo* info) {
        // At the last declaration the other functions are declared, their bodies not walked yet.
        if (info->Kind != jnFunctionDecl || info->Pass != 0) return;
        for (const char* n : {"f", "k"})
            if (int32_t i = Find(info->Filler->Items, n); i >= 0) before[n] = info->Filler->Items->GetItem(i)->Params;
    };
    IPtr<ILangsFileItems> items = FillHooked("params.js");
    // During pass 0 the parameters still hold their source text, defaults and rest dots included.
    // After the bodies are walked the same field holds names with types: "b = {}" has become "b:
    // Object" and "...c" has become "c: Array".
    EXPECT_EQ(before["f"], "(a, b = {}, ...c)");
    EXPECT_EQ(before["k"], "(n = 5, s = \"x\", ###)");
    EXPECT_EQ(R(items, Find(items, "f")).Params, "(a, b: Object, c: Array)");
    EXPECT_EQ(R(items, Find(items, "h")).Params, "()");
    // Parameters are children of the function's instance, not of the function item itself, hence
    // the detour through Instance.
    int32_t a = Find(items, "a", Instance(items, Find(items, "f")), false);
    ASSERT_GE(a, 0);
    EXPECT_TRUE(R(items, a).Flags & 0x8000000);
}

TEST_F(DeclarationsTest, Functions) {
    IPtr<ILangsFileItems> items = Fill("functions.js");
    std::string text = Text("functions.js");
    int32_t top = Find(items, "top");
    ASSERT_GE(top, 0);
    EXPECT_EQ(R(items, top).Kind, ikFunction);
    EXPECT_EQ(R(items, top).ParentIndex, -4);
    EXPECT_EQ(R(items, top).StartPos, int32_t(text.find("top")));
    int32_t inst = Instance(items, top);
    ASSERT_GE(inst, 0);
    EXPECT_EQ(R(items, inst).Kind, ikInstance);
    int32_t self = Find(items, "this", inst, false);
    ASSERT_GE(self, 0);
    EXPECT_EQ(R(items, self).Kind, ikVar);
    EXPECT_TRUE(R(items, self).Flags & 0x8000000);
    // The end marker lies one past the exclusive end of the scope checked below: with the first
    // brace at offset 30, EndPos is 31 and EndMarker 32. This holds only while "top" comes first
    // in the fixture and has no inner braces.
    EXPECT_EQ(R(items, top).EndMarker, int32_t(text.find("}")) + 2);
    // Without this flag the test would pass when no scope matches, as the expectations in the loop
    // would never run.
    bool scoped = false;
    for (const TScopeRangeRec& s : items->GetScopes())
        if (s.ItemIndex == inst && s.Kind == 0) {
            scoped = true;
            EXPECT_EQ(s.StartPos, int32_t(text.find("a)")) - 1);
            EXPECT_EQ(s.EndPos, int32_t(text.find("}")) + 1);
        }
    EXPECT_TRUE(scoped);
    // A nameless function statement: an anonymous name, not listed.
    int32_t anon = -1;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the generated name is not fixed by the test.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name.rfind("_@_func_", 0) == 0 && R(items, i).Kind == ikFunction) anon = i;
    ASSERT_GE(anon, 0);
    EXPECT_TRUE(R(items, anon).Flags & 0x10000000);
    int32_t dummy;
    // The item exists and can be read by index, but a lookup by its own name must fail, since such
    // names should not turn up in searches.
    EXPECT_FALSE(items->FindItem(R(items, anon).Name, true, dummy, -1));
    EXPECT_EQ(R(items, Find(items, "gen")).TypeName, "Generator");
    EXPECT_EQ(items->GetLibData()->MainFunctionIndex, Find(items, "two")) << "the first with more than one parameter";
}

TEST_F(DeclarationsTest, ModuleWrapperOfNodeJsFiles) {
    GetLangsLibList()->RegisterLibClass(LibClassOf<TNodeJsLib>());
    IPtr<ILangsFile> node = NewFile("wrapper.js");
    node->SetHostKind(4);
    IPtr<ILangsFileItems> items = FillFile(node, std::string());
    ASSERT_TRUE(dynamic_cast<TNodeJsLib*>(items->GetLib()));
    int32_t inside = Find(items, "inside");
    ASSERT_GE(inside, 0);
    EXPECT_EQ(R(items, inside).ParentIndex, -3) << "walked as top-level code";
    // Nothing is declared for this name here, while the plain fill below does find it, so its
    // absence comes from how the wrapper is read and not from the fixture.
    EXPECT_EQ(Find(items, "other"), -1);
    // In another library both are anonymous functions.
    IPtr<ILangsFileItems> plain = Fill("wrapper.js");
    EXPECT_NE(R(plain, Find(plain, "inside")).ParentIndex, -3);
    EXPECT_GE(Find(plain, "other"), 0);
}

TEST_F(DeclarationsTest, Destructuring) {
    IPtr<ILangsFileItems> items = Fill("pattern.js");
    for (const char* n : {"a", "c", "e"}) EXPECT_GE(Find(items, n), 0) << n;
    // Only the names a pattern binds become items. "b" and "d" are keys that lead to "c" and "e",
    // so they appear in the pattern records and nowhere among the items.
    EXPECT_EQ(Find(items, "b"), -1);
    EXPECT_EQ(Find(items, "d"), -1);
    // Borrowed pointers into the scopes' data, valid as long as "items" is held and not filled
    // again.
    std::vector<const TIObjectPatternData*> patterns;
    for (const TScopeRangeRec& s : items->GetScopes())
        if (s.Kind == 9)
            if (auto* p = dynamic_cast<const TIObjectPatternData*>(s.Rare().Data.get())) patterns.push_back(p);
    ASSERT_EQ(patterns.size(), 2u);
    ASSERT_EQ(patterns[0]->Records.size(), 2u);
    EXPECT_EQ(patterns[0]->Records[0].Key, "a");
    EXPECT_EQ(patterns[0]->Records[1].Key, "b");
    // The path holds the steps below the key: "c" taken out of the object under "b" is recorded as
    // key "b" with path "c".
    EXPECT_EQ(patterns[0]->Records[1].Path, std::vector<std::string>{"c"});
    ASSERT_EQ(patterns[1]->Records.size(), 1u);
    EXPECT_EQ(patterns[1]->Records[0].Key, "d");
    EXPECT_EQ(patterns[1]->Records[0].Item, Find(items, "e"));
}

TEST_F(DeclarationsTest, Classes) {
    IPtr<ILangsFileItems> items = Fill("classes.js");
    std::string text = Text("classes.js");
    // A class yields two items of the same name, a function and a class, so a lookup by name alone
    // is ambiguous and the kind has to decide. Static members hang on the function, instance
    // members on the class.
    int32_t fnA = -1, clsA = -1;
    for (int32_t i = 0; i < items->Count(); ++i) {
        if (R(items, i).Name != "A") continue;
        if (R(items, i).Kind == ikFunction) fnA = i;
        if (R(items, i).Kind == ikClass) clsA = i;
    }
    ASSERT_GE(fnA, 0);
    ASSERT_GE(clsA, 0);
    EXPECT_EQ(R(items, clsA).Alias().ClassName, "B");
    EXPECT_EQ(R(items, clsA).StartPos, int32_t(text.find("A extends")));
    EXPECT_GE(Find(items, "s", fnA, false), 0) << "a static method belongs to the class function";
    int32_t m = Find(items, "m", clsA, false);
    ASSERT_GE(m, 0);
    int32_t ctor = Find(items, "constructor", clsA, false);
    ASSERT_GE(ctor, 0);
    // Masking and comparing with the same value demands both bits; a plain truth test would accept
    // either one.
    EXPECT_EQ(R(items, ctor).Flags & 0x10008000u, 0x10008000u);
    // The constructor's parameter list is given to both items of the class.
    EXPECT_EQ(R(items, clsA).Params, "(p, q)");
    EXPECT_EQ(R(items, fnA).Params, "(p, q)");
    int32_t g = Find(items, "g", clsA, false);
    ASSERT_GE(g, 0);
    EXPECT_EQ(R(items, g).Kind, ikProperty);
    EXPECT_EQ(R(items, g).Params, "");
    // The method of a class whose base is here has "super".
    EXPECT_GE(Find(items, "super", Instance(items, m), false), 0);
    // A class expression: an anonymous, unlisted class function.
    bool anonymousClass = false;
    // The nameless function in the Functions test is checked for 0x10000000 alone. Requiring
    // 0x08000000 as well keeps an ordinary anonymous function with only the first bit from
    // counting as the class.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Kind == ikFunction && R(items, i).Name.rfind("_@_func_", 0) == 0 &&
            (R(items, i).Flags & 0x18000000u) == 0x18000000u)
            anonymousClass = true;
    EXPECT_TRUE(anonymousClass);

    IPtr<ILangsFileItems> ts = Fill("members.ts");
    int32_t clsM = -1;
    for (int32_t i = 0; i < ts->Count(); ++i)
        if (R(ts, i).Name == "M" && R(ts, i).Kind == ikClass) clsM = i;
    ASSERT_GE(clsM, 0);
    EXPECT_TRUE(R(ts, Find(ts, "p1", clsM, false)).Flags & 0x8000);
    EXPECT_TRUE(R(ts, Find(ts, "p2", clsM, false)).Flags & 0x1000);
    EXPECT_GE(Find(ts, "x", clsM, false), 0);
    EXPECT_GE(Find(ts, "y", clsM, false), 0);
    EXPECT_EQ(Find(ts, "z", clsM, false), -1) << "only parameter properties become members";
}

TEST_F(DeclarationsTest, InterfacesNamespacesModulesAliases) {
    IPtr<ILangsFileItems> items = Fill("types.ts");
    // Repeated declarations of an interface share one item, so the count must stay at one and the
    // members of the first declaration are the ones kept.
    int interfaces = 0;
    int32_t iface = -1;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "I" && R(items, i).Kind == ikClass) {
            ++interfaces;
            iface = i;
        }
    ASSERT_EQ(interfaces, 1);
    EXPECT_TRUE(R(items, iface).Flags & 0x4);
    EXPECT_EQ(R(items, iface).ParentIndex, -8);
    EXPECT_GE(Find(items, "a", iface, false), 0);
    EXPECT_EQ(Find(items, "b"), -1) << "the second declaration adds nothing";
    int32_t n = Find(items, "N");
    ASSERT_GE(n, 0);
    EXPECT_EQ(R(items, n).TypeName, "Object");
    EXPECT_GE(Find(items, "m", n, false), 0);
    EXPECT_EQ(R(items, Find(items, "local")).ParentIndex, -3) << "a module named like the file is its own code";
    int32_t other = Find(items, "other");
    ASSERT_GE(other, 0);
    EXPECT_EQ(R(items, other).Kind, ikModule);
    EXPECT_GE(Find(items, "om", other, false), 0);
    int32_t t = Find(items, "T");
    ASSERT_GE(t, 0);
    EXPECT_EQ(R(items, t).Kind, ikClass);
    EXPECT_TRUE(R(items, t).Flags & 0x8);
    EXPECT_EQ(R(items, t).ParentIndex, -9);
}

TEST_F(DeclarationsTest, ObjectLiterals) {
    IPtr<ILangsFileItems> items = Fill("literals.js");
    int32_t o = Find(items, "o");
    ASSERT_GE(o, 0);
    int32_t x = Find(items, "x", o, false), f = Find(items, "f", o, false), y = Find(items, "y", o, false);
    ASSERT_GE(x, 0);
    ASSERT_GE(f, 0);
    ASSERT_GE(y, 0);
    EXPECT_EQ(R(items, y).Kind, ikProperty);
    // An accessor leaves two items under the object: the property "y" and a function named
    // "get_y". All three bits of the mask, 0x10000000, 0x08000000 and 0x01000000, must be set on
    // the function.
    int32_t getter = Find(items, "get_y", o, false);
    ASSERT_GE(getter, 0);
    EXPECT_EQ(R(items, getter).Flags & 0x19000000u, 0x19000000u);
    EXPECT_GE(Instance(items, f), 0) << "the function's body is walked";
    EXPECT_EQ(Find(items, "u"), -1) << "a literal passed to a call adds no members";
}

TEST_F(DeclarationsTest, MemberAssignments) {
    IPtr<ILangsFileItems> items = Fill("assign.js");
    std::string text = Text("assign.js");
    // The assignments in the fixture give the function "F" a class item of the same name, which
    // holds the assigned members, while "prototype" stays under the function.
    int32_t clsF = -1;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "F" && R(items, i).Kind == ikClass) clsF = i;
    ASSERT_GE(clsF, 0);
    EXPECT_GE(Find(items, "a", clsF, false), 0);
    EXPECT_GE(Find(items, "b", clsF, false), 0);
    int32_t fnF = Find(items, "F");
    EXPECT_GE(Find(items, "prototype", fnF, false), 0);
    int32_t self = Find(items, "this", Instance(items, fnF), false);
    ASSERT_GE(self, 0);
    // In an ordinary function "this" is a variable, as the Functions test shows; in one that has a
    // class item it is an alias.
    EXPECT_EQ(R(items, self).Kind, ikAlias);
    bool declared = false;
    // With no path to look under, the function is identified by its source position: the first
    // "function () {}" after the word "nowhere".
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Kind == ikFunction && R(items, i).StartPos == int32_t(text.find("function () {}", text.find("nowhere"))))
            declared = true;
    EXPECT_TRUE(declared) << "a function given to a path that does not resolve is still declared";
    int32_t a = -1;
    // Class "F" has a member "a" too, so the variable is picked by its kind.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "a" && R(items, i).Kind == ikVar) a = i;
    int32_t b = Find(items, "b", a, false);
    ASSERT_GE(b, 0);
    int32_t c = Find(items, "c", b, false);
    ASSERT_GE(c, 0);
    // Each step of the assigned path is a child of the step before, and the last one starts at its
    // own name, not at the start of the path.
    EXPECT_EQ(R(items, c).StartPos, int32_t(text.find("c = 1")));
}

// ---- at the caret ----

class CaretTest : public DeclarationsTest {
protected:
    // Builds the caret state as if the statement had just been typed and ended at pos; the text
    // need not be in the file. For "p." at 120 the line starts at 118 and the caret column is 2.
    // The definition info is cleared before the scan that works on it.
    std::unique_ptr<TLangsItemInfo> At(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(items);
        ii->MoveTo(pos);
        ii->LineText = statement;
        ii->LineStart = pos - int32_t(statement.size());
        ii->CaretCol = int32_t(statement.size());
        ClearDefInfo(ii->DefInfo);
        ScanCaretContext(*ii);
        return ii;
    }
    std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        auto ii = At(items, pos, statement);
        TCodeCompletionRec request;
        FillResolverCompletion(*ii, request);
        std::vector<std::string> names;
        TStringListUTF8& list = request.List();
        for (int i = 0; i < list.Count(); ++i) names.push_back(GetCompletionItemName(list.Get(i)));
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(CaretTest, ThisMembersScopesAndDefinitions) {
    const std::string text = test::ReadText(test::TreeFixtureDir() + "caret.js");
    IPtr<ILangsFileItems> items = Fill("caret.js");
    // "this." in a method: the class's methods and what the constructor assigned.
    std::vector<std::string> members = Complete(items, int32_t(text.find("return this")) + 7, "this.");
    EXPECT_TRUE(Has(members, "area")) << testing::PrintToString(members);
    EXPECT_TRUE(Has(members, "name")) << testing::PrintToString(members);
    // A bare word in a nested function: its parameters and the enclosing locals, not a sibling's.
    std::vector<std::string> names = Complete(items, int32_t(text.find("var deep")) + 4, "d");
    EXPECT_TRUE(Has(names, "p")) << testing::PrintToString(names);
    EXPECT_TRUE(Has(names, "local"));
    EXPECT_TRUE(Has(names, "x"));
    EXPECT_FALSE(Has(names, "hidden"));
    EXPECT_FALSE(Has(names, "q"));
    // Go to definition lands on the first byte of the declaring name.
    auto call = At(items, int32_t(text.rfind("top(1)")) + 3, "top");
    ASSERT_TRUE(FindDeclarationAtCaret(*call));
    EXPECT_EQ(call->DeclPos, int32_t(text.find("top(x)")));
    // "return this.name" has 16 characters, so the caret stands right behind the member, and the
    // nine characters of the statement put the line start exactly on "this".
    auto member = At(items, int32_t(text.find("return this.name")) + 16, "this.name");
    ASSERT_TRUE(FindDeclarationAtCaret(*member));
    EXPECT_EQ(member->DeclPos, int32_t(text.find("name = n")));
}

TEST_F(CaretTest, VariablesMadeWithNewCompleteTheirClass) {
    const std::string text = test::ReadText(test::TreeFixtureDir() + "newclass.js");
    IPtr<ILangsFileItems> items = Fill("newclass.js");
    // With the caret at the end of the text, every declaration of the fixture lies before it.
    const int32_t end = int32_t(text.size());
    struct {
        const char* Statement;
        std::vector<const char*> Members;
    } cases[] = {
        {"p.", {"x", "y", "norm"}},
        {"new Point(1, 2).", {"x", "y", "norm"}},
        {"b.", {"w", "area"}},
        {"new Box().", {"w", "area"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Statement);
        std::vector<std::string> names = Complete(items, end, c.Statement);
        for (const char* m : c.Members) EXPECT_TRUE(Has(names, m)) << m << " in " << testing::PrintToString(names);
    }
}

// The completion lists are thrown away on purpose: what matters is that the fill and both
// completions return at all, since following a circular chain of bases without a stop would never
// end.
TEST_F(CaretTest, LoopingHeritageFillsAndLists) {
    const std::string text = test::ReadText(test::TreeFixtureDir() + "loop.js");
    IPtr<ILangsFileItems> items = Fill("loop.js");
    EXPECT_GE(Find(items, "A"), 0);
    Complete(items, int32_t(text.size()), "new A().");
    Complete(items, int32_t(text.size()), "new P().");
}

}  // namespace
}  // namespace orvik
