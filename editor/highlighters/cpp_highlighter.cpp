/*
 * Adds the reserved words of C, C++ and C# and the '#' directives to the scanning of the C-family
 * base. ScanChar redirects only the table entry of '#' to ScanHash and leaves the other characters
 * to the base. ScanHash then decides from the text before the '#' whether it starts a directive or
 * is a plain symbol.
 */
#include "editor/highlighters/cpp_highlighter.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynCppSyn, TSynCBaseSyn)

TSynCppSyn::TSynCppSyn() {
    DefaultFilter = "C, C++ and C# Files (*.c;*.cpp;*.cc;*.cxx;*.h;*.hpp;*.cs)|*.c;*.cpp;*.cc;*.cxx;*.h;*.hpp;*.cs";
}

void TSynCppSyn::ScanChar(unsigned char ch) {
    if (ch == '#') ScanTable[ch] = MakeScanProc<&TSynCppSyn::ScanHash>(this);
    else TSynCBaseSyn::ScanChar(ch);
}

void TSynCppSyn::LoadKeywords(int) {
    // C, C++ and C# share most of their words; a repeated word keeps its first kind.
    AddKeywords(
        "auto break case char const continue default do double else enum extern float for goto if inline "
        "int long register restrict return short signed sizeof static struct switch typedef union unsigned "
        "void volatile while alignas alignof and asm bool catch class concept consteval constexpr constinit "
        "const_cast co_await co_return co_yield decltype delete dynamic_cast explicit export false friend "
        "mutable namespace new noexcept not nullptr operator or private protected public reinterpret_cast "
        "requires static_assert static_cast template this thread_local throw true try typeid typename using "
        "virtual wchar_t xor abstract as base byte checked decimal delegate event finally fixed foreach "
        "implicit in interface internal is lock null object out override params readonly ref sbyte sealed "
        "stackalloc string uint ulong unchecked unsafe ushort",
        true, 6);
}

// ScanPos still stands on the '#' during the loop, so only the text before it is tested, and every
// byte up to ' ' counts as blank. "  # include <x>" gives the one token "# include"; in "a #b" the
// token is '#' alone and "b" is left for the next scan.
void TSynCppSyn::ScanHash() {
    bool lineStart = true;
    for (int i = 0; i < ScanPos; ++i)
        if ((unsigned char)Line[i] > ' ') lineStart = false;
    ++ScanPos;
    if (!lineStart) {
        TokenKind = tkSymbol;
        return;
    }
    while (ScanPos < LineLen && (Line[ScanPos] == ' ' || Line[ScanPos] == '\t')) ++ScanPos;
    while (ScanPos < LineLen && IdentTable[(unsigned char)Line[ScanPos]]) ++ScanPos;
    TokenKind = tkNonReservedFirst;
}

}  // namespace orvik
