/*
 * Scans Perl and shell scripts with shared routines for variables and comments, and takes strings
 * and brace folds from the common base. ScanChar maps each character to a routine, and ScanToken
 * runs the one for the character at ScanPos whenever the base has not already produced a token.
 * The concrete classes add their file filter and keywords, and Perl one more variable sigil.
 */
#include "editor/highlighters/perl_shell_highlighters.h"

namespace orvik {

SYN_DEFINE_ABSTRACT_CLASS(TSynScriptLikeSyn, TSynCommonFoldHighlighter)
SYN_DEFINE_CLASS(TSynPerlSyn, TSynScriptLikeSyn)
SYN_DEFINE_CLASS(TSynUNIXShellScriptSyn, TSynScriptLikeSyn)

void TSynScriptLikeSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '#': ScanTable[ch] = MakeScanProc<&TSynScriptLikeSyn::ScanHash>(this); break;
        case '$': ScanTable[ch] = MakeScanProc<&TSynScriptLikeSyn::ScanVariable>(this); break;
        case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
        case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
        case '"': case '\'': case '`':
            ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this);
            break;
        default: TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

bool TSynScriptLikeSyn::ScanToken() {
    if (TSynCommonFoldHighlighter::ScanToken()) return true;
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

void TSynScriptLikeSyn::ScanVariable() {
    ++ScanPos;
    TokenKind = tkNonReservedFirst;
    const unsigned char c = CharAt(ScanPos);
    // The braces of "${name}" are consumed here and so never reach the brace routines, which would
    // fold them. Without a closing brace the token runs to the line end.
    if (c == '{') {
        while (ScanPos < LineLen && Line[ScanPos] != '}') ++ScanPos;
        if (ScanPos < LineLen) ++ScanPos;
    } else if (IdentTable[c]) {
        while (ScanPos < LineLen && IdentTable[(unsigned char)Line[ScanPos]]) ++ScanPos;
    } else if (c > ' ' && c < 127 && c != '(' && c != '"' && c != '\'') {
        ++ScanPos;  // $#, $?, $@, $$, $_ ...
    } else {
        TokenKind = tkSymbol;
    }
}

void TSynScriptLikeSyn::ScanHash() {
    // The start of the line counts as a blank. In "ls # all" the "#" follows a space and opens a
    // comment; in "a#b" it is a one-character symbol and "b" is scanned next.
    const unsigned char before = ScanPos > 0 ? (unsigned char)Line[ScanPos - 1] : ' ';
    if (before <= ' ' || before == ';' || before == '(' || before == '{' || before == '}' || before == '|' ||
        before == '&') {
        ScanLineComment();
        return;
    }
    ++ScanPos;
    TokenKind = tkSymbol;
}

TSynPerlSyn::TSynPerlSyn() { DefaultFilter = "Perl Files (*.pl;*.pm;*.cgi)|*.pl;*.pm;*.cgi"; }

void TSynPerlSyn::ScanChar(unsigned char ch) {
    // '@' and '%' sigils name arrays and hashes like '$' names scalars.
    if (ch == '@') ScanTable[ch] = MakeScanProc<&TSynScriptLikeSyn::ScanVariable>(this);
    else TSynScriptLikeSyn::ScanChar(ch);
}

void TSynPerlSyn::LoadKeywords(int) {
    AddKeywords(
        "if elsif else unless while until for foreach do last next redo return sub my our local use no "
        "require package BEGIN END and or not xor eq ne lt gt le ge cmp print printf die warn eval defined "
        "undef shift push pop keys values each exists delete open close chomp split join map grep sort "
        "wantarray bless ref qw",
        true, 6);
}

TSynUNIXShellScriptSyn::TSynUNIXShellScriptSyn() {
    DefaultFilter = "UNIX Shell Scripts (*.sh)|*.sh";
}

void TSynUNIXShellScriptSyn::LoadKeywords(int) {
    // Block words are listed like all the others, with kind 6; nothing here pairs "if" with "fi"
    // or "do" with "done".
    AddKeywords(
        "if then else elif fi case esac for while until do done in function select time return exit break "
        "continue local export readonly declare typeset unset shift source alias eval exec set trap wait "
        "echo printf read test cd pwd true false",
        true, 6);
}

}  // namespace orvik
