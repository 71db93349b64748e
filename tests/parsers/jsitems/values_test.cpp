// Values of the syntax-tree reader: literals and operators, paths, types through the resolver,
// waiting copies, returns, arguments, call patterns, unions, destructuring and bad input.
#include <gtest/gtest.h>

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {

// Fills models from source fixtures and checks the types, alias texts, links, scopes and members
// that the reader derives from values. Where the finished model does not show enough, a test steps
// into the reading itself, either with a subclass of the reader registered before the fill, or
// with a library attached to the file beforehand and kept by lfReuseJsLibrary. TPathProbe::Seen
// and gMemberHook are static and outlive a test, so the test that uses one has to clear it.
class TJQueryLib : public TCustomJsLib {};

namespace {

// Classifies calls by the callee's last name: extend 1, defProp 2, make3 3, inherits 4, bind5 5,
// make6 6.
class TPatternLib : public TCustomJsLib {
public:
    // Marks single segments of the path instead of answering for the call as a whole: kind stays 0
    // and the result is false. For a.make3(x).b, segment 1 gets kind 3 and the others are left
    // alone.
    bool ClassifyPathCall(void*, TStatementInfo* statement, uint8_t& kind) override {
        kind = 0;
        // A statement may be missing or have no path; both cases leave before any segment is read.
        TLangsPathInfo* path = statement ? statement->Path.get() : nullptr;
        if (!path || path->SegmentCount() == 0) return false;
        for (int i = 0; i < path->SegmentCount(); ++i) {
            std::string name;
            path->GetSegmentName(i, name);
            uint8_t k = name == "extend" ? 1 : name == "defProp" ? 2 : name == "make3" ? 3 : name == "inherits" ? 4 :
                        name == "bind5" ? 5 : name == "make6" ? 6 : 0;
            // Names outside the list give 0, and nothing is written for them.
            if (k) path->SetSegmentCallKind(i, k);
        }
        return false;
    }
};

// A copy of one path, kept because the reader's own path object is not the probe's to hold.
// Segments and Ranges run in parallel: the same index describes the same segment.
struct TSeenPath {
    std::string Text;
    std::vector<std::string> Segments;
    std::vector<std::pair<int32_t, int32_t>> Ranges;
    std::vector<TLangsPathArgInfo> Args;  // of the segment with a bracket
};

class TPathProbe : public TAcornFillFileItems {
public:
    using TAcornFillFileItems::TAcornFillFileItems;
    // Records the path before handing over to the base class, so Seen holds it as it arrived, and
    // then returns the base result unchanged.
    int TypeFromPath(int32_t itemIndex, int mode, bool resolved) override {
        TLangsPathInfo* path = ItemInfo->Path;
        TSeenPath seen;
        seen.Text = path->Text;
        for (int i = 0; i < path->SegmentCount(); ++i) {
            std::string name, text;
            int32_t start = 0, end = 0;
            path->GetSegmentName(i, name);
            path->GetSegmentItem(i, text, start, end);
            seen.Segments.push_back(name);
            seen.Ranges.push_back({start, end});
            // Only segments called with round brackets have their arguments copied. If a path has
            // several, all their arguments follow one another in the single Args list.
            if (path->GetSegmentBracket(i) == '(')
                for (int a = 0; a < path->GetSegmentArgCount(i); ++a) {
                    TLangsPathArgInfo arg;
                    path->GetSegmentArg(i, a, arg);
                    seen.Args.push_back(arg);
                }
        }
        Seen.push_back(seen);
        return TAcornFillFileItems::TypeFromPath(itemIndex, mode, resolved);
    }
    // Static because the reader is created during the fill, and the test has no pointer to it.
    static std::vector<TSeenPath> Seen;
};
std::vector<TSeenPath> TPathProbe::Seen;

class ValuesTest : public test::JsFillTest {
protected:
    const TLangsVarInfRec& R(const IPtr<ILangsFileItems>& items, int32_t i) { return *items->GetItem(i); }
    // Also checks the kind, because a function and the class made for it can share a name. Returns
    // the first match, or -1.
    int32_t ClassOf(const IPtr<ILangsFileItems>& items, const std::string& name) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (R(items, i).Name == name && R(items, i).Kind == ikClass) return i;
        return -1;
    }
    std::string Text(const std::string& name) { return test::ReadText(test::TreeFixtureDir() + name); }
    // The statement supplies the line text, and LineStart is set back by its length, so that
    // LineStart + CaretCol is again pos.
    std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        TLangsItemInfo ii;
        ii.SetFileItems(items);
        ii.MoveTo(pos);
        ii.LineText = statement;
        ii.LineStart = pos - int32_t(statement.size());
        ii.CaretCol = int32_t(statement.size());
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        FillResolverCompletion(ii, request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(ValuesTest, LiteralsAndOperators) {
    IPtr<ILangsFileItems> items = Fill("literals_ops.js");
    struct {
        const char* Name;
        const char* Type;
        const char* Value;  // nullptr: not checked
    } cases[] = {
        {"n", "Number", nullptr}, {"s", "String", "\"s\""}, {"cs", "String", "\"s\""}, {"b", "Boolean", nullptr},
        {"nl", "", nullptr},      {"re", "RegExp", "/x/g"}, {"arr", "Array", nullptr}, {"tpl", "String", nullptr},
        {"le", "Boolean", nullptr}, {"inn", "Boolean", nullptr}, {"sn", "String", nullptr}, {"lt", "Boolean", nullptr},
        {"cond", "Object", nullptr}, {"lor", "Number", nullptr}, {"gt", "Boolean", nullptr}, {"neg", "Boolean", nullptr},
        {"io", "Boolean", nullptr}, {"ne", "Boolean", nullptr}, {"sh", "Number", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        // ASSERT_GE leaves the whole test and not just this round, so the variables after a
        // missing one are not checked.
        ASSERT_GE(i, 0);
        EXPECT_EQ(R(items, i).TypeName, c.Type);
        // The value is compared as source text, so a string keeps its quotes: the expected text
        // for s is "s" with the quotes included.
        if (c.Value) EXPECT_EQ(R(items, i).Alias().AliasText, c.Value);
    }
}

TEST_F(ValuesTest, Paths) {
    // Must come before Fill, which is when the reader object is made.
    RegisterJsFillerClass([](const TLangsFillFileItemsRec& r) -> std::unique_ptr<TLangsFillFileItems> {
        return std::make_unique<TPathProbe>(r);
    });
    TPathProbe::Seen.clear();
    IPtr<ILangsFileItems> items = Fill("paths.js");
    std::string text = Text("paths.js");
    // Guards the fixed access to the first entry and the use of back() further down.
    ASSERT_GE(TPathProbe::Seen.size(), 2u);
    const TSeenPath& v = TPathProbe::Seen[0];
    // The object literal argument is written as ### in the path text. Arguments do not count as
    // segments, so only a, b and d remain.
    EXPECT_EQ(v.Text, "a.b(c,\"s\",###).d");
    EXPECT_EQ(v.Segments, (std::vector<std::string>{"a", "b", "d"}));
    ASSERT_EQ(v.Ranges.size(), 3u);
    // The range of a segment starts at its own name, not at the start of the whole path or at the
    // dot.
    EXPECT_EQ(v.Ranges[1].first, int32_t(text.find("b(")));
    EXPECT_EQ(v.Ranges[2].first, int32_t(text.find("d;")));
    ASSERT_EQ(v.Args.size(), 3u);
    EXPECT_EQ(v.Args[2].Kind, jnObject);
    EXPECT_GE(v.Args[2].ItemIndex, 0) << "an unbound literal scope was made";
    bool unbound = false;
    // The scope is expected to start one past the opening brace: with "{k" at position 12,
    // StartPos would have to be 13.
    for (const TScopeRangeRec& s : items->GetScopes()) unbound = unbound || (s.Kind == 5 && s.StartPos == int32_t(text.find("{k")) + 1);
    EXPECT_TRUE(unbound);
    // A key that is no word gives no path; a computed name key reads like a member.
    for (const TSeenPath& p : TPathProbe::Seen) EXPECT_EQ(p.Text.find("###\""), std::string::npos);
    EXPECT_EQ(TPathProbe::Seen.back().Text, "o.k");
}

TEST_F(ValuesTest, TypesThroughTheResolver) {
    IPtr<ILangsFileItems> items = Fill("resolved.js");
    std::string text = Text("resolved.js");
    EXPECT_EQ(R(items, Find(items, "c")).TypeName, "Circle");
    std::vector<std::string> members = Complete(items, int32_t(text.size()), "c.");
    EXPECT_TRUE(Has(members, "grow")) << testing::PrintToString(members);
    EXPECT_TRUE(Has(members, "radius"));
    EXPECT_TRUE(Has(members, "area"));
    // Adding 6, the length of "super.", puts the caret right after the dot. Only members of the
    // base may be listed, which is why grow must be missing.
    std::vector<std::string> base = Complete(items, int32_t(text.find("super.area")) + 6, "super.");
    EXPECT_TRUE(Has(base, "area")) << testing::PrintToString(base);
    EXPECT_FALSE(Has(base, "grow"));
    EXPECT_EQ(R(items, Find(items, "n")).TypeName, "Number");
    EXPECT_EQ(R(items, Find(items, "r")).TypeName, "A");
    EXPECT_GE(ClassOf(items, "P"), 0);
    const TLangsVarInfRec& p = R(items, Find(items, "p"));
    // The variable holds the type name P through an alias and is an item apart from the class P
    // found above.
    EXPECT_EQ(p.Kind, ikAlias);
    EXPECT_EQ(p.Alias().AliasMode, amTypeName);
    EXPECT_EQ(p.TypeName, "P");
    EXPECT_EQ(R(items, Find(items, "v")).TypeName, "Object");
}

TEST_F(ValuesTest, WaitingCopies) {
    IPtr<ILangsFileItems> items = Fill("waiting.js");
    const TLangsVarInfRec& g = R(items, Find(items, "g"));
    EXPECT_EQ(g.Flags & 0x20u, 0u);
    // The type may be recorded in either place, as the item's type name or as its alias text; the
    // test accepts both.
    EXPECT_TRUE(g.TypeName == "Number" || g.Alias().AliasText == "Number") << g.TypeName << "/" << g.Alias().AliasText;
    EXPECT_EQ(R(items, Find(items, "k")).Flags & 0x20u, 0u) << "a copy whose source never got a type is dropped";
}

TEST_F(ValuesTest, ReturnsAndNew) {
    IPtr<ILangsFileItems> items = Fill("returns.js");
    EXPECT_EQ(R(items, Find(items, "first")).TypeName, "A") << "the first typed return counts";
    // Asking for a class and not just for the name matters here, since the function lit would
    // satisfy a plain Find.
    EXPECT_GE(ClassOf(items, "lit"), 0) << "a function returning its own object literal gets a class";
    int32_t made = Find(items, "made");
    ASSERT_GE(made, 0);
    // Searched under made, so an x declared elsewhere in the file does not count.
    EXPECT_GE(Find(items, "x", made, false), 0);
}

TEST_F(ValuesTest, ArgumentsAsValues) {
    // The library class has to be registered before the fill for the reader to be able to switch
    // to it.
    GetLangsLibList()->RegisterLibClass(LibClassOf<TJQueryLib>());
    IPtr<ILangsFileItems> items = Fill("args.js");
    // The cast gives null for a library of another class, and also when there is no library.
    EXPECT_TRUE(dynamic_cast<TJQueryLib*>(items->GetLib())) << "the file switched to jQuery";
    int32_t a = Find(items, "a");
    ASSERT_GE(a, 0);
    EXPECT_EQ(R(items, a).TypeName, "Number");
    int32_t k = ClassOf(items, "K");
    ASSERT_GE(k, 0);
    EXPECT_GE(Find(items, "c", k, false), 0) << "self stands for this";
}

TEST_F(ValuesTest, CallPatterns) {
    IPtr<ILangsFile> file = NewFile("patterns.js");
    IPtr<ILangsFileItems> current;
    file->GetItems(current);
    // The pattern library is attached, and the flag set, before the fill; otherwise the calls
    // would be read without its classification.
    current->AddLib(GetLangsLibList()->GetLib<TPatternLib>(), true);
    file->SetFlag(lfReuseJsLibrary, true);
    IPtr<ILangsFileItems> items = FillFile(file, std::string());
    std::string text = Text("patterns.js");
    int32_t a = Find(items, "a");
    int32_t b = Find(items, "b", a, false);
    ASSERT_GE(b, 0);
    EXPECT_GE(Find(items, "x", b, false), 0) << "type 1";
    int32_t m = Find(items, "m", a, false);
    ASSERT_GE(m, 0) << "type 2";
    EXPECT_EQ(R(items, m).TypeName, "Number");
    // The member is named by a string argument, so its position is that of the opening quote and
    // not of the first letter.
    EXPECT_EQ(R(items, m).StartPos, int32_t(text.find("\"m\"")));
    int32_t child = ClassOf(items, "Child");
    ASSERT_GE(child, 0) << "type 4";
    // BaseRefs is a pointer that may be null, so it is tested before its contents are.
    EXPECT_TRUE(R(items, child).Rare().BaseRefs && !R(items, child).Rare().BaseRefs->empty());
    EXPECT_GE(Find(items, "y", Find(items, "t5"), false), 0) << "type 5";
    EXPECT_GE(Find(items, "q"), 0) << "type 3";
    EXPECT_GE(Find(items, "z"), 0) << "type 6";
    EXPECT_EQ(Find(items, "v"), -1) << "a literal without a pattern adds no members";
    EXPECT_EQ(Find(items, "w"), -1) << "a pattern on an earlier segment does nothing";
}

TEST_F(ValuesTest, DestructuringFindsItsSource) {
    IPtr<ILangsFileItems> items = Fill("destructure.js");
    int32_t src = Find(items, "src");
    int32_t srcA = Find(items, "a", src, false);
    int32_t srcB = Find(items, "b", src, false);
    int32_t srcC = Find(items, "c", srcB, false);
    ASSERT_GE(srcC, 0);
    int32_t a = -1, c = -1;
    for (int32_t i = 0; i < items->Count(); ++i) {
        // The names a and c occur both as members inside src and as variables. This check leaves
        // out the members, whose parent is src or its member b.
        if (R(items, i).ParentIndex != -3) continue;
        if (R(items, i).Name == "a") a = i;
        if (R(items, i).Name == "c") c = i;
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(R(items, a).Kind, ikAlias);
    // The link must lead to the member of src itself, not merely to something of the same name.
    EXPECT_EQ(R(items, a).LinkIndex(), srcA);
    EXPECT_EQ(R(items, c).LinkIndex(), srcC);
}

TEST_F(ValuesTest, BadInputFills) {
    for (const char* name : {"bad.js", "concat.js", "nested.js"}) {
        SCOPED_TRACE(name);
        // Starts as false, so the check passes only if Fill reports success.
        bool ok = false;
        Fill(name, &ok);
        EXPECT_TRUE(ok);
    }
    IPtr<ILangsFileItems> bad = Fill("bad.js");
    EXPECT_EQ(R(bad, Find(bad, "bad")).TypeName, "") << "new 5 gives no type";
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

class TUnionProbe : public TAcornFillFileItems {
public:
    using TAcornFillFileItems::TAcornFillFileItems;
    void HandleVarDeclaration(TJsonValue* node) override {
        // The base class goes first because it adds the declared variables; before that, u would
        // not be in Items.
        TAcornFillFileItems::HandleVarDeclaration(node);
        int32_t u = -1;
        for (int32_t i = 0; i < Items->Count(); ++i)
            if (Items->GetItem(i)->Name == "u") u = i;
        // Declarations handled before u exists leave the model untouched.
        if (u < 0) return;
        // The union is set by hand, so the test depends only on how ApplyUnionBaseTypes splits it.
        // Of its three names the test expects a single base reference, to B.
        Items->GetItem(u)->TypeName = "A|B|Object";
        ApplyUnionBaseTypes(u);
    }
};

TEST_F(ValuesTest, UnionsGiveBaseReferences) {
    RegisterJsFillerClass([](const TLangsFillFileItemsRec& r) -> std::unique_ptr<TLangsFillFileItems> {
        return std::make_unique<TUnionProbe>(r);
    });
    IPtr<ILangsFileItems> items = Fill("unions.js");
    const TLangsVarInfRec& u = R(items, Find(items, "u"));
    // ASSERT is needed on both lines, since the check after them follows the pointer and reads the
    // first entry.
    ASSERT_TRUE(u.Rare().BaseRefs);
    ASSERT_EQ(u.Rare().BaseRefs->size(), 1u);
    EXPECT_EQ(R(items, (*u.Rare().BaseRefs)[0].Index).Name, "B");
}

// A library data that adds members typed by syntax nodes while the reader fills.
std::function<void(TJsStatementInfo*)>* gMemberHook = nullptr;
class TMemberData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    bool HandleStatement(TStatementInfo* s) override {
        // The pointer is null except during the one test that sets it, so the check keeps this
        // library usable without a hook.
        if (gMemberHook && *gMemberHook) (*gMemberHook)(static_cast<TJsStatementInfo*>(s));
        return false;
    }
};
class TMemberLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TMemberData>(items);
    }
};

TEST_F(ValuesTest, LibraryMembersTypedFromNodes) {
    // Another parsed file whose item a reference node names.
    IPtr<ILangsFile> other;
    // The second file is filled first, because the reference node built below needs its place in
    // the file list and the index of its item.
    test::WriteText(Tmp.Path() + "/src/ref_target.js", test::ReadText(test::TreeFixtureDir() + "ref_target.js"));
    GetLangsFilesList()->GetFile(Tmp.Path() + "/src/ref_target.js", 0, other);
    ASSERT_TRUE(other);
    IPtr<ILangsFileItems> otherItems = FillFile(other, std::string());
    int32_t target = Find(otherItems, "target");
    int fileNumber = -1;
    for (int i = 0; i < GetLangsFilesList()->GetCount(); ++i) {
        IPtr<ILangsFile> f;
        GetLangsFilesList()->GetFileByIndex(i, f);
        // A reference node names its file by number, which here is the position in the global
        // list; the list is searched for the same file object.
        if (f == other) fileNumber = i;
    }
    ASSERT_GE(fileNumber, 0);
    std::function<void(TJsStatementInfo*)> hook = [&](TJsStatementInfo* info) {
        // The hook sees other statements too. They have no declarations array, and the result of
        // JsArray is used below without a null check.
        if (info->Kind != jnVarDecl) return;
        auto* data = static_cast<TCustomJsLibData*>(info->Filler->LibData);
        TJsonValue* init = JsObject(JsArray(info->Node, "declarations")->Item(0), "init");
        // No type name is given; the type has to come from the initializer node, which the test
        // expects to be read as Number.
        data->AddOrUpdateMember("fromLiteral", "", 0, vtVariant, init, -3, ikProperty);
        // The local pointer owns the node and keeps it alive during the call below, which gets
        // only a raw pointer.
        IPtr<TJsonValue> ref = TJsonValue::NewObject();
        ref->Add("type", TJsonValue::NewInteger(jnReference));
        ref->Add("file", TJsonValue::NewInteger(fileNumber));
        ref->Add("var", TJsonValue::NewInteger(target));
        data->AddOrUpdateMember("fromOther", "", 0, vtVariant, ref.get(), -3, ikProperty);
    };
    // Points at a local variable, so it must be cleared before the test ends. An ASSERT placed
    // between here and the reset could return early and leave it dangling.
    gMemberHook = &hook;
    IPtr<ILangsFile> file = NewFile("member_node.js");
    IPtr<ILangsFileItems> current;
    file->GetItems(current);
    current->AddLib(GetLangsLibList()->GetLib<TMemberLib>(), true);
    file->SetFlag(lfReuseJsLibrary, true);
    IPtr<ILangsFileItems> items = FillFile(file, std::string());
    gMemberHook = nullptr;
    EXPECT_EQ(R(items, Find(items, "fromLiteral")).TypeName, "Number");
    const TLangsVarInfRec& fromOther = R(items, Find(items, "fromOther"));
    EXPECT_EQ(fromOther.Kind, ikAlias);
    // The alias must lead into the other file's store, and its index counts there, not in the file
    // being filled.
    EXPECT_EQ(fromOther.Alias().LinkItems, otherItems);
    EXPECT_EQ(fromOther.LinkIndex(), target);
}

}  // namespace
}  // namespace orvik
