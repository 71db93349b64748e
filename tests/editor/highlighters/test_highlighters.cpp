/*
 * Supplies the class definitions that go with the SYN_DECLARE_CLASS lines of the header, naming
 * each base.
 */
#include "test_highlighters.h"

namespace orvik {
SYN_DEFINE_CLASS(TTestSyn, TSynCommonFoldHighlighter)
SYN_DEFINE_CLASS(TTestCaseInsensitiveSyn, TTestSyn)
}  // namespace orvik
