/*
 * Checks how an item store finds scopes and language ranges by position and which variable names
 * it reports there. Scopes refer to each other and to their opening item by index, so items and
 * outer scopes are added before what depends on them. A name lookup first finds the innermost
 * scope at the position and uses the global variables if there is none. Lookups by line and column
 * turn the pair into an offset in the source text, which has to be set first.
 */
#include "codemodel/store/file_items_store.h"

#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

class ScopesTest : public CodeModelTest {};

using TNames = std::vector<std::string>;

// The outer scope runs from 10 to 50 and the inner one from 20 to 30, with both ends included: 20
// and 30 give the inner scope, 10 and 50 the outer, and 55, between the outer and the second
// scope, gives none.
TEST_F(ScopesTest, InnermostScopeContainsThePositionWithBothEnds) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/s.js"));
    int32_t outer = items->AddScopeRange(-1, -1, 0, nullptr, -1, 10, 50, nullptr);
    int32_t inner = items->AddScopeRange(outer, -1, 0, nullptr, -1, 20, 30, nullptr);
    int32_t second = items->AddScopeRange(-1, -1, 0, nullptr, -1, 60, 70, nullptr);
    struct Case {
        int32_t pos;
        int32_t scope;  // -1: none
    } cases[] = {{25, inner}, {40, outer}, {10, outer}, {50, outer}, {20, inner}, {30, inner},
                 {55, -1},    {65, second}, {71, -1},  {-1, -1},    {9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        TScopeRangeRec* s = items->FindScopeAt(c.pos);
        if (c.scope < 0) {
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Index, c.scope);
        }
    }
    EXPECT_EQ(items->GetTopScopes(), (TIntArray{outer, second}));
    EXPECT_EQ(items->GetScopeRec(outer)->ChildScopes, (TIntArray{inner}));
    EXPECT_EQ(items->GetParentScope(items->GetScopeRec(inner)), items->GetScopeRec(outer));
    EXPECT_EQ(items->GetParentScope(items->GetScopeRec(outer)), nullptr);
    EXPECT_EQ(items->GetParentScope(nullptr), nullptr);
    TScopeRangeRec* s;
    EXPECT_TRUE(items->TryGetScope(inner, s));
    // The three scopes have indexes 0 to 2, so 3 is the first one out of range. A failed lookup
    // also sets the pointer to null.
    EXPECT_FALSE(items->TryGetScope(3, s));
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(items->TryGetScope(-1, s));
    // A scope comes with an empty entry list of its own.
    ASSERT_TRUE(items->GetScopeRec(inner)->Entries);
    EXPECT_EQ(items->GetScopeRec(inner)->Entries->GetCount(), 0);
    // Sharing one list between scopes would let the entries of one show up in another.
    EXPECT_NE(items->GetScopeRec(inner)->Entries.get(), items->GetScopeRec(outer)->Entries.get());
}

TEST_F(ScopesTest, ScopeVariablesDependOnKindAndOpeningItem) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/v.js"));
    TCustomLangOpts* opts = CaseOpts();
    // The function gets the members y, inner and x. Only the two variables are reported, as x and
    // then y, although y was added first.
    int32_t func = items->AddItem("f", -1, opts, ikFunction);
    items->AddItem("y", func, opts, ikVar);
    items->AddItem("inner", func, opts, ikFunction);
    items->AddItem("x", func, opts, ikVar);
    int32_t empty = items->AddItem("g", -1, opts, ikFunction);
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t opener;
        bool result;
        TNames names;
    } cases[] = {
        {"code block: variables of the opening item, in list order", 0, func, true, {"x", "y"}},
        {"kind 7 answers false even with variables", 7, func, false, {}},
        {"opening item without members", 0, empty, false, {}},
        {"no opening item", 0, -1, false, {}},
        {"opening item out of range", 0, 99, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copying the records in order keeps their indexes, so the opener index of a case means
        // the same item in the new store.
        IPtr<ILangsFileItems> scoped = Items(NewFile(std::string("/nowhere/") + c.what + ".js"));
        // The same items in a store of their own, so that every case has one scope.
        TLangsVarInfArray recs;
        items->GetItems(recs);
        scoped->SetItems(recs);
        scoped->AddScopeRange(-1, c.opener, c.kind, nullptr, -1, 0, 100, nullptr);
        // Starts with a leftover name to show that the output is cleared even when the answer is
        // false.
        TNames names{"stale"};
        EXPECT_EQ(scoped->GetScopeVarNames(names, 50), c.result);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ScopesTest, WithoutScopeTheGlobalVariablesComeBackInIndexOrder) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/g.js"));
    TCustomLangOpts* opts = CaseOpts();
    items->AddItem("b", -1, opts, ikVar);
    items->AddItem("c", -1, opts, ikFunction);
    items->AddItem("a", -1, opts, ikVar);
    items->AddItem("K", -1, opts, ikConst);
    // Covers only 100 to 200, so position 5 lies in no scope and the lookup turns to the global
    // variables.
    items->AddScopeRange(-1, -1, 0, nullptr, -1, 100, 200, nullptr);
    TNames names;
    EXPECT_TRUE(items->GetScopeVarNames(names, 5));
    // Only ikVar items are listed, so the function c and the constant K are missing, and a comes
    // before b although it was added later.
    EXPECT_EQ(names, (TNames{"a", "b"}));

    items->SetSourceText("line one\nline two\n");
    TNames at;
    EXPECT_TRUE(items->GetScopeVarNamesAt(at, 2, 3));
    EXPECT_EQ(at, names);
    EXPECT_FALSE(items->GetScopeVarNamesAt(at, 9, 1));
    EXPECT_TRUE(at.empty());
    // No global variables at all: false.
    IPtr<ILangsFileItems> bare = Items(NewFile("/nowhere/bare.js"));
    EXPECT_FALSE(bare->GetScopeVarNames(names, 0));
}

TEST_F(ScopesTest, ScopeByLineAndColumnFindsTheInnerScope) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/lc.js"));
    TCustomLangOpts* opts = CaseOpts();
    items->SetSourceText("function f() {\n  var v;\n}\n");
    int32_t func = items->AddItem("f", -1, opts, ikFunction);
    items->AddItem("v", func, opts, ikVar);
    // The opening brace is at offset 13 and the closing one at 24, so the end 25 is the offset
    // just after the body.
    items->AddScopeRange(-1, func, 0, nullptr, -1, 13, 25, nullptr);
    TNames names;
    EXPECT_TRUE(items->GetScopeVarNamesAt(names, 2, 3));  // offset 17, inside the body
    EXPECT_EQ(names, (TNames{"v"}));
    EXPECT_FALSE(items->GetScopeVarNamesAt(names, 1, 1));  // offset 0: global, which has no variables
}

// Parent 5 does not exist, so the scope is listed at the top and asking for its parent gives null
// instead of reading outside the list.
TEST_F(ScopesTest, ScopeWithAParentNotYetAddedIsTopLevel) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/p.js"));
    int32_t s = items->AddScopeRange(5, -1, 0, nullptr, -1, 0, 10, nullptr);
    EXPECT_EQ(items->GetTopScopes(), (TIntArray{s}));
    ASSERT_NE(items->FindScopeAt(3), nullptr);
    EXPECT_EQ(items->FindScopeAt(3)->Index, s);
    EXPECT_EQ(items->GetParentScope(items->GetScopeRec(s)), nullptr);
}

TEST_F(ScopesTest, ScopeTextsAreMarkedNames) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    TScopeRangeRec* s = items->GetScopeRec(items->AddScopeRange(-1, -1, 0, nullptr, -1, 0, 1, nullptr));
    TILangsFileItems::AppendScopeText(s, "alpha");
    TILangsFileItems::AppendScopeText(s, "beta");
    // The literals are split because a hex escape takes in every hex digit after it; joined, the a
    // of alpha would become part of the character code.
    EXPECT_EQ(s->Rare().Text, "\x01" "alpha\x01" "beta");
    // The test is a plain substring search, so part of a name is enough to match.
    EXPECT_TRUE(TILangsFileItems::ScopeTextContains(s, "pha"));
    EXPECT_FALSE(TILangsFileItems::ScopeTextContains(s, "gamma"));
    EXPECT_FALSE(TILangsFileItems::ScopeTextContains(nullptr, "alpha"));
}

// A scope's data lives in its rare side record: a scope given none makes none, and the data
// stays with the scope and its copies.
TEST_F(ScopesTest, ScopeDataIsKeptWithTheRareFields) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/d.js"));
    // Given neither data nor a value, so no side record is made for it. Reading through Rare still
    // works and shows empty data.
    int32_t plain = items->AddScopeRange(-1, -1, 0, nullptr, 0, 0, 10, nullptr);
    IPtr<IInterface> data = NewList();
    int32_t given = items->AddScopeRange(-1, -1, 9, nullptr, 0, 20, 30, data);
    EXPECT_FALSE(items->GetScopeRec(plain)->HasRare());
    EXPECT_FALSE(items->GetScopeRec(plain)->Rare().Data);
    ASSERT_TRUE(items->GetScopeRec(given)->HasRare());
    EXPECT_EQ(items->GetScopeRec(given)->Rare().Data.get(), data.get());
    EXPECT_EQ(items->GetScopeRec(given)->Rare().Value, 0);
    TScopeRangeRecArray copies = items->GetScopes();
    ASSERT_EQ(copies.size(), 2u);
    // The copy refers to the same data object and does not duplicate it.
    EXPECT_EQ(copies[size_t(given)].Rare().Data.get(), data.get());
    items->GetScopeRec(plain)->EditRare().Data = data;  // as the fill attaches a pattern's bindings
    EXPECT_EQ(items->GetScopeRec(plain)->Rare().Data.get(), data.get());
}

TEST_F(ScopesTest, InitialisedScopeRecordHasNoIndexesAndAFreshList) {
    TScopeRangeRec rec;
    // Fills several fields first, so the checks show that the call resets a used record and does
    // not depend on a new one.
    rec.EditRare().Text = "x";
    rec.Index = 4;
    rec.ChildScopes = {1};
    InitScopeRangeRec(rec);
    EXPECT_EQ(rec.Index, -1);
    EXPECT_EQ(rec.ItemIndex, -1);
    EXPECT_EQ(rec.ParentScope, -1);
    EXPECT_TRUE(rec.Rare().Text.empty());
    EXPECT_TRUE(rec.ChildScopes.empty());
    ASSERT_TRUE(rec.Entries);
    EXPECT_EQ(rec.Entries->GetCount(), 0);
}

// The ranges 10 to 20 and 15 to 30 overlap, and in the overlap the one added first wins: 17 gives
// kind 1. Both ends belong to a range, and outside all ranges the file's own kind 6 is the answer.
TEST_F(ScopesTest, LanguageRangesResolveToTheFirstAdded) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/page.html", 6));
    EXPECT_EQ(items->GetLanguageKindAt(5), 6);  // no ranges: the file's own kind
    items->AddLangRange(1, 10, 20, 7);
    items->AddLangRange(2, 15, 30, 8);
    struct Case {
        int32_t pos;
        uint8_t kind;
        int32_t range;
    } cases[] = {{5, 6, -1}, {10, 1, 0}, {17, 1, 0}, {20, 1, 0}, {25, 2, 1}, {30, 2, 1}, {31, 6, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(items->GetLanguageKindAt(c.pos), c.kind);
        EXPECT_EQ(items->FindLangRangeIndex(c.pos), c.range);
        // A non-null filler that is not dereferenced; it lets the null check prove that a failed
        // lookup writes the pointer.
        const THLRangeRec* r = reinterpret_cast<const THLRangeRec*>(1);
        EXPECT_EQ(items->FindLangRange(c.pos, r), c.range >= 0);
        if (c.range < 0) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Value, c.range == 0 ? 7 : 8);
        }
    }
}

// The range is dropped without an error, so position 50 still reports the file's own kind.
TEST_F(ScopesTest, ReadOnlyStoreTakesNoLanguageRange) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/ro.html", 6));
    items->GetObject()->ReadOnly = true;
    items->AddLangRange(1, 0, 100, 0);
    EXPECT_TRUE(items->GetLangRanges().empty());
    EXPECT_EQ(items->GetLanguageKindAt(50), 6);
}

}  // namespace
