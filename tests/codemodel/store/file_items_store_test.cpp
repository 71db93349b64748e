#include "codemodel/store/file_items_store.h"
#include <gtest/gtest.h>
using namespace orvik;
TEST(Smoke, Builds) { SUCCEED(); }
