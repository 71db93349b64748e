/*
 * Checks what a declaration lookup at the caret writes into its context: the located item, the
 * declaration's item, position and file, the other declaration, and the signature line of the
 * hint. The tests add items at chosen positions, make a context with At and call
 * FindDeclarationAtCaret; others call the functions that fill in the signature or the location
 * directly. Positions matter, because a caret on an item's own start is treated differently from a
 * later use. A true result does not mean that a declaration was found, so the tests look at
 * DeclItem as well.
 */
#include "codemodel/caret/declaration_lookup.h"

#include "codemodel/caret/caret_hooks.h"
#include "codemodel/items/code_items.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

namespace orvik::test {
namespace {

class DeclarationTest : public CaretTest {
protected:
    // Both are global. The hook may refer to local variables of a finished test, so it must not
    // outlive that test.
    void TearDown() override {
        FindEntryTypesHook = nullptr;
        ShowOwnedItems = false;
        CaretTest::TearDown();
    }
};

TEST_F(DeclarationTest, CaretOnAVariablesOwnDeclarationShowsWhatItRefersTo) {
    const std::string text = "var x = foo;\nfunction foo(a) {}\n";
    IPtr<ILangsFile> f = NewFile("/t/own.js");
    Items(f)->SetSourceText(text);
    // Searching for "foo(a)" skips the use of foo at 8 and finds the declaration at 22.
    int32_t foo = Add(f, "foo", ikFunction, int32_t(text.find("foo(a)")));
    Rec(f, foo)->Params = "(a)";
    int32_t x = Add(f, "x", ikAlias, int32_t(text.find("x =")));
    Rec(f, x)->EditAlias().AliasMode = foo;
    // The word x starts at 4, which is also the start of the item x, so the caret stands on its
    // declaration. The lookup then goes on to the alias's target, foo, and keeps x as the other
    // declaration.
    auto ii = At(f, "var x|", 0);
    ASSERT_EQ(ii->DefInfo.Word, "x");
    EXPECT_TRUE(FindDeclarationAtCaret(*ii));
    EXPECT_EQ(ii->DeclItem, foo);
    EXPECT_EQ(ii->DeclPos, int32_t(text.find("foo(a)")));
    EXPECT_EQ(ii->DeclFile, "/t/own.js");
    EXPECT_EQ(ii->OtherDeclItem, x);
    EXPECT_EQ(ii->OtherDeclFile, "/t/own.js");
    EXPECT_EQ(ii->DeclWord, "x");

    // used elsewhere, the variable is its own declaration
    auto later = At(f, "var y = x|", int32_t(text.size()));
    EXPECT_TRUE(FindDeclarationAtCaret(*later));
    EXPECT_EQ(later->DeclItem, x);
    EXPECT_EQ(later->OtherDeclItem, -1);
}

TEST_F(DeclarationTest, FoundFunctionFillsSignatureAndLocation) {
    IPtr<ILangsFile> f = NewFile("/t/sig.js");
    Items(f)->SetSourceText(std::string(40, ' '));
    int32_t g = Add(f, "g", ikFunction, 20);
    Rec(f, g)->Params = "(x, y)";
    auto ii = At(f, "g|", 30);
    EXPECT_TRUE(FindDeclarationAtCaret(*ii));
    EXPECT_EQ(ii->DeclItem, g);
    EXPECT_EQ(ii->DeclPos, 20);
    EXPECT_TRUE(ii->DeclHasParams);
    // The line consists of the kind, two blanks, the name with its parameters, and the file name
    // without its folder.
    EXPECT_EQ(ii->HintSignature, "function  g(x, y) - sig.js");
}

TEST_F(DeclarationTest, SignatureLineNamesKindsAndTypes) {
    IPtr<ILangsFile> f = NewFile("/t/lib/shapes.js");
    int32_t shape = Add(f, "Shape", ikClass, 0);
    int32_t area = Add(f, "area", ikMethod, 10, shape);
    // The method has Shape as parent and as owner. The variable and the constant below have it as
    // parent only, and their lines carry no "Shape." in front.
    Rec(f, area)->EditRare().OwnerIndex = shape;
    Rec(f, area)->Params = "()";
    int32_t width = Add(f, "width", ikVar, 20, shape);
    Rec(f, width)->TypeName = "Shape";
    int32_t pi = Add(f, "PI", ikConst, 30, shape);
    // Both items have the class kind; the flag alone turns the word in the line into "interface"
    // or "type".
    int32_t thing = Add(f, "IThing", ikClass, 40, -1, ifInterface);
    int32_t point = Add(f, "TPoint", ikClass, 50, -1, ifType);
    struct Case {
        int32_t Item;
        const char* Line;
    };
    const Case cases[] = {
        {area, "method  Shape.area() - shapes.js"},  // the parent owns it
        {width, "var  width : Shape - shapes.js"},   // variables keep their own name
        {pi, "const  PI - shapes.js"},
        {thing, "interface  IThing - shapes.js"},
        {point, "type  TPoint - shapes.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::string text;
        ItemSignatureLine(Items(f), *Rec(f, c.Item), text);
        EXPECT_EQ(text, c.Line);
    }
}

TEST_F(DeclarationTest, KeywordsOtherThanThisGiveNoDeclaration) {
    IPtr<ILangsFile> f = NewFile("/t/kw.js");
    // Items with the names of both keywords exist, so a lookup that did not stop at "return" would
    // find one and set DeclItem.
    Add(f, "return", ikVar, 5);
    Add(f, "this", ikVar, 9);
    TCustomLangOpts* opts = OptsOf(f);
    // The options are changed in place and may serve other files too, so the keywords are saved
    // here and put back at the end.
    std::vector<std::string> saved = opts->Keywords;
    opts->Keywords = {"return", "this"};
    opts->IndexesAreValued = true;  // ValueIndexes lists the keywords that have help: none yet
    opts->ValueIndexes.clear();
    auto ii = At(f, "return|", 20);
    ASSERT_TRUE(ii->DefInfo.IsKeyword);
    EXPECT_TRUE(FindDeclarationAtCaret(*ii));
    EXPECT_EQ(ii->DeclItem, -1);
    EXPECT_FALSE(ii->Flags & lifHelpAvailable) << "the options know no help for it";
    // The entries are positions in Keywords: 0 stands for "return". "this", at 1, stays without
    // help.
    opts->ValueIndexes = {0};
    auto helped = At(f, "return|", 20);
    EXPECT_TRUE(FindDeclarationAtCaret(*helped));
    EXPECT_TRUE(helped->Flags & lifHelpAvailable) << "the keyword file gives it help";
    EXPECT_EQ(helped->DeclItem, -1);
    auto self = At(f, "this|", 20);
    ASSERT_TRUE(self->DefInfo.IsKeyword);
    EXPECT_TRUE(FindDeclarationAtCaret(*self));
    EXPECT_EQ(LocatedName(*self), "this") << "'this' is looked up";
    opts->Keywords = saved;
    opts->ValueIndexes.clear();
    opts->IndexesAreValued = false;
}

TEST_F(DeclarationTest, NameOnlyTheSettingsTypeIsTheScratchItem) {
    IPtr<ILangsFile> f = NewFile("/t/typed.js");
    int asked = 0;
    // Answers for "fso" only and gives the type through the record passed in. The count shows that
    // each of the two lookups asks once.
    FindEntryTypesHook = [&](const std::string& name, TLangsVarInfRec& item, uint8_t, const IPtr<ILangsFileItems>&) {
        ++asked;
        if (name != "fso") return false;
        item.TypeName = "FileSystemObject";
        return true;
    };
    auto ii = At(f, "fso|", 0);
    EXPECT_TRUE(FindDeclarationAtCaret(*ii));
    // A record with index -1 is the sign of an item that exists only for this lookup. A name that
    // nobody knows, as below, leaves the record null.
    ASSERT_NE(ii->CurLocate->Rec, nullptr);
    EXPECT_EQ(ii->CurLocate->ItemIndex, -1) << "no item of the store";
    EXPECT_EQ(ii->CurLocate->Rec->Name, "fso");
    EXPECT_EQ(ii->CurLocate->TypeName, "FileSystemObject");
    EXPECT_NE(ii->HintSignature.find("fso"), std::string::npos);
    EXPECT_EQ(ii->DeclItem, -1);
    auto unknown = At(f, "nothing|", 0);
    EXPECT_TRUE(FindDeclarationAtCaret(*unknown)) << "not found elsewhere is no failure";
    EXPECT_EQ(unknown->CurLocate->Rec, nullptr);
    EXPECT_EQ(asked, 2);
}

TEST_F(DeclarationTest, ModuleScopeWithoutHitAnswersFalse) {
    IPtr<ILangsFile> f = NewFile("/t/module.js");
    Items(f)->SetSourceText(std::string(100, ' '));
    int32_t top = Add(f, "known", ikVar, 10);
    // The range from 0 to 99 covers the caret at 50. Inside such a scope a miss answers false,
    // whereas the same miss without a scope answers true in the test before.
    Items(f)->AddScopeRange(-1, -1, 10, nullptr, 0, 0, 99, nullptr);
    auto miss = At(f, "unknown|", 50);
    EXPECT_FALSE(FindDeclarationAtCaret(*miss));
    // The variable has no parent and is still found from inside the scope, so the false above is
    // due to the name alone.
    auto hit = At(f, "known|", 50);
    EXPECT_TRUE(FindDeclarationAtCaret(*hit));
    EXPECT_EQ(hit->DeclItem, top);
}

TEST_F(DeclarationTest, EmptyDotSegmentEndsTheLookupOutsidePython) {
    struct Case {
        const char* File;
        uint8_t LangKind;
        bool Found;
    };
    const Case cases[] = {{"/t/dot.js", 6, false}, {"/t/dot.py", 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        IPtr<ILangsFile> f = NewFile(c.File, c.LangKind);
        Items(f)->SetSourceText(std::string(40, ' '));
        int32_t top = Add(f, "member", ikVar, 10);
        auto ii = At(f, "member|", 30);
        // Set by hand after the scan, since the statement "member" has no dot. The object name is
        // cleared too, which leaves a bare word that Python still looks up.
        ii->DefInfo.EmptyDotSegment = true;
        ii->DefInfo.ObjectName.clear();
        // Both languages answer true. For JavaScript the lookup ends early with DeclItem at -1 and
        // an empty hint, although the item exists.
        EXPECT_TRUE(FindDeclarationAtCaret(*ii));
        EXPECT_EQ(ii->DeclItem, c.Found ? top : -1);
        EXPECT_EQ(ii->HintSignature.empty(), !c.Found);
    }
}

TEST_F(DeclarationTest, ItemHintOfTheSelectedEntry) {
    IPtr<ILangsFile> f = NewFile("/t/hint.js");
    Items(f)->SetSourceText(std::string(40, ' '));
    int32_t g = Add(f, "g", ikFunction, 20);
    Rec(f, g)->Params = "(a)";
    auto ii = At(f, "x|", 30);
    FillItemHintInfo(*ii, Items(f)->Count() + 3, Items(f));  // no such item: nothing changes
    EXPECT_EQ(ii->HintSignature, "");
    EXPECT_EQ(ii->DeclItem, -1);
    // The item is given by index, so the word at the caret, x, plays no part in the result.
    FillItemHintInfo(*ii, g, Items(f));
    EXPECT_EQ(ii->CurLocate->ItemIndex, g);
    EXPECT_EQ(ii->HintSignature, "function  g(a) - hint.js");
    EXPECT_TRUE(ii->DeclHasParams);
    EXPECT_EQ(ii->DeclItem, g);
    EXPECT_EQ(ii->DeclPos, 20);
    EXPECT_EQ(ii->DeclFile, "/t/hint.js");
}

TEST_F(DeclarationTest, DeclarationsOutsideSourceFilesAreNotWritten) {
    IPtr<ILangsFile> f = NewFile("/t/user.js");
    IPtr<ILangsFile> defs = NewFile("/t/defs.js");
    // An item from a file marked as a definition is located like others, but its item and file are
    // not written as a place to go to.
    defs->SetDefinition(true);
    Add(defs, "libFunc", ikFunction, 10);
    // The link lets a lookup in user.js reach the items of defs.js.
    Items(f)->LinkFile(defs, true);
    auto ii = At(f, "libFunc|", 0);
    EXPECT_TRUE(FindDeclarationAtCaret(*ii));
    EXPECT_EQ(LocatedName(*ii), "libFunc");
    EXPECT_EQ(ii->DeclItem, -1);
    EXPECT_EQ(ii->DeclFile, "");
}

TEST_F(DeclarationTest, OtherDeclarationWithAnOwnerOnlyWhenOwnedItemsShow) {
    IPtr<ILangsFile> f = NewFile("/t/owned.js");
    // Three items share one name and differ in position, owner and flags, so the results below can
    // be told apart only by index.
    int32_t item = Add(f, "m", ikMethod, 40);
    int32_t owned = Add(f, "m", ikMethod, 10);
    Rec(f, owned)->EditRare().OwnerIndex = 3;
    int32_t hidden = Add(f, "m", ikMethod, 20, -1, ifNotInPath);
    struct Case {
        int32_t first;
        bool show;
        // An owned first definition counts as the other one only while owned items are shown. One
        // flagged ifNotInPath is left out even then.
        int32_t expected;
    } const cases[] = {{owned, false, -1}, {owned, true, owned}, {hidden, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ShowOwnedItems = c.show;
        auto ii = At(f, "m|", 60);
        // The definitions found are filled in by hand, so FillDeclarationLocation is tested apart
        // from the lookup that would supply them.
        ii->ItemRec.First = TLangsItemRef{c.first, Items(f), Rec(f, c.first)->StartPos};
        ii->ItemRec.Flag = true;  // the first definition lies at the caret: the item is the declaration
        FillDeclarationLocation(*ii, Items(f), item);
        EXPECT_EQ(ii->DeclItem, item);
        EXPECT_EQ(ii->OtherDeclItem, c.expected);
    }
    // a second definition found: it is the declaration, the first the other one
    ShowOwnedItems = false;
    auto ii = At(f, "m|", 60);
    ii->ItemRec.First = TLangsItemRef{item, Items(f), 40};
    ii->ItemRec.Second = TLangsItemRef{hidden, Items(f), 20};
    // The item passed in is owned, but the second definition takes its place. The first has no
    // owner, so it is kept although owned items are hidden.
    FillDeclarationLocation(*ii, Items(f), owned);
    EXPECT_EQ(ii->DeclItem, hidden);
    EXPECT_EQ(ii->OtherDeclItem, item);
}

}  // namespace
}  // namespace orvik::test
