// The DOM and ECMAScript models over the definition files the build generates (EcmaScript.js,
// DOM.js, HTML.js), filled by the real reader from the parser tool's trees: each file gets its
// model, the models find their special items, and the tag classes the program's element type
// names call for exist.
#include <gtest/gtest.h>

#include "codemodel/items/code_items.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/dom/dom_models.h"
#include "libmodels/loaders/loader_fixture.h"

namespace orvik {
namespace {

class GeneratedDefinitionsTest : public test::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        for (const char* name : {"EcmaScript.js", "DOM.js", "HTML.js"}) {
            const std::string generated = std::string(ORVIK_BINARY_DIR) + "/data/" + name;
            ASSERT_TRUE(CheckFileExists(generated)) << "the build generates " << generated;
            test::WriteText(GetDataFolder() + name, test::ReadText(generated));
        }
        RegisterDomModels();
    }
    static int32_t ClassNamed(const IPtr<ILangsFileItems>& items, const std::string& name) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name && items->GetItem(i)->Kind == ikClass) return i;
        return -1;
    }
};

TEST_F(GeneratedDefinitionsTest, ClassesAndSpecialItems) {
    IPtr<ILangsFileItems> html = Parse(GetDataFolder() + "HTML.js");
    ASSERT_TRUE(html);
    auto* htmlData = dynamic_cast<THtmlDomLibData*>(html->GetLibData());
    EXPECT_GE(htmlData->GetElementByIdItem, 0) << "HTMLDocument declares Document's members itself";
    EXPECT_GE(htmlData->CreateElementItem, 0);
    for (const char* cls : {"HTMLTdElement", "HTMLTableCellElement", "HTMLHeadingElement", "HTMLModElement"})
        EXPECT_GE(ClassNamed(html, cls), 0) << cls;
    EXPECT_TRUE(Named(html, "window", 0, true));

    IPtr<ILangsFileItems> ecma = Parse(GetDataFolder() + "EcmaScript.js");
    ASSERT_TRUE(ecma);
    auto* ecmaData = dynamic_cast<TEcmaScriptLibData*>(ecma->GetLibData());
    ASSERT_TRUE(ecmaData);
    EXPECT_GE(ecmaData->CreateItem, 0) << "Object's own create";
    EXPECT_GE(ecmaData->DefinePropertyItem, 0);
    EXPECT_GE(ecmaData->DefinePropertiesItem, 0);
}

}  // namespace
}  // namespace orvik
