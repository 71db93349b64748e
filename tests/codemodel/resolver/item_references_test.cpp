/*
 * Follows alias items and linked values to what they stand for through ResolveItemReference. The
 * alias mode selects the way: an item index in the same file, a chain of links, an expression, a
 * type, or the exports of a cached module. The result lands in the context's CurLocate, while the
 * arguments give the present depth, whether the path is kept, and a mode for how far chains are
 * followed. Several tests are about ending: cycles, self-references, the depth limit and
 * exceptions must leave the context usable.
 */
#include "codemodel/resolver/item_references.h"

#include "codemodel/libraries/lang_library.h"
#include "resolver_fixture.h"

#include <stdexcept>

namespace orvik::test {
namespace {

// A library model whose special-call question fails, as a broken model would.
class TThrowingLib : public TCustomLangLib {
public:
    // Reached while the call "boom()" is being evaluated, so the exception starts deep inside the
    // nested resolver and passes through its levels.
    bool ResolveSpecialCall(TLangsItemInfo&, int32_t, uint8_t&) override { throw std::runtime_error("model failed"); }
};

class ItemReferencesTest : public ResolverTest {
protected:
    void SetUp() override {
        ResolverTest::SetUp();
        F = NewFile("/t/refs.js");
        Target = Add(F, "target", ikVar);
        Arr = Add(F, "arr", ikVar, -1, 0, "Array");
    }
    // mode is either the index of an item in the same file or one of the al constants; both share
    // the AliasMode field.
    int32_t Alias(const std::string& name, int32_t mode) {
        int32_t index = Add(F, name, ikAlias);
        Rec(F, index)->EditAlias().AliasMode = mode;
        return index;
    }
    IPtr<ILangsFile> F;
    int32_t Target = -1, Arr = -1;
};

// Depth 3 is the last one accepted: the same alias fails at 4, with nothing located, and resolves
// at 3. A null record and an item that is no alias are answered with false.
TEST_F(ItemReferencesTest, LinkNoneAndDepthLimit) {
    auto ii = Info(F);
    int32_t none = Alias("none", alNone);
    EXPECT_FALSE(ResolveItemReference(Rec(F, none), *ii, 0, false, 0));
    int32_t direct = Alias("direct", Target);  // an item of the same file
    EXPECT_FALSE(ResolveItemReference(Rec(F, direct), *ii, 4, false, 0));
    EXPECT_EQ(ii->CurLocate->Rec, nullptr);
    EXPECT_TRUE(ResolveItemReference(Rec(F, direct), *ii, 3, false, 0));
    EXPECT_EQ(LocatedName(*ii), "target");
    EXPECT_TRUE(ii->CurLocate->Resolved);
    EXPECT_FALSE(ResolveItemReference(nullptr, *ii, 0, false, 0));
    int32_t plain = Add(F, "plain", ikVar);  // no alias
    EXPECT_FALSE(ResolveItemReference(Rec(F, plain), *ii, 0, false, 0));
}

TEST_F(ItemReferencesTest, AliasCyclesEnd) {
    auto ii = Info(F);
    int32_t a = Add(F, "a", ikAlias);
    int32_t b = Add(F, "b", ikAlias);
    // Both aliases first get an ordinary link to target and are then relinked to each other. Kind
    // and mode are written once more, so that both are chain aliases when the cycle is followed.
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, a), Target, Items(F));
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, b), Target, Items(F));
    // point them at each other
    SetItemLink(*Rec(F, a), Items(F).get(), Items(F), b);
    SetItemLink(*Rec(F, b), Items(F).get(), Items(F), a);
    Rec(F, a)->Kind = Rec(F, b)->Kind = ikAlias;
    Rec(F, a)->EditAlias().AliasMode = Rec(F, b)->EditAlias().AliasMode = alChain;
    // The cycle has to end in both modes, and the depth counter must return to 0, or later calls
    // with this context would meet the limit too early.
    for (uint8_t mode : {0, 2}) {
        EXPECT_FALSE(ResolveItemReference(Rec(F, a), *ii, 0, false, mode));
        EXPECT_EQ(ii->ResolveDepth, 0);
    }
    // a chain that ends in a plain item resolves to it
    int32_t c = Add(F, "c", ikAlias);
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, c), Target, Items(F));
    int32_t d = Add(F, "d", ikAlias);
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, d), Target, Items(F));
    // Two steps, d to c to target, show that the guard against cycles does not cut off a chain
    // that ends.
    SetItemLink(*Rec(F, d), Items(F).get(), Items(F), c);
    EXPECT_TRUE(ResolveItemReference(Rec(F, d), *ii, 0, false, 0));
    EXPECT_EQ(LocatedName(*ii), "target");
}

TEST_F(ItemReferencesTest, StaticMarkAndPathClearing) {
    // a file-index alias, a linked value and a chain followed once (mode 1): each clears the
    // path's flags unless the caller or the context keeps the path
    int32_t direct = Alias("direct", Target);
    int32_t value = Add(F, "value", ikVar);
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, value), Target, Items(F));
    // The helper makes an alias; setting the kind back to ikVar with vtLinked turns it into a
    // variable whose value is the link, which takes another route through the resolver.
    Rec(F, value)->Kind = ikVar;
    Rec(F, value)->ValueType = vtLinked;
    int32_t chain = Add(F, "chain", ikAlias);
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, chain), Target, Items(F));
    Rec(F, chain)->EditAlias().AliasMode = alChain;
    // The mark sits on the alias, not on target, and comes out as Chooser in the result. That is
    // why only the two chain rows expect it.
    Rec(F, chain)->Flags |= 0x40;  // a static reference
    struct Case {
        int32_t alias;
        uint8_t mode;
        bool keepPath;
        bool contextKeeps;
        bool cleared;
        bool chooser;
    } cases[] = {
        {direct, 0, false, false, true, false}, {direct, 0, true, false, false, false},
        {direct, 0, false, true, false, false}, {value, 0, false, false, true, false},
        {value, 0, true, false, false, false},  {chain, 1, false, false, true, true},
        {chain, 1, true, false, false, true},
    };
    for (const Case& c : cases) {
        // A fresh context for each row, since the path flags and Chooser of the row before would
        // otherwise hide a missing change.
        auto ii = Info(F);
        // Any value other than 0 would serve here; it only has to show whether the flags were
        // cleared.
        ii->Path->Flags = 0x40;
        ii->ResolverBool = c.contextKeeps;
        EXPECT_TRUE(ResolveItemReference(Rec(F, c.alias), *ii, 0, c.keepPath, c.mode)) << Rec(F, c.alias)->Name;
        EXPECT_EQ(LocatedName(*ii), "target");
        EXPECT_EQ(ii->Path->Flags == 0, c.cleared) << Rec(F, c.alias)->Name << c.keepPath << c.contextKeeps;
        EXPECT_EQ(ii->CurLocate->Chooser, c.chooser);
    }
    // a linked value whose items are out of scope is nothing
    IPtr<ILangsFile> away = NewFile("/t/away.js");
    int32_t far = Add(away, "far", ikVar);
    int32_t outside = Add(F, "outside", ikVar);
    // away.js is never linked to F, so the link points to existing items that cannot be reached
    // from this context.
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, outside), far, Items(away));
    Rec(F, outside)->Kind = ikVar;
    Rec(F, outside)->ValueType = vtLinked;
    auto ii = Info(F);
    EXPECT_FALSE(ResolveItemReference(Rec(F, outside), *ii, 0, false, 0));
}

// An alias may carry members of its own, here "own". Mode 2 stops at such an alias only when it is
// already the located item; in mode 0, or when nothing is located yet, the chain is followed to
// target.
TEST_F(ItemReferencesTest, ChainWithMembersOfItsOwnStopsInModeTwo) {
    int32_t chain = Add(F, "chain", ikAlias);
    MakeItemAliasByIndex(Items(F).get(), *Rec(F, chain), Target, Items(F));
    Rec(F, chain)->EditAlias().AliasMode = alChain;
    Add(F, "own", ikProperty, chain);
    struct Case {
        uint8_t mode;
        bool atChain;
        const char* located;
    } cases[] = {{2, true, "chain"}, {0, true, "target"}, {2, false, "target"}};
    for (const Case& c : cases) {
        auto ii = Info(F);
        // Puts the context on the chain item before the call, the state in which mode 2 has to
        // stop.
        if (c.atChain) SetItemRef(*ii->CurLocate, chain, Items(F), 0);
        EXPECT_TRUE(ResolveItemReference(Rec(F, chain), *ii, 0, false, c.mode)) << int(c.mode);
        EXPECT_EQ(LocatedName(*ii), c.located) << int(c.mode) << c.atChain;
    }
}

TEST_F(ItemReferencesTest, AliasResolvingToItselfIsFalse) {
    auto ii = Info(F);
    int32_t self = Alias("self", 0);
    // The index is known only after the item is added, so the 0 given first is replaced by the
    // alias's own index.
    Rec(F, self)->EditAlias().AliasMode = self;
    EXPECT_FALSE(ResolveItemReference(Rec(F, self), *ii, 0, false, 0));
}

// The alias stands for the text "arr". The bracket of the step being resolved is taken from
// CurLocate->Mode and appended as an empty pair, so '[' evaluates "arr[]" and 0 plain "arr". The
// nested evaluation uses the same field, hence the check that the byte is back afterwards.
TEST_F(ItemReferencesTest, ExpressionAliasTakesTheBracketOfTheStep) {
    int32_t al = Add(F, "al", ikAlias);
    MakeTypeAlias(Items(F).get(), *Rec(F, al), "arr", ikVar, "", "");
    struct Case {
        uint8_t bracket;
        const char* text;
    } cases[] = {{'[', "arr[]"}, {'(', "arr()"}, {0, "arr"}};
    for (const Case& c : cases) {
        auto ii = Info(F);
        ii->CurLocate->Mode = c.bracket;
        EXPECT_TRUE(ResolveItemReference(Rec(F, al), *ii, 0, false, 0)) << c.text;
        EXPECT_EQ(ii->Path->Text, c.text);
        EXPECT_EQ(LocatedName(*ii), "arr");
        EXPECT_EQ(ii->CurLocate->Mode, c.bracket);  // the saved byte is back
    }
}

// A direct type copies name and index from the alias and needs no item called "Thing". A type by
// name has to be looked up: "Shape" locates the class, "Missing" fails.
TEST_F(ItemReferencesTest, DirectTypeAndTypeByName) {
    auto ii = Info(F);
    int32_t cls = Add(F, "Shape", ikClass);
    int32_t direct = Alias("direct", alDirectType);
    Rec(F, direct)->TypeName = "Thing";
    Rec(F, direct)->SetTypeIndex(7);
    EXPECT_TRUE(ResolveItemReference(Rec(F, direct), *ii, 0, false, 0));
    EXPECT_EQ(ii->CurLocate->TypeName, "Thing");
    EXPECT_EQ(ii->CurLocate->TypeIndex, 7);
    int32_t byName = Alias("byName", alTypeName);
    Rec(F, byName)->TypeName = "Shape";
    Rec(F, byName)->SetTypeIndex(-1);
    EXPECT_TRUE(ResolveItemReference(Rec(F, byName), *ii, 0, false, 0));
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);
    Rec(F, byName)->TypeName = "Missing";
    EXPECT_FALSE(ResolveItemReference(Rec(F, byName), *ii, 0, false, 0));
}

// An exception out of the nested resolver must leave mode, record, depth, position, path and path
// stack as they were. The first case changes the mode through its bracket, the second moves the
// position, so each covers a different restore.
TEST_F(ItemReferencesTest, ThrowingNestedResolverLeavesContextRestored) {
    IPtr<ILangsFile> g = NewFile("/t/throws.js");
    // The failing model is attached to this file's items only, so the other tests of the fixture
    // don't meet it.
    Items(g)->AddLib(GetLangsLibList()->GetLib<TThrowingLib>(), true);
    Add(g, "boom", ikFunction);
    int32_t al = Add(g, "al", ikAlias);
    MakeTypeAlias(Items(g).get(), *Rec(g, al), "boom", ikFunction, "()", "");
    // an alias named like its expression is evaluated at its own position
    int32_t named = Add(g, "boom", ikAlias);
    MakeTypeAlias(Items(g).get(), *Rec(g, named), "boom", ikFunction, "()", "");
    // 41 is where the alias is evaluated, while the context stands at 3. The two must differ, or a
    // position that was not restored would go unnoticed.
    Rec(g, named)->Tag = 41;
    struct Case {
        int32_t alias;
        uint8_t bracket;
    } cases[] = {{al, '('}, {named, 0}};
    for (const Case& c : cases) {
        auto ii = Info(g, 3);
        TLangsLocateRec* own = ii->CurLocate;
        own->Mode = c.bracket;
        TLangsPathInfo* path = ii->Path;
        // Index 2 is a mark: a nested evaluation that worked on this path without restoring it
        // would leave another value.
        path->Index = 2;
        EXPECT_THROW(ResolveItemReference(Rec(g, c.alias), *ii, 1, false, 0), std::runtime_error);
        EXPECT_EQ(own->Mode, c.bracket);
        EXPECT_EQ(ii->CurLocate, own);
        EXPECT_EQ(ii->ResolveDepth, 0);
        EXPECT_EQ(ii->CaretPos, 3);
        EXPECT_EQ(ii->Path, path);
        EXPECT_EQ(path->Index, 2);
        EXPECT_TRUE(ii->PathStack.empty());
    }
}

}  // namespace
}  // namespace orvik::test

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/libraries/lib_data.h"

namespace orvik::test {
namespace {

// A module alias holds a file name in AliasText. The file is looked up in the list of cached
// files, and the result is the item that the module's ExportIndex names, in the module's own
// items. A name that is not in the cache gives false.
TEST_F(ItemReferencesTest, ModuleAliasSelectsTheCachedModulesExports) {
    CreateLangsFilesList();
    {
        // The inner block ends before the list is freed, so the references held by module, items
        // and ii are gone by then.
        IPtr<ILangsFile> module;
        GetLangsFilesList()->GetFile("/t/module.js", 0, module);
        ASSERT_TRUE(module);
        IPtr<ILangsFileItems> items = Items(module);
        // Adding an item to the cached model comes after its read-only mark is cleared.
        items->GetObject()->ReadOnly = false;
        int32_t exports = items->AddItem("exports", -1, CaseOpts(), ikVar);
        items->GetLibData()->ExportIndex = exports;
        Link(F, module);
        int32_t al = Add(F, "mod", ikAlias);
        Rec(F, al)->EditAlias().AliasMode = alModule;
        Rec(F, al)->EditAlias().AliasText = module->GetFileName();
        int32_t missing = Add(F, "missing", ikAlias);
        Rec(F, missing)->EditAlias().AliasMode = alModule;
        Rec(F, missing)->EditAlias().AliasText = "/t/not-cached.js";
        auto ii = Info(F);
        EXPECT_TRUE(ResolveItemReference(Rec(F, al), *ii, 0, false, 0));
        EXPECT_EQ(ii->CurLocate->Items.get(), items.get());
        EXPECT_EQ(ii->CurLocate->ItemIndex, exports);
        EXPECT_FALSE(ResolveItemReference(Rec(F, missing), *ii, 0, false, 0));
        // F belongs to the fixture and outlives this block, so its link to the module has to be
        // cut before the list goes away.
        Items(F)->UnlinkFile(module, true);
    }
    FreeLangsFilesList();
    // Events posted while the list was in use or being freed are handled here and not during a
    // later test.
    WaitForPostedEvents();
}

}  // namespace
}  // namespace orvik::test
