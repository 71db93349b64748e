/*
 * Checks which item a name leads to, in searches over linked files, in scope lookups at a position
 * and in member lookups through bases, types and aliases. A test builds small files of items,
 * links them where it needs several, then has a context made for the file it looks from. The
 * context's current record carries data both ways: text, bracket and switches set there steer a
 * lookup, and the found item and file are read back from it. A member lookup starts from the item
 * in that record, which is why SetItemRef comes first.
 */
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/expression_paths.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/libraries/lib_data.h"
#include "platform/com/type_libraries.h"
#include "resolver_fixture.h"

namespace orvik::test {
namespace {

class NameLookupTest : public ResolverTest {};

// Only the part before the first bar is searched. "zz|b" therefore fails although "b" exists, and
// "|b" fails because its first name is empty.
TEST_F(NameLookupTest, DefinitionSearchUsesTheFirstOfSeveralNames) {
    IPtr<ILangsFile> f = NewFile("/t/a.js");
    int32_t a = Add(f, "a", ikVar);
    Add(f, "b", ikVar);
    auto ii = Info(f);
    EXPECT_TRUE(FindDefinitionInFiles("a|b", *ii, 0, -1, -1, nullptr, false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, a);
    EXPECT_FALSE(FindDefinitionInFiles("zz|b", *ii, 0, -1, -1, nullptr, false));
    EXPECT_FALSE(FindDefinitionInFiles("|b", *ii, 0, -1, -1, nullptr, false));
    // into a record of the caller's: the context's own is left alone
    ii->CurLocate->Text = "mine";
    // The caller's record takes the result here, so the context must end up pointing at its own
    // Locate again, with the text written above still in it.
    TLangsLocateRec other;
    ClearLangsLocateRec(other);
    EXPECT_TRUE(FindDefinitionInFiles("b", *ii, 0, -1, -1, &other, true));
    EXPECT_EQ(other.Rec->Name, "b");
    EXPECT_EQ(ii->CurLocate, &ii->Locate);
    EXPECT_EQ(ii->CurLocate->Text, "mine");
    EXPECT_TRUE(other.Files.empty());  // NoRecord
    EXPECT_FALSE(ii->Path->ResolverMark);
}

TEST_F(NameLookupTest, HiddenItemsAndFoundPlaces) {
    IPtr<ILangsFile> f = NewFile("/t/places.js");
    // Flag 0x1000000 hides the item: the same search misses it until HiddenToo is set on the
    // record.
    int32_t hidden = Add(f, "h", ikVar, -1, 0x1000000);
    int32_t plain = Add(f, "p", ikVar);
    // The search expects indexes in name order, and PathPos is the place within this array, not
    // the item index: 0 for "h" and 1 for "p".
    TIntArray top{hidden, plain};
    auto ii = Info(f);
    TLangsLocateRec& loc = *ii->CurLocate;
    loc.Text = "h";
    EXPECT_FALSE(FindInSortedMembers(0, *ii, top));
    loc.HiddenToo = true;
    EXPECT_TRUE(FindInSortedMembers(0, *ii, top));
    EXPECT_EQ(loc.ItemIndex, hidden);
    EXPECT_EQ(loc.PathPos, 0);
    EXPECT_FALSE(FindInSortedMembers(0, *ii, TIntArray{}));
    // found places go at the step counter, one further while a member lookup runs
    struct Case {
        int32_t step;
        bool member;
        bool noRecord;
        // The expected slot is the step, plus one during a member lookup: step 2 gives slot 2, or
        // slot 3 with member set. The 99 is a filler that the noRecord branch never reads.
        size_t slot;
    } cases[] = {{0, false, false, 0}, {2, false, false, 2}, {2, true, false, 3}, {1, false, true, 99}};
    for (const Case& c : cases) {
        loc.Files.clear();
        // Reset to -1 so that the noRecord case can prove the lookup left ItemRec alone, rather
        // than seeing a value from the case before.
        ii->ItemRec.Value = -1;
        loc.Text = "p";
        loc.SegmentIndex = c.step;
        loc.MemberLookup = c.member;
        loc.NoRecord = c.noRecord;
        EXPECT_TRUE(FindInSortedMembers(0, *ii, top));
        EXPECT_EQ(loc.PathPos, 1);
        if (c.noRecord) {
            EXPECT_TRUE(loc.Files.empty());
            EXPECT_EQ(ii->ItemRec.Value, -1);
            continue;
        }
        // The list grows just far enough to hold the slot, so slot 3 means four entries. The
        // assert also guards the indexing on the next line.
        ASSERT_EQ(loc.Files.size(), c.slot + 1) << c.step;
        EXPECT_EQ(loc.Files[c.slot].Index, plain);
        EXPECT_EQ(ii->ItemRec.Value, plain);
        EXPECT_EQ(ii->ItemRec.Items.get(), Items(f).get());
    }
}

// Flag 0x100000 marks "K" in the first file as a mere declaration. A plain lookup is content with
// it, but an opening bracket after the name or ResolverMode makes the search go on to the linked
// file.
TEST_F(NameLookupTest, DeclarationOnlyHitGivesWayToTheNextFile) {
    IPtr<ILangsFile> f = NewFile("/t/decl1.js");
    IPtr<ILangsFile> more = NewFile("/t/decl2.js");
    Add(f, "K", ikVar, -1, 0x100000);
    Add(more, "K", ikVar);
    Link(f, more);
    auto ii = Info(f);
    struct Case {
        uint8_t bracket;
        bool declarationLookup;
        // Index of the file expected in Scope: 0 is the file the context was made for, 1 the file
        // linked to it.
        int32_t file;
    } cases[] = {{0, false, 0}, {'(', false, 1}, {'[', false, 1}, {0, true, 1}};
    for (const Case& c : cases) {
        ii->Path->ResolverMode = c.declarationLookup;
        ii->CurLocate->Mode = c.bracket;
        EXPECT_TRUE(ResolveNameAt("K", *ii, 0, -2));
        EXPECT_EQ(ii->CurLocate->Scope, c.file) << int(c.bracket) << c.declarationLookup;
    }
}

TEST_F(NameLookupTest, ScopeLookupFollowsAnAliasWhenAsked) {
    IPtr<ILangsFile> f = NewFile("/t/follow.js");
    int32_t target = Add(f, "target", ikVar);
    int32_t alias = Add(f, "a", ikAlias);
    // A value from 0 up in AliasMode is the index of the target item in the items; the negative
    // values used further down work differently.
    Rec(f, alias)->EditAlias().AliasMode = target;
    auto ii = Info(f);
    EXPECT_TRUE(ResolveNameAt("a", *ii, 0, -2));
    EXPECT_EQ(ii->CurLocate->ItemIndex, alias);
    // Without this switch the lookup stops at the alias itself. With it the record moves on to the
    // target, and Resolved tells that an alias was followed.
    ii->CurLocate->FollowAlias = true;
    EXPECT_TRUE(ResolveNameAt("a", *ii, 0, -2));
    EXPECT_EQ(ii->CurLocate->ItemIndex, target);
    EXPECT_TRUE(ii->CurLocate->Resolved);
}

TEST_F(NameLookupTest, PrivateItemOfLibraryFileIsFoundInsideOnly) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    // Flag 0x8000 keeps an item to its own file: a lookup that starts in another file passes it
    // over even though the file is linked.
    Add(lib, "hidden", ikVar, -1, 0x8000);
    Add(lib, "open", ikVar);
    Link(main, lib);
    auto fromMain = Info(main);
    // The list counts the context's own file too, so one link gives two entries. Were the library
    // not in it, the failing lookup below would prove nothing.
    ASSERT_EQ(fromMain->LinkedFiles.size(), 2u);
    EXPECT_TRUE(ResolveNameAt("open", *fromMain, 0, -2));
    EXPECT_FALSE(ResolveNameAt("hidden", *fromMain, 0, -2));
    // The same item is found once the context belongs to the library file, which shows that the
    // starting file decides and not the item alone.
    auto inside = Info(lib);
    EXPECT_TRUE(ResolveNameAt("hidden", *inside, 0, -2));
}

TEST_F(NameLookupTest, CaseInsensitiveInterfaceOfAnotherLanguageGivesWayToNeighbour) {
    // Language kind 5 compares names without regard to case, so "FOO" and "Foo" below both answer
    // to "foo".
    IPtr<ILangsFile> f = NewFile("/t/a.vbs", 5);
    int32_t plain = Add(f, "FOO", ikVar);
    int32_t iface = Add(f, "Foo", ikVar, -1, ifInterface | 0x4000);
    // Language 6 in a file of kind 5 makes this the interface of another language, which the
    // search must pass over in favour of an equal name beside it.
    Rec(f, iface)->LangKind = 6;
    auto ii = Info(f);
    ASSERT_FALSE(ii->Opts->CaseSensitive);
    ii->CurLocate->Text = "foo";
    TIntArray top = Items(f)->GetGlobalIndex(ii->Opts);
    ASSERT_EQ(top.size(), 2u);
    // Pins the starting point: if the index order changed and the plain item came first, the
    // lookup would succeed without ever having to step to the neighbour.
    ASSERT_EQ(top[0], iface);  // the search lands on the interface
    EXPECT_TRUE(FindInSortedMembers(0, *ii, top));
    EXPECT_EQ(ii->CurLocate->ItemIndex, plain);
    // the interface alone is no answer
    Rec(f, plain)->Name = "other";
    // The array is given by hand and holds the interface alone, so there is no neighbour to fall
    // back on and the hit has to be refused.
    EXPECT_FALSE(FindInSortedMembers(0, *ii, TIntArray{iface}));
}

TEST_F(NameLookupTest, OverloadWithBracketTakesTheOneWithParameters) {
    // the binary search lands on the first entry; both orders
    for (bool paramsFirst : {false, true}) {
        IPtr<ILangsFile> f = NewFile(paramsFirst ? "/t/o1.js" : "/t/o2.js");
        // Set by the two lambdas below, so the checks can name either item whichever of them was
        // added first.
        int32_t withParams = -1, without = -1;
        auto addPlain = [&] { without = Add(f, "f", ikVar, -1, 0x4000); };
        auto addCall = [&] {
            withParams = Add(f, "f", ikFunction, -1, 0x4000);
            Rec(f, withParams)->Params = "(a)";
        };
        // The order of adding is swapped between the two rounds, so that a lookup which merely
        // kept the entry it landed on would fail in one of them.
        if (paramsFirst) addPlain(), addCall();
        else addCall(), addPlain();
        auto ii = Info(f);
        // Mode holds the bracket that follows the name. With '(' the entry with Params wins; with
        // 0, further down, the one without them does.
        ii->CurLocate->Mode = '(';
        EXPECT_TRUE(ResolveNameAt("f", *ii, 0, -2));
        EXPECT_EQ(ii->CurLocate->ItemIndex, withParams);
        ii->CurLocate->Mode = 0;
        EXPECT_TRUE(ResolveNameAt("f", *ii, 0, -2));
        EXPECT_EQ(ii->CurLocate->ItemIndex, without);
        // a call written out: only a callable counts
        ii->CurLocate->Mode = '(';
        // Here the call is part of the name text itself, unlike the lookups above, where only Mode
        // told of a bracket.
        EXPECT_TRUE(ResolveNameAt("f(1)", *ii, 0, -2));
        EXPECT_EQ(ii->CurLocate->ItemIndex, withParams);
    }
}

TEST_F(NameLookupTest, ModuleFileDoesNotSeeAnotherModulesGlobal) {
    IPtr<ILangsFile> main = NewFile("/t/main.mjs");
    IPtr<ILangsFile> other = NewFile("/t/other.mjs");
    Add(other, "g", ikVar);
    Link(main, other);
    auto ii = Info(main);
    // Taken before any file is enabled as a module: the global is visible through the link, so the
    // failure below can come only from the SetEnabled calls.
    EXPECT_TRUE(ResolveNameAt("g", *ii, 0, -2));
    ASSERT_NE(Items(main)->GetLibData(), nullptr);
    ASSERT_NE(Items(other)->GetLibData(), nullptr);
    // Both sides must be modules for the global to disappear. With the other file switched back to
    // a plain script the lookup succeeds again.
    Items(main)->GetLibData()->SetEnabled(true);
    Items(other)->GetLibData()->SetEnabled(true);
    EXPECT_FALSE(ResolveNameAt("g", *ii, 0, -2));
    // a plain script beside the modules still is
    Items(other)->GetLibData()->SetEnabled(false);
    EXPECT_TRUE(ResolveNameAt("g", *ii, 0, -2));
}

TEST_F(NameLookupTest, MemberTwoBasesUpAndInAContinuedClass) {
    IPtr<ILangsFile> f = NewFile("/t/classes.js");
    IPtr<ILangsFile> more = NewFile("/t/more.js");
    int32_t a = Add(f, "A", ikClass);
    Add(f, "deep", ikMethod, a);
    int32_t b = Add(f, "B", ikClass);
    int32_t c = Add(f, "C", ikClass);
    // B derives from A and C from B, so "deep" is reached from C by the steps C, B, A.
    AddBase(f, b, f, a);
    AddBase(f, c, f, b);
    // The declaration-only flag on this K lets the class continue in the linked file, where K has
    // the member "later".
    int32_t k = Add(f, "K", ikClass, -1, 0x100000);
    int32_t k2 = Add(more, "K", ikClass);
    int32_t later = Add(more, "later", ikProperty, k2);
    Link(f, more);
    auto ii = Info(f);
    // A successful lookup moves the record from the class to the member found, so the starting
    // class has to be set again before each LocateName.
    SetItemRef(*ii->CurLocate, c, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "deep", false));
    EXPECT_EQ(LocatedName(*ii), "deep");
    SetItemRef(*ii->CurLocate, k, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "later", false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, later);
    // Scope has moved from file 0, where the lookup began, to file 1, where the continued class
    // and its member are.
    EXPECT_EQ(ii->CurLocate->Scope, 1);
    // The depth counter must return to where it started; a lookup that left it raised would bring
    // later ones closer to the depth limit.
    EXPECT_EQ(ii->ResolveDepth, 0);
    SetItemRef(*ii->CurLocate, c, Items(f), 0);
    EXPECT_FALSE(LocateName(*ii, "missing", false));
}

TEST_F(NameLookupTest, LocateNamePreserveLeavesTheRecord) {
    IPtr<ILangsFile> f = NewFile("/t/p.js");
    int32_t cls = Add(f, "P", ikClass);
    Add(f, "x", ikProperty, cls);
    auto ii = Info(f);
    SetItemRef(*ii->CurLocate, cls, Items(f), 0);
    ii->CurLocate->Text = "before";
    // With the last argument true only the answer matters: item, text and the MemberLookup switch
    // are as before afterwards, and after a failed lookup the item is too.
    EXPECT_TRUE(LocateName(*ii, "x", true));
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
    EXPECT_EQ(ii->CurLocate->Text, "before");
    EXPECT_FALSE(ii->CurLocate->MemberLookup);
    EXPECT_FALSE(LocateName(*ii, "y", true));
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
}

TEST_F(NameLookupTest, AliasTargetsPassedOverMemberLeavesTheTypeSearch) {
    // in a declaration lookup the target's declaration-only member does not count; the member
    // is then looked for in the target's type, not in the type of the member passed over
    IPtr<ILangsFile> f = NewFile("/t/decl.js");
    int32_t cls = Add(f, "Cls", ikClass);
    int32_t real = Add(f, "m", ikProperty, cls);
    // The variable has a type and also a child "m" of its own. That child is a declaration only
    // and carries a different type, "Other", which is the wrong turn the search could take.
    int32_t t = Add(f, "t", ikVar, -1, 0, "Cls");
    Add(f, "m", ikProperty, t, 0x100000, "Other");
    int32_t other = Add(f, "Other", ikClass);
    Add(f, "m", ikProperty, other);
    int32_t o = Add(f, "o", ikAlias);
    Rec(f, o)->EditAlias().AliasMode = t;
    auto ii = Info(f);
    for (bool declarationLookup : {false, true}) {
        ii->Path->ResolverMode = declarationLookup;
        SetItemRef(*ii->CurLocate, o, Items(f), 0);
        EXPECT_TRUE(LocateName(*ii, "m", false)) << declarationLookup;
        // The declaration lookup goes from alias o to t, passes over t's own "m", and takes "m"
        // from t's type Cls. Ending at the "m" of Other would mean the passed-over member had
        // replaced the type being searched. The plain lookup is only asked to find something.
        if (declarationLookup) {
            EXPECT_EQ(ii->CurLocate->ItemIndex, real);
        }
        EXPECT_EQ(ii->ResolveDepth, 0);
    }
}

TEST_F(NameLookupTest, FunctionUsedAsObjectOffersFunctionMembers) {
    IPtr<ILangsFile> f = NewFile("/t/fn.js");
    int32_t fn = Add(f, "fn", ikFunction);
    int32_t own = Add(f, "own", ikProperty, fn);
    // A class with exactly this name supplies the members that a function has when it is used as
    // an object.
    int32_t function = Add(f, "Function", ikClass);
    int32_t call = Add(f, "call", ikMethod, function);
    auto ii = Info(f);
    SetItemRef(*ii->CurLocate, fn, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "call", false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, call);
    // The lookup above left the record on "call", so the function is put back as the owner. A
    // child of its own is found as well as the members of Function.
    SetItemRef(*ii->CurLocate, fn, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "own", false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, own);
    // its constructor chain comes before Function, a link at a time
    int32_t base = Add(f, "Base", ikFunction);
    // SetClassName below links fn to Base and Base to Root, so "inherited" is two links away from
    // fn.
    int32_t root = Add(f, "Root", ikFunction);
    int32_t inherited = Add(f, "inherited", ikProperty, root);
    Add(f, "call", ikMethod, root);
    Rec(f, fn)->SetClassName("Base");
    Rec(f, base)->SetClassName("Root");
    SetItemRef(*ii->CurLocate, fn, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "inherited", false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, inherited);
    SetItemRef(*ii->CurLocate, fn, Items(f), 0);
    EXPECT_TRUE(LocateName(*ii, "call", false));
    // Root has a "call" too, and it must win over the one in Function because the chain is
    // searched first.
    EXPECT_NE(ii->CurLocate->ItemIndex, call);
    Rec(f, fn)->SetClassName({});
    // outside JavaScript a function is no object
    IPtr<ILangsFile> v = NewFile("/t/fn.vbs", 5);
    // The same layout in a file of kind 5: a function and a class "Function" with "call", yet the
    // lookup must fail.
    int32_t sub = Add(v, "fn", ikFunction);
    int32_t vf = Add(v, "Function", ikClass);
    Add(v, "call", ikMethod, vf);
    auto vi = Info(v);
    SetItemRef(*vi->CurLocate, sub, Items(v), 0);
    EXPECT_FALSE(LocateName(*vi, "call", false));
}

TEST_F(NameLookupTest, WithScopeFindsItsObjectsMember) {
    IPtr<ILangsFile> f = NewFile("/t/with.vbs", 5);
    int32_t cls = Add(f, "Obj", ikClass);
    int32_t x = Add(f, "x", ikProperty, cls);
    int32_t obj = Add(f, "o", ikVar, -1, 0, "Obj");
    int32_t with = Add(f, "with", ikAlias);
    // The With block is an alias item that points at the variable o, whose type Obj then supplies
    // the member.
    MakeItemAliasByIndex(Items(f).get(), *Rec(f, with), obj, Items(f));
    // The block covers positions 10 to 50. At 20 the lookup goes from the block to o, to Obj and
    // to its "x"; at 60 no With object applies, and the file has no top-level "x".
    Items(f)->AddScopeRange(-1, with, 6, nullptr, 0, 10, 50, nullptr);
    auto ii = Info(f);
    EXPECT_TRUE(ResolveNameAt("x", *ii, 0, 20));
    EXPECT_EQ(ii->CurLocate->ItemIndex, x);
    EXPECT_FALSE(ResolveNameAt("x", *ii, 0, 60));  // outside the block
    ii->Path->Flags = 0x40;                          // with-objects off
    EXPECT_FALSE(ResolveNameAt("x", *ii, 0, 20));
}

TEST_F(NameLookupTest, ScopesInnermostFirstThenFile) {
    IPtr<ILangsFile> f = NewFile("/t/scopes.js");
    int32_t top = Add(f, "v", ikVar);
    int32_t fn = Add(f, "fn", ikFunction);
    // This "v" is a child of the function. It is seen only from inside the function's range, 100
    // to 200, where it shadows the top-level one.
    int32_t local = Add(f, "v", ikVar, fn);
    Items(f)->AddScopeRange(-1, fn, 2, nullptr, 0, 100, 200, nullptr);
    auto ii = Info(f);
    EXPECT_TRUE(ResolveNameAt("v", *ii, 0, 150));
    EXPECT_EQ(ii->CurLocate->ItemIndex, local);
    EXPECT_TRUE(ResolveNameAt("v", *ii, 0, 20));
    EXPECT_EQ(ii->CurLocate->ItemIndex, top);
    // The scope search alone, without the file-wide part, hands back the item's record instead of
    // filling the context.
    TLangsVarInfRec* found;
    EXPECT_TRUE(FindItemInScopeAt("v", Items(f), 150, found));
    EXPECT_EQ(found->Index, local);
    ii->Path->Flags = 0x80;  // scopes off
    // Position 150 lies inside the function, and with scopes switched off the result is not even
    // the file-level "v".
    EXPECT_FALSE(ResolveNameAt("v", *ii, 0, 150));
}

TEST_F(NameLookupTest, DeepScopeChainsFindTheInnermostNameAtEveryDepth) {
    // Functions nested 300 deep, each declaring "d<depth>" and every tenth one shadowing "v".
    IPtr<ILangsFile> f = NewFile("/t/deep.js");
    const int32_t top = Add(f, "v", ikVar);
    const int depth = 300;
    std::vector<int32_t> fns, shadows(depth, -1), own(depth, -1);
    int32_t parentScope = -1, parentItem = -1;
    for (int d = 0; d < depth; ++d) {
        const int32_t fn = Add(f, "f" + std::to_string(d), ikFunction, parentItem);
        own[size_t(d)] = Add(f, "d" + std::to_string(d), ikVar, fn);
        // Shadows sit at depths 5, 15, 25 and so on up to 295; the other entries stay -1, which
        // the check below reads as no shadow at that depth.
        if (d % 10 == 5) shadows[size_t(d)] = Add(f, "v", ikVar, fn);
        // Each range lies strictly inside the one before: depth 0 covers 100 to 10000, depth 1
        // covers 101 to 9999. The scope just returned becomes the parent of the next.
        parentScope = Items(f)->AddScopeRange(parentScope, fn, 2, nullptr, 0, 100 + d, 10000 - d, nullptr);
        fns.push_back(fn);
        parentItem = fn;
    }
    auto ii = Info(f);
    for (int d : {0, 4, 5, 6, 150, 299}) {
        // The position is the very first one of scope d, so the lookups also require a scope to
        // include its start.
        const int32_t pos = 100 + d;  // inside scope d, outside scope d + 1
        SCOPED_TRACE(d);
        int32_t expectV = top;
        // Works out the expected answer by walking outwards from d. Depth 4 meets no shadow and
        // gives the top-level "v", 5 and 6 give the one at 5, and 150 gives the one at 145.
        for (int k = d; k >= 0; --k)
            if (shadows[size_t(k)] >= 0) {
                expectV = shadows[size_t(k)];
                break;
            }
        EXPECT_TRUE(ResolveNameAt("v", *ii, 0, pos));
        EXPECT_EQ(ii->CurLocate->ItemIndex, expectV);
        EXPECT_TRUE(ResolveNameAt("d0", *ii, 0, pos));
        EXPECT_EQ(ii->CurLocate->ItemIndex, own[0]);
        EXPECT_TRUE(ResolveNameAt("d" + std::to_string(d), *ii, 0, pos));
        EXPECT_EQ(ii->CurLocate->ItemIndex, own[size_t(d)]);
        // A name of an inner scope is not seen from outside it.
        if (d + 1 < depth) EXPECT_FALSE(ResolveNameAt("d" + std::to_string(d + 1), *ii, 0, pos));
        TLangsVarInfRec* found;
        EXPECT_TRUE(FindItemInScopeAt("v", Items(f), pos, found));
        EXPECT_EQ(found->Index, expectV);
    }
}

TEST_F(NameLookupTest, DefinitionSearchTriesTheLocatedItemsEnclosingClassScope) {
    IPtr<ILangsFile> f = NewFile("/t/localclass.js");
    int32_t global = Add(f, "Shape", ikClass);
    int32_t fn = Add(f, "fn", ikFunction);
    std::string shape = "Shape";
    // Creates a second "Shape" as a child of the function, so that the local and the global class
    // compete for the name.
    int32_t local = Items(f)->FindOrAddClass(shape, OptsOf(f), fn, 0, true);
    int32_t x = Add(f, "x", ikVar, fn);
    // Places x inside the function's range of 100 to 200, so that a search starting from x has the
    // function's scope around it.
    Rec(f, x)->StartPos = 150;
    // The name matches in the scope but the item is a variable, not a class, so the search must go
    // on to the global class "Other".
    int32_t notClass = Add(f, "Other", ikVar, fn);
    int32_t otherGlobal = Add(f, "Other", ikClass);
    Items(f)->AddScopeRange(-1, fn, 2, nullptr, 0, 100, 200, nullptr);
    struct Case {
        const char* name;
        bool located;
        int32_t expected;
    } cases[] = {{"Shape", true, local}, {"Shape", false, global}, {"Other", true, otherGlobal}};
    for (const Case& c : cases) {
        // A fresh context for each case; otherwise the item located by the case before would count
        // as the starting place when located is false.
        auto ii = Info(f);
        if (c.located) SetItemRef(*ii->CurLocate, x, Items(f), 0);
        EXPECT_TRUE(FindDefinitionInFiles(c.name, *ii, 0, -1, -1, nullptr, false)) << c.name;
        EXPECT_EQ(ii->CurLocate->ItemIndex, c.expected) << c.name << c.located;
    }
    (void)notClass;
}

TEST_F(NameLookupTest, CyclicClassChainsEnd) {
    IPtr<ILangsFile> f = NewFile("/t/cycle.js");
    int32_t a = Add(f, "A", ikClass);
    int32_t b = Add(f, "B", ikClass);
    // Two loops are laid at once: A and B are each other's base, and the class names set below
    // point at each other as well. The lookup has to give up with false and leave the depth at 0.
    AddBase(f, a, f, b);
    AddBase(f, b, f, a);
    Rec(f, a)->SetClassName("B");
    Rec(f, b)->SetClassName("A");
    auto ii = Info(f);
    SetItemRef(*ii->CurLocate, a, Items(f), 0);
    EXPECT_FALSE(LocateName(*ii, "nothing", false));
    EXPECT_EQ(ii->ResolveDepth, 0);
}

TEST_F(NameLookupTest, HooksReachTheResolver) {
    IPtr<ILangsFile> f = NewFile("/t/h.js");
    int32_t t = Add(f, "T", ikClass);
    auto ii = Info(f);
    // The hook is a replaceable function object, so it is checked to be set before it is called.
    ASSERT_TRUE(TypeNameResolver);
    EXPECT_TRUE(TypeNameResolver("T", *ii, 0, -1, -1, nullptr, 1));
    EXPECT_EQ(ii->CurLocate->ItemIndex, t);
    Add(f, "m", ikMethod, t);
    ASSERT_TRUE(DeclarationResolver);
    EXPECT_TRUE(DeclarationResolver(*ii, "m", true));
    // The record still holds the class, not "m", because the hook was called with its last
    // argument true.
    EXPECT_EQ(ii->CurLocate->ItemIndex, t);
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(NameLookupTest, ClassesAreTopLevelNamesNestedOnesAreNot) {
    for (uint8_t lang : {5, 6}) {
        IPtr<ILangsFile> f = NewFile(lang == 5 ? "/t/cls.vbs" : "/t/cls.js", lang);
        int32_t cls = Add(f, "Klass", ikClass);
        int32_t outer = Add(f, "outer", ikFunction);
        // A class inside a function is no top-level name in either language, so both the
        // definition search and the lookup without a scope must miss it.
        Add(f, "Inner", ikClass, outer);
        auto ii = Info(f);
        EXPECT_TRUE(FindDefinitionInFiles("Klass", *ii, 0, -1, -1, nullptr, false));
        EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
        EXPECT_TRUE(ResolveNameAt("Klass", *ii, 0, -2));
        EXPECT_FALSE(FindDefinitionInFiles("Inner", *ii, 0, -1, -1, nullptr, false));
        EXPECT_FALSE(ResolveNameAt("Inner", *ii, 0, -2));
    }
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(NameLookupTest, TypeNameAliasesEndEvenWhenCyclic) {
    IPtr<ILangsFile> f = NewFile("/t/typealias.js");
    int32_t cls = Add(f, "Real", ikClass);
    int32_t a = Add(f, "A", ikAlias);
    // With -2 the alias is followed by the name in TypeName rather than by an index. "A" thus
    // leads to the class "Real", while "X" names itself and has to end in a failure, not a loop.
    Rec(f, a)->EditAlias().AliasMode = -2;
    Rec(f, a)->TypeName = "Real";
    int32_t x = Add(f, "X", ikAlias);
    Rec(f, x)->EditAlias().AliasMode = -2;
    Rec(f, x)->TypeName = "X";
    int32_t other = Add(f, "Other", ikAlias);  // no name link: does not count
    Rec(f, other)->EditAlias().AliasMode = -3;
    auto ii = Info(f);
    EXPECT_TRUE(FindDefinitionInFiles("A", *ii, 0, -1, -1, nullptr, false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
    EXPECT_FALSE(FindDefinitionInFiles("X", *ii, 0, -1, -1, nullptr, false));
    EXPECT_FALSE(FindDefinitionInFiles("Other", *ii, 0, -1, -1, nullptr, false));
}

TEST_F(NameLookupTest, DottedNamesUseTheQualifiedClassNames) {
    IPtr<ILangsFile> f = NewFile("/t/dotted1.js");
    IPtr<ILangsFile> lib = NewFile("/t/dotted2.js");
    Link(f, lib);
    Add(lib, "root", ikVar);  // item 0 is no parent
    std::string outer = "ns";
    // Builds the class "ns" at the top level and "Inner" below it. The dotted name must match that
    // nesting, and a bar after it still cuts off the remaining names.
    int32_t ns = Items(lib)->FindOrAddClass(outer, OptsOf(lib), -1, 0, false);
    std::string inner = "Inner";
    int32_t cls = Items(lib)->FindOrAddClass(inner, OptsOf(lib), ns, 0, true);
    auto ii = Info(f);
    EXPECT_TRUE(FindDefinitionInFiles("ns.Inner", *ii, 0, -1, -1, nullptr, false));
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
    EXPECT_EQ(ii->CurLocate->Scope, 1);
    EXPECT_TRUE(FindDefinitionInFiles("ns.Inner|other", *ii, 0, -1, -1, nullptr, false));
    EXPECT_FALSE(FindDefinitionInFiles("ns.Missing", *ii, 0, -1, -1, nullptr, false));
    // the last file searched is given
    EXPECT_FALSE(FindDefinitionInFiles("ns.Inner", *ii, 0, -1, 0, nullptr, false));
}

TEST_F(NameLookupTest, FoundItemsMustFitTheFilesLanguage) {
    // script families share their names; any other file only its own language's
    struct Case {
        const char* file;
        uint8_t fileKind;
        // The item's kind against the file's: a file of kind 1 takes 5, 6 and 24 but not 9, kinds
        // 5 and 6 take each other, and kinds 7 and 9 refuse 6.
        uint8_t itemKind;
        bool found;
    } cases[] = {
        {"/t/l1.html", 1, 5, true},  {"/t/l2.html", 1, 6, true},  {"/t/l3.html", 1, 24, true},
        {"/t/l4.html", 1, 9, false}, {"/t/l5.js", 6, 5, true},     {"/t/l6.vbs", 5, 6, true},
        {"/t/l7.py", 9, 9, true},    {"/t/l8.py", 9, 6, false},    {"/t/l9.yaml", 7, 6, false},
    };
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = NewFile(c.file, c.fileKind);
        int32_t item = Add(f, "v", ikVar);
        Rec(f, item)->LangKind = c.itemKind;
        auto ii = Info(f);
        EXPECT_EQ(FindNameInFileScope("v", 0, -1, true, *ii), c.found) << c.file;
        // A miss leaves -1 in the record, so a caller cannot mistake an item found earlier for the
        // answer.
        EXPECT_EQ(ii->CurLocate->ItemIndex, c.found ? item : -1) << c.file;
    }
}

TEST_F(NameLookupTest, OtherLanguagesGroupsOnlyWhenAsked) {
    IPtr<ILangsFile> f = NewFile("/t/groups.html", 1);
    TCustomLangOpts* vbs = GetLangsOptsList()->GetOpts(5);
    ASSERT_NE(vbs, nullptr);
    ASSERT_NE(vbs->LangKind, OptsOf(f)->LangKind);
    // Adding the item with the options of language 5 files it in that language's group, apart from
    // the group of the file's own language.
    int32_t item = Items(f)->AddItem("fromVbs", -1, vbs, ikVar, 0);
    Rec(f, item)->LangKind = 5;
    auto ii = Info(f);
    // The fourth argument decides whether the groups of other languages are searched too; the item
    // is the same in both calls.
    EXPECT_FALSE(FindNameInFileScope("fromVbs", 0, -1, false, *ii));
    EXPECT_TRUE(FindNameInFileScope("fromVbs", 0, -1, true, *ii));
    EXPECT_EQ(ii->CurLocate->ItemIndex, item);
    // An empty name fails even with all groups open, and it clears the index left by the
    // successful search just above.
    EXPECT_FALSE(FindNameInFileScope("", 0, -1, true, *ii));
    EXPECT_EQ(ii->CurLocate->ItemIndex, -1);
}

TEST_F(NameLookupTest, PlaceholderNameEvaluatesTheStoredSubExpression) {
    IPtr<ILangsFile> f = NewFile("/t/placeholder.js");
    Add(f, "root", ikVar);  // item 0 is no parent
    int32_t holder = Add(f, "holder", ikVar);
    int32_t inner = Add(f, "inner", ikProperty, holder);
    auto ii = Info(f);
    const std::string placeholder = "\x03\x03\x03";
    EXPECT_FALSE(ResolveNameAt(placeholder, *ii, 0, -2));  // nothing stored
    IPtr<ILangsPathInfo> stored(new TILangsPathInfo());
    // Parsing fills whichever path is current, so the separate path is pushed for the parse and
    // popped again before the main path is touched.
    ii->PushPath(stored->GetPathInfo());
    ASSERT_TRUE(ParseExpressionPath("holder.inner", *ii, false));
    ii->PopPath();
    TLangsPathInfo* path = ii->Path;
    path->InsertSegment(placeholder, "", 0, 0);
    // Attaches the parsed path to segment 0, which InsertSegment has just created. The 14 is the
    // length of "(holder.inner)".
    path->SetSegmentItem(0, "(holder.inner)", 0, 14, stored);
    ii->CurLocate->Mode = '[';
    EXPECT_TRUE(ResolveNameAt(placeholder, *ii, 0, -2));
    EXPECT_EQ(ii->CurLocate->ItemIndex, inner);
    EXPECT_EQ(ii->CurLocate->Mode, '[');  // the bracket after the placeholder stays
    // Evaluating the stored path swaps it in for a while; the main path must be current again
    // afterwards and the stack empty.
    EXPECT_EQ(ii->Path, path);
    EXPECT_TRUE(ii->PathStack.empty());
}

TEST_F(NameLookupTest, ComEntriesUseTheCompletionFormatter) {
    ASSERT_TRUE(ComItemFormatter);
    // Compares the hook with the completion formatter on equal arguments, so a different function
    // behind the hook would show as different text.
    EXPECT_EQ(ComItemFormatter("method", "Run", "", ""), FormatCompletionItemExProc("method", "Run", "", ""));
}

}  // namespace
}  // namespace orvik::test
