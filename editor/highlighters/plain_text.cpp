/*
 * Scans plain text on top of an identifier highlighter, adding comment lines, links and e-mail
 * addresses. ScanChar fills the table that sends a character to its scan routine. ScanDefault lets
 * the base read a word, then decides from its kind and the character after it whether the token
 * grows into a link or an address. Both link attributes are renamed base attributes, which
 * IsLinkAttribute compares by pointer.
 */
#include "editor/highlighters/plain_text.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynTextSyn, TSynFoldIdentHighlighter)

TSynTextSyn::TSynTextSyn() {
    UrlAttri = KeyAttri;
    RenameAttribute(UrlAttri, "Url", "Url");
    EmailAttri = NonReservedKeyAttri;
    RenameAttribute(EmailAttri, "EMail", "EMail");
    for (auto* a : {UrlAttri, EmailAttri}) {
        a->SetForeground(clNavy);
        a->SetStyle(fsUnderline);
    }
}

std::string TSynTextSyn::GetSampleSource() const {
    return "Release notes\n"
           "    Download: https://example.org/files/latest.zip\n"
           "    Questions go to support@example.org\n"
           "\n"
           "# a comment line\n"
           "; another kind of comment line\n"
           "Mirrors\n"
           "    ftp://mirror.example.net/pub\n";
}

void TSynTextSyn::LoadKeywords(int arg) { AddKeywords({"http", "https", "ftp"}, true, tkLinkScheme); }

void TSynTextSyn::ScanChar(unsigned char ch) {
    if (ch == '#' || ch == ';') ScanTable[ch] = MakeScanProc<&TSynTextSyn::ScanCommentChar>(this);
    else if (ch == '\'') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOtherChars>(this);
    else TSynFoldIdentHighlighter::ScanChar(ch);
}

void TSynTextSyn::ScanCommentChar() {
    if (AtLineStart) ScanLineComment();
    else ScanSymbol();
}

void TSynTextSyn::ScanToLinkEnd() {
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        // Brackets stop a link as blanks do, so the closing bracket after a link in parentheses
        // stays outside it.
        if (c <= ' ' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') break;
        ++ScanPos;
    }
}

void TSynTextSyn::ScanDefault() {
    TSynFoldIdentHighlighter::ScanDefault();
    if (TokenKind == tkLinkScheme) {
        if (CharAt(ScanPos) == ':') {
            TokenKind = tkLink;
            ScanToLinkEnd();
        } else {
            // A scheme word without a colon, as in "the http server", is an ordinary word.
            TokenKind = tkIdentifier;
        }
    } else if (CharAt(ScanPos) == '@') {
        // For "name@host" the base has already read "name"; the token grows from the "@" on.
        TokenKind = tkEmail;
        ScanToLinkEnd();
    }
}

bool IsLinkAttribute(const TSynCustomHighlighter* highlighter, const TSynHighlighterAttributes* attribute) {
    auto* text = dynamic_cast<const TSynTextSyn*>(highlighter);
    return text && attribute && (attribute == text->UrlAttri || attribute == text->EmailAttri);
}

}  // namespace orvik
