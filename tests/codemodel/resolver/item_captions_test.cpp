/*
 * Checks the display texts built for an item: its type text, type name, caption and description,
 * and whether a line of code is a declaration statement. The text functions read one item record
 * and, for linked values, the item that its link leads to. The type name is chosen by trying a
 * fixed list of sources in order, the first that applies winning. The statement test depends on
 * the language kind and on a global callback.
 */
#include "codemodel/resolver/item_captions.h"

#include "resolver_fixture.h"

namespace orvik::test {
namespace {

class ItemCaptionsTest : public ResolverTest {};

// Builds a bare record belonging to no file. The link index is set to -1, meaning no link, so only
// the record's own fields can supply the text.
TLangsVarInfRec Item(uint8_t kind, const std::string& typeName = "", const std::string& aliasText = "",
                     int32_t aliasMode = -1, uint8_t linkKind = 0, uint8_t valueType = 0) {
    TLangsVarInfRec r;
    r.Kind = kind;
    r.TypeName = typeName;
    r.EditAlias().AliasText = aliasText;
    r.EditAlias().AliasMode = aliasMode;
    r.EditAlias().LinkKind = linkKind;
    r.ValueType = valueType;
    r.SetLinkIndex(-1);
    return r;
}

// The first row carries "o : ignored" as alias text, which must not appear, because a type by name
// shows TypeName. For const links only the first colon separates: "o : a : b" keeps "a : b".
TEST_F(ItemCaptionsTest, TypeTextOfAliases) {
    struct Case {
        TLangsVarInfRec item;
        const char* text;
    } cases[] = {
        {Item(ikAlias, "Colors", "o : ignored", -2, ikConst), "Colors"},      // a type by name: the type name
        {Item(ikAlias, "", "o : Colors", -3, ikConst), "Colors"},             // const: after the first colon, trimmed
        {Item(ikAlias, "", "o : a : b", -3, ikConst), "a : b"},
        {Item(ikAlias, "", "Colors", -3, ikConst), "Colors"},                 // no colon: the whole text
        {Item(ikAlias, "", "o : Colors", -3, ikVar), "o : Colors"},           // not a const: the whole text
    };
    for (const Case& c : cases) {
        std::string text;
        LangsItemTypeText(c.item, false, text);
        EXPECT_EQ(text, c.text) << c.item.Alias().AliasText;
    }
}

// Rows fill several sources at once, so the order decides. The const with type name "T", link text
// "Shade" and value type vtString has three candidates and shows "Shade"; with the link text
// empty, "T" is next. Rule 3 needs a real link and is covered by the test of linked values below.
TEST_F(ItemCaptionsTest, TypeNameRulesInOrder) {
    struct Case {
        TLangsVarInfRec item;
        const char* text;
    } cases[] = {
        {Item(ikAlias, "T", "o : Colors", -3, ikConst, vtString), "Colors"},  // 1: an alias shows its type text
        {Item(ikConst, "T", "Shade", -1, 0, vtString), "Shade"},              // 2: a const with link text
        {Item(ikVar, "T", "", -1, 0, vtString), "T"},                         // 4: the type name
        {Item(ikConst, "T", "", -1, 0, vtString), "T"},
        {Item(ikVar, "", "", -1, 0, vtString), "String"},                     // 5: the value type's name
        {Item(ikVar, "", "", -1, 0, vtCurrency), "Currency"},
        {Item(ikVar, "", "", -1, 0, vtVariant), "Variant"},
        {Item(ikVar), ""},                                                    // 6: nothing
    };
    for (const Case& c : cases) {
        std::string text;
        LangsItemTypeName(c.item, false, text);
        EXPECT_EQ(text, c.text);
    }
}

// A link to a function shows its name with "()", a link to a class shows the class's TypeName,
// here "ShapeType" and not "Shape". The caption comes from the linked item, so the function
// itself, having no link, gets an empty one.
TEST_F(ItemCaptionsTest, FunctionReachedThroughAliasValue) {
    IPtr<ILangsFile> f = NewFile("/t/a.js");
    int32_t fn = Add(f, "compute", ikFunction);
    int32_t cls = Add(f, "Shape", ikClass);
    int32_t v = Add(f, "v", ikVar);
    int32_t w = Add(f, "w", ikVar);
    Rec(f, cls)->TypeName = "ShapeType";
    SetItemLink(*Rec(f, v), Items(f).get(), Items(f), fn);
    Rec(f, v)->ValueType = vtLinked;
    SetItemLink(*Rec(f, w), Items(f).get(), Items(f), cls);
    Rec(f, w)->ValueType = vtLinked;
    std::string text;
    LangsItemCaption(*Rec(f, v), false, text);
    EXPECT_EQ(text, "compute()");
    LangsItemTypeName(*Rec(f, v), true, text);  // rule 3
    EXPECT_EQ(text, "compute()");
    LangsItemCaption(*Rec(f, w), false, text);
    EXPECT_EQ(text, "ShapeType");
    LangsItemCaption(*Rec(f, fn), false, text);  // no link: empty
    EXPECT_EQ(text, "");
    Rec(f, fn)->Params = "(a, b)";
    Rec(f, fn)->TypeName = "Number";
    LangsItemDescription(*Rec(f, fn), text);
    EXPECT_EQ(text, "(a, b) : Number");
    // text still holds the previous description, so the function has to clear it.
    LangsItemDescription(*Rec(f, w), text);  // no parameters: nothing
    EXPECT_EQ(text, "");
}

// Language 5 ignores letter case but wants a whole word: "SUB X" passes, "subx = 1" does not.
// Languages 6 and 9 are case sensitive, and the keyword must open the line after any blanks.
// Language 7 counts as a declaration only when the callback says so.
TEST_F(ItemCaptionsTest, DeclarationStatements) {
    TLangsItemInfo ii;
    struct Case {
        uint8_t lang;
        const char* text;
        bool common;
        bool result;
    } cases[] = {
        {5, "sub x", false, true},       {5, "SUB X", false, true},        {5, "Function f(a)", false, true},
        {5, "subx = 1", false, false},   {5, "dim x", false, false},       {6, "function f() {", false, true},
        {6, "Function f", false, false}, {6, "var f = function", false, false}, {9, "def f():", false, true},
        {9, "Def f", false, false},      {7, "anything", false, false},     {7, "anything", true, true},
        {6, "  function f", false, true},
    };
    for (const Case& c : cases) {
        ii.LangKind = c.lang;
        ii.LineText = c.text;
        // The callback is global and is set anew for each row. The last row has common false,
        // which leaves it empty for other tests; a row with true must not come last.
        CommonOptsTest = c.common ? TCommonOptsTest([](const TCustomLangOpts*) { return true; }) : nullptr;
        EXPECT_EQ(IsDeclarationStatement(ii), c.result) << int(c.lang) << " " << c.text;
    }
}

}  // namespace
}  // namespace orvik::test
