// Doc comments, comment directives and TypeScript annotations of the syntax-tree reader: tags
// applied to the declared items, type definitions, locating comments in the text, the file's
// directives and source map, and annotation types.
#include <gtest/gtest.h>

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/item_links.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/languages/lang_options.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {
namespace {

class DocsTest : public test::JsFillTest {
protected:
    const TLangsVarInfRec& R(const IPtr<ILangsFileItems>& items, int32_t i) { return *items->GetItem(i); }
    int32_t KindOf(const IPtr<ILangsFileItems>& items, const std::string& name, uint8_t kind) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (R(items, i).Name == name && R(items, i).Kind == kind) return i;
        return -1;
    }
    std::string Text(const std::string& name) { return test::ReadText(test::TreeFixtureDir() + name); }
    // Copies fixtures into the folder the tests' files live in.
    void Place(std::initializer_list<const char*> names) {
        std::filesystem::create_directories(Tmp.Path() + "/src");
        for (const char* n : names) test::WriteText(Tmp.Path() + "/src/" + n, Text(n));
    }
    std::vector<std::string> BaseNames(const IPtr<ILangsFileItems>& items, int32_t i) {
        std::vector<std::string> names;
        TLangsRefrenceArray refs = GetItemBaseRefs(R(items, i));
        if (refs)
            for (const TLangsRefrence& ref : *refs)
                if (ref.Items && ref.Items->IsValidIndex(ref.Index)) names.push_back(ref.Items->GetItem(ref.Index)->Name);
        return names;
    }
};

TEST_F(DocsTest, TagsGiveTypesDescriptionsAndFlags) {
    IPtr<ILangsFileItems> items = Fill("docs.js");
    const int32_t greet = Find(items, "greet");
    ASSERT_GE(greet, 0);
    // The parameter typed by its tag; the dotted typed tag is ignored, the untyped one kept.
    std::vector<std::string> docs;
    items->GetParamDocs(greet, docs);
    std::string joined;
    for (auto& d : docs) joined += d + "\n";
    EXPECT_NE(joined.find("The name"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("The deep one"), std::string::npos) << joined;
    int32_t name = -1;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "name" && R(items, i).ParentIndex != greet && i > greet) name = i;
    ASSERT_GE(name, 0);
    EXPECT_EQ(R(items, name).TypeName, "String");
    EXPECT_EQ(R(items, greet).TypeName, "Array") << "a returned type ending in [] is an Array";
    std::string description;
    ASSERT_TRUE(items->GetItemDescription(R(items, greet), description));
    EXPECT_EQ(description, "Makes a greeting.\r\nSecond line.");
    std::string help;
    EXPECT_TRUE(items->GetDocTypeText(greet, help));
    EXPECT_EQ(help, "greet.html");
    std::string hint;
    ItemDocText(items, R(items, greet), hint);
    EXPECT_NE(hint.find("Makes a greeting."), std::string::npos) << hint;

    struct {
        const char* Name;
        const char* Type;  // nullptr: no type given by the comment
        uint8_t Kind;
        uint32_t Flag;
    } cases[] = {
        {"ref", "String", ikVar, 0x10},      // "@Bar" is resolved and Bar's type transferred
        {"oneChar", nullptr, ikVar, 0},      // a one-character type does not count
        {"LIMIT", nullptr, ikConst, 0},      // "@const"
        {"fixed", nullptr, ikVar, 0x400000}, // "@readOnly"
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(R(items, i).Kind, c.Kind);
        if (c.Type) EXPECT_EQ(R(items, i).TypeName, c.Type);
        else EXPECT_NE(R(items, i).TypeName, "X");
        EXPECT_EQ(R(items, i).Flags & c.Flag, c.Flag);
    }
}

TEST_F(DocsTest, TypeDefinitions) {
    IPtr<ILangsFileItems> items = Fill("docs.js");
    const int32_t point = KindOf(items, "Point", ikClass);
    ASSERT_GE(point, 0);
    int32_t x = -1;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (R(items, i).Name == "x" && R(items, i).ParentIndex == point) x = i;
    ASSERT_GE(x, 0);
    EXPECT_EQ(R(items, x).Kind, ikProperty);
    EXPECT_EQ(R(items, x).TypeName, "Number");
    std::string text;
    EXPECT_TRUE(items->GetItemDescription(R(items, x), text));
    EXPECT_EQ(text, "The x");
    // "@constructor": a class named by the tag, aliased by "this" inside.
    const int32_t shape = KindOf(items, "Shape", ikClass);
    ASSERT_GE(shape, 0);
    const int32_t w = Find(items, "w");
    ASSERT_GE(w, 0);
    // "@interface" with "@implements": an interface class with its base type.
    const int32_t drawable = KindOf(items, "Drawable", ikClass);
    ASSERT_GE(drawable, 0);
    EXPECT_TRUE(R(items, drawable).Flags & ifInterface);
}

TEST_F(DocsTest, LocatingComments) {
    // The "jsDoc" starts moved into the run of "*": the opener is still found.
    SetJsTreeParser([](const std::string& text, const std::string& fileName, IPtr<IJsonObject>& tree) {
        if (!test::RecordedTreeParser()(text, fileName, tree)) return false;
        std::function<void(TJsonValue*)> shift = [&](TJsonValue* v) {
            if (!v) return;
            if (v->Kind() == jkArray) {
                for (int i = 0; i < v->Count(); ++i) shift(v->Item(i));
            } else if (v->Kind() == jkObject) {
                if (TJsonValue* docs = JsArray(v, "jsDoc"))
                    for (int i = 0; i < docs->Count(); ++i)
                        docs->Item(i)->Set("start", TJsonValue::NewInteger(JsInt(docs->Item(i), "start") + 2));
                for (int i = 0; i < v->Count(); ++i) shift(v->Item(i));
            }
        };
        shift(tree->GetJsonObject());
        return true;
    });
    const std::string text = Text("docs.js");
    IPtr<ILangsFileItems> items = Fill("docs.js");
    std::string description;
    ASSERT_TRUE(items->GetItemDescription(R(items, Find(items, "greet")), description));
    EXPECT_EQ(description, "Makes a greeting.\r\nSecond line.");
    // A kind-10 scope over the comment's text.
    bool found = false;
    // From the first character above blank after the opener (the "*" of the first line).
    size_t first = text.find("/**") + 3;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    const int32_t start = int32_t(first);
    for (const TScopeRangeRec& s : items->GetScopes())
        found = found || (s.Kind == 10 && s.StartPos == start && s.EndPos == int32_t(text.find("greet.html")) + 10);
    std::string kinds;
    for (const TScopeRangeRec& s : items->GetScopes())
        kinds += std::to_string(s.Kind) + ":" + std::to_string(s.StartPos) + "-" + std::to_string(s.EndPos) + " ";
    EXPECT_TRUE(found) << kinds << " want " << start;
}

TEST_F(DocsTest, UnclosedCommentStopsReadingAndFills) {
    bool ok = false;
    IPtr<ILangsFileItems> items = Fill("unclosed.js", &ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(Find(items, "before"), 0);
    for (const TScopeRangeRec& s : items->GetScopes()) EXPECT_NE(s.Kind, 10);
}

TEST_F(DocsTest, Directives) {
    Place({"lib.js"});
    test::WriteText(Tmp.Path() + "/src/directives.js.map", "{}");
    test::WriteText(Tmp.Path() + "/src/farmap.js.map", "{}");
    const std::string text = Text("directives.js");
    IPtr<ILangsFile> file = NewFile("directives.js");
    IPtr<ILangsFileItems> items = FillFile(file, std::string());
    std::vector<const TLangsVarInfRec*> links = LinkItems(items, "lib.js");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->StartPos, 1) << "the link item is at its directive";
    EXPECT_TRUE(LinkItems(items, "other.js").empty()) << "\"//@Require\" is no directive";
    EXPECT_TRUE(LinkItems(items, "directives.js").empty()) << "a file does not require itself";
    bool linked = false;
    for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
        linked = linked || (rec.File && GetFileName(rec.File->GetFileName()) == "lib.js");
    EXPECT_TRUE(linked);
    EXPECT_EQ(items->GetObject()->GetDocTypePrefix(), "http://x/docs/");
    EXPECT_EQ(file->GetSourceMapFile(), Tmp.Path() + "/src/directives.js.map");

    IPtr<ILangsFile> far = NewFile("farmap.js");
    FillFile(far, std::string());
    EXPECT_EQ(far->GetSourceMapFile(), "") << "only the last 300 characters are searched";
    IPtr<ILangsFile> data = NewFile("datamap.js");
    FillFile(data, std::string());
    EXPECT_EQ(data->GetSourceMapFile(), "") << "a URL names no file";
}

TEST_F(DocsTest, GlobalTypeReferenceLinksTheHtmlDefinitions) {
    test::WriteText(GetDataFolder() + "HTML.js", "var document;\n");
    IPtr<ILangsFileItems> items = Fill("globalref.ts");
    EXPECT_EQ(LinkItems(items, "HTML.js").size(), 1u);
}

TEST_F(DocsTest, Annotations) {
    IPtr<ILangsFileItems> items = Fill("annotations.ts");
    struct {
        const char* Name;
        const char* Type;
        uint32_t Flag;
        std::vector<std::string> Bases;
    } cases[] = {
        {"v", "Foo", 0x10, {}},          // the value is not read for a type
        {"p", "abc", 0x10, {}},          // a literal first in a union
        {"q", "Foo", 0x10, {}},          // a reference first in a union
        {"m", "Foo", 0x10, {"Bar"}},     // a type list in a class body
        {"pr", "Promise", 0x10, {"Foo"}},  // a type argument is a base type
        {"tq", "String", 0, {}},         // "typeof" gives the value's type
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(R(items, i).TypeName, c.Type);
        EXPECT_EQ(R(items, i).Flags & c.Flag, c.Flag);
        if (!c.Bases.empty()) EXPECT_EQ(BaseNames(items, i), c.Bases);
    }
}

TEST_F(DocsTest, HeritageNames) {
    const std::string text = Text("annotations.ts");
    IPtr<IJsonObject> tree;
    ASSERT_TRUE(test::RecordedTreeParser()(text, "annotations.ts", tree));
    TLangsFillFileItemsRec request;
    request.Items = TILangsFileItems::Create(NewFile("annotations.ts"));
    request.Items->SetSourceText(text);
    request.HighlighterKind = 6;
    std::unique_ptr<TLangsFillFileItems> filler;
    ASSERT_TRUE(GetLangsOptsList()->GetOpts(6)->CreateFileItemsFiller(request, filler));
    auto* reader = dynamic_cast<TAcornFillFileItems*>(filler.get());
    ASSERT_TRUE(reader);
    TJsonValue* body = JsArray(tree->GetJsonObject(), "body");
    ASSERT_TRUE(body);
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> seen;
    for (int i = 0; i < body->Count(); ++i) {
        TJsonValue* node = body->Item(i);
        std::string name;
        if (!reader->IdentifierName(JsObject(node, "id"), name)) continue;
        std::string base;
        std::vector<std::string> others;
        HeritageNames(*reader, JsChild(node, "superClass"), base, others);
        seen[name] = {base, others};
    }
    // Two interfaces: no base, both other names; a generic base: its type argument among the others.
    EXPECT_EQ(seen["Both"].first, "");
    EXPECT_EQ(seen["Both"].second, (std::vector<std::string>{"I1", "I2"}));
    EXPECT_EQ(seen["Gen"].first, "Base");
    EXPECT_EQ(seen["Gen"].second, std::vector<std::string>{"T"});
    // The class items: the interfaces as base types, the base class as class name.
    IPtr<ILangsFileItems> items = Fill("annotations.ts");
    EXPECT_EQ(BaseNames(items, KindOf(items, "Both", ikClass)), (std::vector<std::string>{"I1", "I2"}));
}

}  // namespace
}  // namespace orvik
