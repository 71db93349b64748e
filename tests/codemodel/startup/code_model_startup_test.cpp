/*
 * Checks what the code model's start-up sets up and its shutdown takes down: the reserved event
 * numbers, the default completion line formatters and the shared registries. These are global to
 * the process, so each test calls CodeModelStartUp itself and relies on repeated calls being
 * harmless.
 */
#include "codemodel/startup/code_model_startup.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// The numbers form one block, so with a first number n the last is n + 4. A number allocated
// afterwards must lie beyond the block.
TEST(CodeModelStartUpTest, FiveEventNumbersReservedTogetherInTheirOrder) {
    CodeModelStartUp();
    int first = LangsFillStateEvent();
    EXPECT_GE(first, FirstRunTimeAppEventId);
    EXPECT_EQ(LangsFillStateMainEvent(), first + 1);
    EXPECT_EQ(LangsModuleNamesEvent(), first + 2);
    EXPECT_EQ(LangsFileStateEvent(), first + 3);
    EXPECT_EQ(LangsFileFromModuleEvent(), first + 4);
    CodeModelStartUp();  // a second start-up reserves nothing more
    EXPECT_EQ(LangsFileStateEvent(), first + 3);
    EXPECT_GT(AllocAppEventIds(1), first + 4);
}

// The kind is padded to 20 characters and the name to 30, then come two blanks and the type: 20 +
// 30 + 2 = 52. A name over 30 pushes the type to the right instead of being cut.
TEST(CodeModelStartUpTest, DefaultFormatterPadsKindAndName) {
    CodeModelStartUp();
    std::string line = FormatCompletionItemExProc("keyword", "if", "Type", "not shown");
    EXPECT_EQ(line.find("if"), size_t(20)) << "the name starts at character 21";
    EXPECT_EQ(line.find("Type"), size_t(52)) << "the type text at character 53";
    EXPECT_EQ(line.size(), size_t(56));
    std::string longName(35, 'n');
    line = FormatCompletionItemExProc("var", longName, "T", "");
    EXPECT_EQ(line, std::string("var") + std::string(17, ' ') + longName + "  T") << "kept whole";
    EXPECT_EQ(FormatCompletionItemProc("x", "T", nullptr), "x" + std::string(29, ' ') + "  T");
    std::string wide = FormatCompletionItemExProc("k", "\xC3\xA9", "T", "");  // one character, two bytes
    // Padding counts characters while find counts bytes, so the two-byte letter moves the type
    // from 52 to 53.
    EXPECT_EQ(wide.find("T"), size_t(20 + 30 + 2 + 1));
}

TEST(CodeModelStartUpTest, ShutdownFreesTheRegistriesAndIsHarmlessTwice) {
    ASSERT_EQ(TILangsFileItems::LiveCount(), size_t(0)) << "no store may outlive its libraries";
    CodeModelStartUp();
    TLangsOptsList* opts = GetLangsOptsList();
    ASSERT_TRUE(LangsOptsListExists());
    // This call and the next bring up more of the shared objects, so the shutdown has them to
    // free.
    GetHostInfo();
    GetLangsGlobalProcs();
    // The reference keeps the old helper alive past the shutdown, so a new helper cannot turn up
    // at the same address and spoil the comparison below.
    IPtr<ILangsFileHelper> helper = GetDefaultFileHelper();
    // Emptied so that the last start-up has to fill it in again.
    FormatCompletionItemExProc = nullptr;
    CodeModelShutDown();
    EXPECT_FALSE(LangsOptsListExists());
    EXPECT_NE(GetDefaultFileHelper(), helper) << "the shared helper was let go";
    CodeModelShutDown();  // nothing made since but the helper: frees what is there and skips the rest
    CodeModelShutDown();
    CodeModelStartUp();
    EXPECT_NE(FormatCompletionItemExProc, nullptr) << "the defaults are back";
    EXPECT_NE(GetLangsOptsList()->Default, nullptr);
    (void)opts;
}

}  // namespace
