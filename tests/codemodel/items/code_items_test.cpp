/*
 * Fixes the rules of the item record and the functions around it: names for kinds, flags that
 * decide on completion, side records for seldom used fields, and qualified names. Much of it turns
 * on the difference between a fresh record, whose type and link indexes read 0, and a cleared one,
 * where they read -1. Those tests use records on the stack. The tests at the end need a store,
 * because parents and instance state are reached through item indexes.
 */
#include "codemodel/items/code_items.h"

#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/locate_record.h"
#include "foundation/lists/string_lists.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

TEST(CodeItems, KindNames) {
    struct Case {
        uint8_t kind;
        const char* name;
    } cases[] = {{0, ""},        {1, "Variant"},  {8, "Currency"}, {9, "method"}, {11, "function"},
                 {17, "sub"},    {18, ""},        {30, "class"},   {100, ""},     {201, ""},
                 {202, ""},      {210, "module"}, {230, "config"}, {231, "event"}, {13, ""}};
    for (const Case& c : cases) {
        // Starts with a text that no case expects, so a kind without a name has to clear the
        // output and not just leave it alone.
        std::string name = "x";
        GetItemKindName(c.kind, name);
        EXPECT_EQ(name, c.name) << int(c.kind);
    }
}

// The text comes from one of three places. An alias shows the kind it links to, a flagged item
// shows its flag, with interface winning over type when both are set, and other items show their
// own kind.
TEST(CodeItems, KindTextOfAliasFlagsAndPlainItems) {
    struct Case {
        uint8_t kind, linkKind;
        uint32_t flags;
        const char* text;
    } cases[] = {
        {ikAlias, ikFunction, 0, "function"},
        {ikVar, 0, ifInterface | ifType, "interface"},
        {ikVar, 0, ifType, "type"},
        {ikConst, 0, 0, "const"},
    };
    for (const Case& c : cases) {
        TLangsVarInfRec r;
        r.Kind = c.kind;
        r.EditAlias().LinkKind = c.linkKind;
        r.Flags = c.flags;
        std::string text;
        GetItemKindText(r, text);
        EXPECT_EQ(text, c.text);
    }
}

// Case is ignored and the start of a name is enough, so \"HON\" gives 4 through hoNodeJs. The
// leading \"ho\" is required: \"node\" and \"html\" give 0.
TEST(CodeItems, HostKindsParseFromLeadingPartsOfTheirNames) {
    struct Case {
        const char* text;
        uint8_t kind;
    } cases[] = {{"hopython", 5}, {"HoNodeJs", 4}, {"hoHTML", 1}, {"node", 0}, {"", 0},
                 {"hoWSH", 3},    {"hoasp", 2},    {"HON", 4},    {"html", 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseHostKind(c.text), c.kind) << c.text;
    EXPECT_EQ(HostKindName(4), "hoNodeJs");
    EXPECT_EQ(HostKindName(9), "");
    // A value out of range becomes 0 and not the nearest valid one, while 6 is still accepted.
    EXPECT_EQ(ClampHostKind(9), 0);
    EXPECT_EQ(ClampHostKind(6), 6);
}

TEST(CodeItems, LanguageKinds) {
    EXPECT_EQ(LanguageKindName(6), "js");
    EXPECT_EQ(LanguageKindName(21), "java");
    // A number inside the valid range can still lack a name; 15 is such a gap between 6 and 21.
    EXPECT_EQ(LanguageKindName(15), "");
    EXPECT_EQ(ValidLanguageKind(24), 24);
    EXPECT_EQ(ValidLanguageKind(25), 0);
    EXPECT_EQ(ValidLanguageKind(-1), 0);
    // Here 7 turns into 2, so this check does not fall back to 0 like the language check above.
    EXPECT_EQ(ValidCompletionTypeKind(7), 2);
}

TEST(CodeItems, ValueTests) {
    // An array matches from either side, as the second argument here and as the first one with a
    // date below. Otherwise the types must be equal, as string against number shows.
    EXPECT_TRUE(ValueTypeMatches(vtString, vtArray));
    EXPECT_FALSE(ValueTypeMatches(vtString, vtNumber));
    EXPECT_TRUE(ValueTypeMatches(vtArray, vtDate));
    EXPECT_TRUE(ValueTypeMatches(vtDate, vtDate));
    TLangsVarInfRec fn;
    fn.Kind = ikFunction;
    fn.LangKind = 5;
    EXPECT_FALSE(IsValueItem(fn));
    // Only the language changes between the two checks. A function counts as a value under 6, the
    // number LanguageKindName calls js, and does not under 5.
    fn.LangKind = 6;
    EXPECT_TRUE(IsValueItem(fn));
    EXPECT_FALSE(IsCallableItem(nullptr));
    EXPECT_TRUE(IsCallableItem(&fn));
}

// Clearing is not the same as assigning a fresh record: Index survives, and the link, type and
// parent indexes become -1 instead of 0. Code that reuses a record in place depends on both.
TEST(CodeItems, ClearKeepsIndexAndSetsLinksToMinusOne) {
    TLangsVarInfRec r;
    r.Index = 5;
    r.Name = "n";
    r.Kind = ikVar;
    r.Flags = 0xFF;
    r.StartPos = 3;
    r.Members.EditSensitive() = {1, 2};
    ClearVarInfRec(r);
    EXPECT_EQ(r.Index, 5);
    EXPECT_EQ(r.LinkIndex(), -1);
    EXPECT_EQ(r.TypeIndex(), -1);
    EXPECT_EQ(r.ParentIndex, -1);
    EXPECT_TRUE(r.Name.empty());
    EXPECT_EQ(r.Kind, 0);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.StartPos, 0);
    EXPECT_TRUE(r.Members.Sensitive().empty());
}

TEST(CodeItems, DefinitionOnlyIfEmptyKeepsTheOld) {
    TLangsVarInfRec r;
    EXPECT_TRUE(SetItemDefinition(r, 2, 7, true, "first"));
    // With the fourth argument true an existing definition wins, and false tells the caller that
    // nothing was written. The third call passes false there and replaces kind, reference and
    // text.
    EXPECT_FALSE(SetItemDefinition(r, 3, 8, true, "second"));
    EXPECT_EQ(r.DefKind(), 2);
    EXPECT_EQ(r.Rare().DefText, "first");
    EXPECT_TRUE(SetItemDefinition(r, 3, 8, false, "second"));
    EXPECT_EQ(r.Rare().DefRef, 8);
}

// The rarely set fields live in a side record made on their first write. It keeps its address
// through copies and resets (a reader on another thread may hold it) and is never shared by copies.
TEST(CodeItems, RareFieldsAreMadeOnFirstWriteAndKeptInPlace) {
    TLangsVarInfRec r;
    EXPECT_FALSE(r.HasRare());
    // Reading without a side record yields the unset values, so readers need no check first.
    // DefEnd is -1 when unset, unlike ObjectRef and DefRef, which are 0.
    EXPECT_EQ(r.Rare().DefEnd, -1);
    EXPECT_EQ(r.Rare().DefRef, 0);
    EXPECT_TRUE(r.Rare().DefText.empty());
    EXPECT_FALSE(r.Rare().BaseRefs);
    EXPECT_TRUE(SetItemDefinition(r, 0, 0, false, ""));
    EXPECT_FALSE(r.HasRare());  // nothing set, nothing made

    r.EditRare().ExtraText1 = "X=";
    r.EditRare().ObjectRef = 3;
    ASSERT_TRUE(r.HasRare());
    const TLangsVarInfRare* side = &r.Rare();

    TLangsVarInfRec copy = r;  // a copy has its own side record
    EXPECT_NE(&copy.Rare(), side);
    // Written only to the copy. Were the side record shared, r would read \"Y=\" on the next line.
    copy.EditRare().ExtraText1 = "Y=";
    EXPECT_EQ(r.Rare().ExtraText1, "X=");
    EXPECT_EQ(copy.Rare().ObjectRef, 3u);

    r = copy;  // assigned in place
    EXPECT_EQ(&r.Rare(), side);
    EXPECT_EQ(r.Rare().ExtraText1, "Y=");

    ClearVarInfRec(r);  // reset in place to the unset values
    EXPECT_EQ(&r.Rare(), side);
    EXPECT_TRUE(r.Rare().ExtraText1.empty());
    EXPECT_EQ(r.Rare().ObjectRef, 0u);
    EXPECT_EQ(r.Rare().DefEnd, -1);

    TLangsVarInfRec plain;  // a record without one gets one only when the source has one
    plain = TLangsVarInfRec();
    EXPECT_FALSE(plain.HasRare());
    // The target has no side record before the move and must end up with one that carries the
    // value.
    plain = std::move(copy);
    EXPECT_EQ(plain.Rare().ExtraText1, "Y=");
    TLangsVarInfArray recs(3, plain);
    // Growing from 3 to 40 makes the vector relocate its records. The old ones must bring their
    // side records along, and the added ones, such as number 39, start without any.
    recs.resize(40);  // moved on growth
    EXPECT_EQ(recs[2].Rare().ExtraText1, "Y=");
    EXPECT_FALSE(recs[39].HasRare());
}

// The base class name lives with the alias fields: an empty name makes no side record, a set
// one makes it, and an empty one then clears it there.
TEST(CodeItems, ClassNameIsKeptWithTheAliasFields) {
    TLangsVarInfRec r;
    r.SetClassName("");
    EXPECT_FALSE(r.HasAlias());
    EXPECT_TRUE(r.Alias().ClassName.empty());
    r.SetClassName("Base");
    ASSERT_TRUE(r.HasAlias());
    EXPECT_EQ(r.Alias().ClassName, "Base");
    EXPECT_TRUE(r.Alias().AliasText.empty());
    // Copied while the name is set, so clearing it on r afterwards shows whether the two share
    // their alias fields.
    TLangsVarInfRec copy = r;
    r.SetClassName("");
    EXPECT_TRUE(r.Alias().ClassName.empty());
    EXPECT_EQ(copy.Alias().ClassName, "Base");
}

// The type and link indexes live in the side records: unset, they read 0 on a fresh record and -1
// on a cleared one, whether the side record is there (made for another field) or not; writing the
// unset value makes none; a set value goes with copies and a clear drops it.
TEST(CodeItems, TypeAndLinkIndexesReadTheirUnsetValueWithOrWithoutASideRecord) {
    // Both indexes follow the same rules in different side records, so the accessors are held as
    // member pointers and one loop covers the two. The makeSide entry creates the side record by
    // writing some other field, which must not disturb the index.
    struct Case {
        const char* what;
        int32_t (TLangsVarInfRec::*get)() const noexcept;
        void (TLangsVarInfRec::*set)(int32_t);
        bool (TLangsVarInfRec::*made)() const noexcept;
        void (*makeSide)(TLangsVarInfRec&);
    } cases[] = {
        {"type", &TLangsVarInfRec::TypeIndex, &TLangsVarInfRec::SetTypeIndex, &TLangsVarInfRec::HasRare,
         [](TLangsVarInfRec& r) { r.EditRare().ObjectRef = 1; }},
        {"link", &TLangsVarInfRec::LinkIndex, &TLangsVarInfRec::SetLinkIndex, &TLangsVarInfRec::HasAlias,
         [](TLangsVarInfRec& r) { r.EditAlias().AliasMode = amLinked; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLangsVarInfRec fresh;
        EXPECT_EQ((fresh.*c.get)(), 0);
        (fresh.*c.set)(0);
        // Zero is the unset value of a fresh record, so writing it has nothing to store.
        EXPECT_FALSE((fresh.*c.made)());
        c.makeSide(fresh);
        EXPECT_EQ((fresh.*c.get)(), 0);

        TLangsVarInfRec cleared;
        ClearVarInfRec(cleared);
        EXPECT_EQ((cleared.*c.get)(), -1);
        (cleared.*c.set)(-1);
        // For a cleared record -1 plays that part. The unset value therefore depends on the state
        // of the record, and a side record made later has to take it over.
        EXPECT_FALSE((cleared.*c.made)());
        c.makeSide(cleared);
        EXPECT_EQ((cleared.*c.get)(), -1);
        fresh = cleared;  // a fresh record given a cleared one reads -1 through its own side record
        EXPECT_EQ((fresh.*c.get)(), -1);

        // After a clear the unset value is -1, so the 0 in this list is a real value that must be
        // stored and not read back as -1. The two extremes show that no number is reserved as a
        // mark for unset.
        for (int32_t value : {0, -1, 7, INT32_MAX, INT32_MIN}) {
            TLangsVarInfRec r;
            ClearVarInfRec(r);
            (r.*c.set)(value);
            EXPECT_EQ((r.*c.get)(), value);
            TLangsVarInfRec copy = r;
            EXPECT_EQ((copy.*c.get)(), value);
            TLangsVarInfRec assigned;
            assigned = copy;
            EXPECT_EQ((assigned.*c.get)(), value);
            // The side record from the earlier write may remain, but the index in it must go back
            // to the 0 of a fresh record.
            r = TLangsVarInfRec();  // a fresh one over a record with its side record
            EXPECT_EQ((r.*c.get)(), 0);
            (r.*c.set)(value);
            ClearVarInfRec(r);
            EXPECT_EQ((r.*c.get)(), -1);
        }
    }
}

// The definition kind and the marker live in the rare side record, made by a non-zero write.
TEST(CodeItems, DefinitionKindAndMarkerAreKeptWithTheRareFields) {
    struct Case {
        const char* what;
        uint8_t (TLangsVarInfRec::*get)() const noexcept;
        void (TLangsVarInfRec::*set)(uint8_t);
    } cases[] = {{"definition kind", &TLangsVarInfRec::DefKind, &TLangsVarInfRec::SetDefKind},
                 {"marker", &TLangsVarInfRec::Marker, &TLangsVarInfRec::SetMarker}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLangsVarInfRec r;
        (r.*c.set)(0);
        EXPECT_FALSE(r.HasRare());
        EXPECT_EQ((r.*c.get)(), 0);
        (r.*c.set)(4);
        ASSERT_TRUE(r.HasRare());
        // Taken while the value is 4, so writing 0 to r must leave the copy at 4.
        TLangsVarInfRec copy = r;
        (r.*c.set)(0);
        EXPECT_EQ((r.*c.get)(), 0);
        EXPECT_EQ((copy.*c.get)(), 4);
        ClearVarInfRec(copy);
        EXPECT_EQ((copy.*c.get)(), 0);
    }
}

TEST(CodeItems, UniqueNameHidesLaterItemsOfThatName) {
    struct Case {
        uint32_t firstFlags;
        bool secondAccepted;
    } cases[] = {{ifUniqueName, false}, {0, true}};
    for (const Case& c : cases) {
        // The list remembers names between calls, which is how the first item can shut out the
        // second. Each case needs its own list or names would carry over.
        TStringListUTF8 names;
        TLangsVarInfRec a, b;
        a.Name = b.Name = "x";
        a.Flags = c.firstFlags;
        EXPECT_TRUE(AcceptCompletionItem(a, false, false, false, names));
        EXPECT_EQ(AcceptCompletionItem(b, false, false, false, names), c.secondAccepted);
    }
    TStringListUTF8 names;
    TLangsVarInfRec hidden;
    hidden.Flags = ifHidden1;
    // The hidden flag alone does not exclude an item; it counts only when the second argument is
    // true. Interfaces work the other way round and are refused until the third argument is true.
    EXPECT_TRUE(AcceptCompletionItem(hidden, false, false, false, names));
    EXPECT_FALSE(AcceptCompletionItem(hidden, true, false, false, names));
    TLangsVarInfRec intf;
    intf.Flags = ifInterface;
    EXPECT_FALSE(AcceptCompletionItem(intf, false, false, false, names));
    EXPECT_TRUE(AcceptCompletionItem(intf, false, true, false, names));
}

class QualifiedNameTest : public CodeModelTest {};

// The tree is root with b, C and t below it, then b, a, x as a chain and m inside C. The walk
// joins the names from the item upwards and leaves out the root, so x gives \"b.a.x\" and t gives
// just \"t\". With stopAtClass set, m ends at its class and reports that through the last
// argument.
TEST_F(QualifiedNameTest, WalksVariablesAndStopsAtClassesAndRoot) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/q.js"));
    TCustomLangOpts* o = CaseOpts();
    int32_t root = items->AddItem("root", -1, o, ikVar);
    int32_t b = items->AddItem("b", root, o, ikVar);
    int32_t a = items->AddItem("a", b, o, ikVar);
    int32_t x = items->AddItem("x", a, o, ikVar);
    int32_t cls = items->AddItem("C", root, o, ikClass);
    items->GetItem(cls)->ParentIndex = root;
    int32_t m = items->AddItem("m", cls, o, ikMethod);
    int32_t top = items->AddItem("t", root, o, ikVar);
    struct Case {
        const char* what;
        int32_t item;
        bool stopAtClass;
        const char* name;
        bool viaClass;
    } cases[] = {
        {"b.a.x", x, false, "b.a.x", false},
        {"class member with StopAtClass", m, true, "m", true},
        {"class member without", m, false, "C.m", false},
        {"member of the root", top, false, "t", false},
    };
    for (const Case& c : cases) {
        std::string name;
        // Set to the opposite of the expected value, so the function has to write it in every case
        // to pass.
        bool via = !c.viaClass;
        BuildItemQualifiedName(*items->GetItem(c.item), items.get(), c.stopAtClass, true, name, via);
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(via, c.viaClass) << c.what;
    }
    // A parent cycle ends the walk instead of looping.
    items->GetItem(b)->ParentIndex = x;
    std::string name;
    bool via;
    // With b now placed under x, the parents run x, a, b and back to x. The exact name is left
    // open; what matters is that the call returns with something.
    BuildItemQualifiedName(*items->GetItem(x), items.get(), false, true, name, via);
    EXPECT_FALSE(name.empty());
}

TEST_F(QualifiedNameTest, SetItemRefCopiesTheItemsFields) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/q.js"));
    int32_t v = items->AddItem("v", -1, CaseOpts(), ikVar, ifGlobalRef | ifCrossFile);
    items->GetItem(v)->TypeName = "T";
    TLangsLocateRec ref;
    ClearLangsLocateRec(ref);
    // Old contents that show what the call touches: the path must be emptied, while the scope
    // stays 4 because -1 is passed for it.
    ref.Scope = 4;
    ref.MemberPath = {1};
    SetItemRef(ref, v, items, -1);
    EXPECT_EQ(ref.Scope, 4);
    EXPECT_EQ(ref.Rec, items->GetItem(v));
    EXPECT_TRUE(ref.Global);
    EXPECT_TRUE(ref.Value);
    EXPECT_EQ(ref.TypeName, "T");
    EXPECT_TRUE(ref.MemberPath.empty());
    EXPECT_EQ(ref.PathPos, -1);
    TLangsPathInfo path;
    ref.Scope = 0;
    MarkPathExternal(ref, path);
    EXPECT_EQ(path.Flags, 256u);
}

TEST_F(QualifiedNameTest, InstanceIndexNeedsInstanceState) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/q.js"));
    int32_t f = items->AddItem("f", -1, CaseOpts(), ikFunction);
    int32_t idx;
    EXPECT_FALSE(GetItemInstanceIndex(items.get(), f, idx));
    // The output is written on failure too, so a caller does not read an uninitialised index.
    EXPECT_EQ(idx, -1);
    SetItemInstance(*items->GetItem(f), 1, 9, true);
    EXPECT_TRUE(GetItemThisIndex(items.get(), f, idx));
    // The instance was set with 1 and 9, and the index that comes back is 10, not the 9 that was
    // passed in.
    EXPECT_EQ(idx, 10);
}

}  // namespace
