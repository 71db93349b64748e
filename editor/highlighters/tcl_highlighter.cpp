/*
 * Highlights Tcl/Tk source. LoadKeywords gives four word lists a token kind each, ScanChar maps
 * characters to scan routines, and ScanToken runs the routine for the current character directly.
 * A routine sets TokenKind and moves ScanPos past its token, and GetTokenAttribute then turns the
 * kind into an attribute. No string or comment state passes from one line to the next; braces use
 * the base routines, which keep the folds.
 */
#include "editor/highlighters/tcl_highlighter.h"

namespace orvik {

namespace {

// Shared by the constructor and IsFilterStored, so that the comparison there holds for an
// unchanged filter.
const char* const kDefaultFilter = "Tcl/Tk Files (*.tcl)|*.tcl";

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The characters that end an option word.
bool IsWordEnd(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

SYN_DEFINE_CLASS(TSynTclTkSyn, TSynCommonFoldHighlighter)

TSynTclTkSyn::TSynTclTkSyn() {
    DefaultFilter = kDefaultFilter;
    CommentAttri->SetForeground(clGreen);
    CommentAttri->SetStyle(fsItalic);
    RenameAttribute(NonReservedKeyAttri, "Second reserved word", "Second reserved word");
    // The same object as the base attribute, not a copy: the colour and style set below also apply
    // wherever the base uses it.
    SecondKeyAttri = NonReservedKeyAttri;
    SecondKeyAttri->SetForeground(clNavy);
    SecondKeyAttri->SetStyle(fsBold);
    TixKeyAttri = AddAttribute("Tix-Keywords");
    TixKeyAttri->SetForeground(clNavy);
    TixKeyAttri->SetStyle(fsBold | fsItalic);
    WidgetKeyAttri = AddAttribute("Widget-Keywords");
    WidgetKeyAttri->SetForeground(clNavy);
    WidgetKeyAttri->SetStyle(fsBold | fsItalic);
    // Options, variables and path names get no colours here, unlike the keyword attributes above.
    OptionsAttri = AddAttribute("Options");
    VariableAttri = AddAttribute("Variable");
    PathAttri = AddAttribute("PathName");
    SetSampleSource(
        "#!/usr/bin/env tclsh\n"
        "# Counts the lines of the files it is given\n"
        "if {$argc < 1} {\n"
        "    puts stderr \"usage: lines.tcl file ...\"\n"
        "    exit 1\n"
        "}\n");
}

// True once the filter differs from the default text, so an untouched filter does not count as one
// to store.
bool TSynTclTkSyn::IsFilterStored() const { return DefaultFilter != kDefaultFilter; }

void TSynTclTkSyn::LoadKeywords(int) {
    // The kind given to a list is what GetTokenAttribute later selects the attribute by, so a new
    // list needs a case there too.
    AddKeywords({
                "after", "append", "array", "auto_execok", "auto_import", "auto_load", "auto_mkindex",
                "auto_mkindex_old", "auto_qualify", "auto_reset", "base", "bgerror", "binary", "body", "break",
                "catch", "cd", "class", "clock", "close", "code", "concat", "configbody", "constructor",
                "continue", "dde", "delete", "destructor", "else", "elseif", "encoding", "ensemble", "eof",
                "error", "eval", "exec", "exit", "expr", "fblocked", "fconfigure", "fcopy", "file", "fileevent",
                "filename", "find", "flush", "for", "foreach", "format", "gets", "glob", "global", "history",
                "http", "if", "incr", "info", "inherit", "interp", "is", "join", "lappend", "lindex", "linsert",
                "list", "llength", "load", "local", "lrange", "lreplace", "lsearch", "lset", "lsort", "memory",
                "method", "msgcat", "namespace", "open", "package", "parray", "pid", "pkg_mkindex", "private",
                "proc", "protected", "public", "puts", "pwd", "re_syntax", "read", "regexp", "registry",
                "regsub", "rename", "resource", "return", "safe", "safebase", "scan", "scope", "seek", "set",
                "socket", "source", "split", "string", "subst", "switch", "tcl", "tcl_endofword",
                "tcl_findlibrary", "tcl_startofnextword", "tcl_startofpreviousword", "tcl_wordbreakafter",
                "tcl_wordbreakbefore", "tcltest", "tclvars", "tell", "then", "time", "trace", "unknown",
                "unset", "update", "uplevel", "upvar", "variable", "vwait", "while"},
                true, tkTclCommand);
    AddKeywords({
                "bell", "bind", "bindidproc", "bindproc", "bindtags", "bitmap", "button", "canvas",
                "checkbutton", "clipboard", "colors", "combobox", "console", "cursors", "debug", "destroy",
                "entry", "event", "exp_after", "exp_before", "exp_continue", "exp_internal", "exp_send",
                "expect", "focus", "font", "frame", "grab", "grid", "image", "interact", "interpreter",
                "keysyms", "label", "labelframe", "listbox", "loadtk", "log_file", "log_user", "lower", "menu",
                "menubutton", "message", "namespupd", "option", "options", "pack", "panedwindow", "photo",
                "place", "radiobutton", "raise", "rgb", "scale", "scrollbar", "selection", "send", "send_error",
                "send_log", "send_tty", "send_user", "sendout", "sleep", "spawn", "spinbox", "stty", "text",
                "tk", "tk_bisque", "tk_choosecolor", "tk_choosedirectory", "tk_dialog", "tk_focusfollowsmouse",
                "tk_focusnext", "tk_focusprev", "tk_getopenfile", "tk_getsavefile", "tk_menusetfocus",
                "tk_messagebox", "tk_optionmenu", "tk_popup", "tk_setpalette", "tk_textcopy", "tk_textcut",
                "tk_textpaste", "tkerror", "tkvars", "tkwait", "toplevel", "wait", "winfo", "wm"},
                false, tkTkCommand);
    AddKeywords({
                "compound", "pixmap", "tix", "tixballoon", "tixbuttonbox", "tixchecklist", "tixcombobox",
                "tixcontrol", "tixdestroy", "tixdirlist", "tixdirselectdialog", "tixdirtree", "tixdisplaystyle",
                "tixexfileselectbox", "tixexfileselectdialog", "tixfileentry", "tixfileselectbox",
                "tixfileselectdialog", "tixform", "tixgetboolean", "tixgetint", "tixgrid", "tixhlist",
                "tixinputonly", "tixlabelentry", "tixlabelframe", "tixlistnotebook", "tixmeter", "tixmwm",
                "tixnbframe", "tixnotebook", "tixoptionmenu", "tixpanedwindow", "tixpopupmenu",
                "tixscrolledhlist", "tixscrolledlistbox", "tixscrolledtext", "tixscrolledwindow", "tixselect",
                "tixstdbuttonbox", "tixtlist", "tixtree", "tixutils", "tixwish"},
                false, tkTixCommand);
    // Some of these differ from Tk commands just by case: "button" is a Tk command and "Button" a
    // widget class. The two kinds stay apart only as long as the lookup heeds case.
    AddKeywords({
                "ArrowButton", "Button", "ButtonBox", "BWidget", "ComboBox", "Dialog", "DragSite", "DropSite",
                "DynamicHelp", "Entry", "Label", "LabelEntry", "LabelFrame", "ListBox", "MainFrame",
                "MessageDlg", "NoteBook", "PagesManager", "PanedWindow", "PasswdDlg", "ProgressBar",
                "ProgressDlg", "ScrollableFrame", "ScrollableWindow", "ScrolledWindow", "ScrollView",
                "SelectColor", "SelectFont", "Separator", "SpinBox", "TitleFrame", "Tree", "Widget"},
                false, tkWidgetClass);
}

void TSynTclTkSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '"': ScanTable[ch] = MakeScanProc<&TSynTclTkSyn::ScanString>(this); break;
        case '#':
        case '/': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this); break;
        case '$': ScanTable[ch] = MakeScanProc<&TSynTclTkSyn::ScanVariable>(this); break;
        case '-': ScanTable[ch] = MakeScanProc<&TSynTclTkSyn::ScanDash>(this); break;
        case '.': ScanTable[ch] = MakeScanProc<&TSynTclTkSyn::ScanPoint>(this); break;
        case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
        case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
        default:
            // Digits are replaced here; the remaining characters, letters among them, keep the
            // routines of the base.
            if (IsDigit(ch)) ScanTable[ch] = MakeScanProc<&TSynTclTkSyn::ScanTclNumber>(this);
            else TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

bool TSynTclTkSyn::ScanToken() {
    // No ranges: every line starts afresh apart from the fold stack.
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

void TSynTclTkSyn::ScanString() {
    TokenKind = tkString;
    // Three quotes in a row are passed together as the opening. For an empty string the third
    // character is no quote, so one quote is passed here and the loop ends the token at the
    // second.
    if (CharAt(ScanPos + 1) == '"' && CharAt(ScanPos + 2) == '"') ScanPos += 2;
    ++ScanPos;
    // A string without a closing quote ends with the line, and the next line starts outside it.
    while (ScanPos < LineLen && !IsLineEndAt(ScanPos)) {
        // A quote after a backslash does not end the string: "a\"b" is one token. Looking one
        // character back is within the line, since the opening quote has been passed.
        if (Line[ScanPos] == '"' && Line[ScanPos - 1] != '\\') {
            ++ScanPos;
            return;
        }
        ++ScanPos;
    }
}

void TSynTclTkSyn::ScanVariable() {
    TokenKind = tkVariable;
    // The "$" is taken before the name is looked at, so the token is at least one character long.
    // In "${name}" it is the "$" alone, and the brace after it becomes a token that folds.
    ++ScanPos;
    while (ScanPos < LineLen && (IsLetter((unsigned char)Line[ScanPos]) || IsDigit((unsigned char)Line[ScanPos]) ||
                                 Line[ScanPos] == '_'))
        ++ScanPos;
}

void TSynTclTkSyn::ScanDash() {
    ++ScanPos;
    const unsigned char c = CharAt(ScanPos);
    if (IsDigit(c)) {
        // The digits are left for ScanTclNumber, so "-5" gives a symbol and a number.
        TokenKind = tkSymbol;  // a minus sign; the number follows
    } else if (c == '-' && IsWordEnd(CharAt(ScanPos + 1))) {
        // This needs a blank or the line end after the second dash. "--x" goes to the last branch
        // and becomes one token of kind tkOther.
        ++ScanPos;
        TokenKind = tkOption;  // "--", the end of the options
    } else if (IsLetter(c)) {
        while (IsLetter(CharAt(ScanPos))) ++ScanPos;
        // Just letters up to a blank or the line end make an option. "-text" is one, but in
        // "-text2" the token ends before the 2 with kind tkOther, and the digit is scanned as a
        // number.
        TokenKind = IsWordEnd(CharAt(ScanPos)) ? int(tkOption) : int(tkOther);
    } else {
        // Braces stay tokens of their own, so that a brace pair still folds ("-$x}").
        while (!IsWordEnd(CharAt(ScanPos)) && CharAt(ScanPos) != '{' && CharAt(ScanPos) != '}') ++ScanPos;
        // For a dash before a blank the loop stops at once and the token is the dash alone. The
        // step over the dash at the top is what guarantees progress here.
        TokenKind = tkOther;
    }
}

void TSynTclTkSyn::ScanPoint() {
    ++ScanPos;
    // A point without a letter after it stands alone, so ".5" is a symbol and then a number.
    if (!IsLetter(CharAt(ScanPos))) {
        TokenKind = tkSymbol;
        return;
    }
    // The name stops at the next point, so ".top.ok" is scanned as two path tokens, ".top" and
    // ".ok".
    TokenKind = tkPathName;
    while (IsLetter(CharAt(ScanPos)) || IsDigit(CharAt(ScanPos))) ++ScanPos;
}

void TSynTclTkSyn::ScanTclNumber() {
    TokenKind = tkNumberFirst;
    ++ScanPos;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        // A sign is not part of the number: "1e-5" gives "1e", the symbol "-" and the number "5".
        if (!(IsDigit(c) || c == '.' || c == 'E' || c == 'e')) break;
        // Two points in a row end the number before the first of them, so "1..5" keeps "1" as a
        // number, and both points become symbols.
        if (c == '.' && CharAt(ScanPos + 1) == '.') break;
        ++ScanPos;
    }
}

TSynHighlighterAttributes* TSynTclTkSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        case tkTclCommand: return KeyAttri;
        case tkTkCommand: return SecondKeyAttri;
        case tkTixCommand: return TixKeyAttri;
        case tkWidgetClass: return WidgetKeyAttri;
        // ScanDash gives this kind to dash words that are no options; here they look like symbols.
        case tkOther: return SymbolAttri;
        case tkOption: return OptionsAttri;
        case tkVariable: return VariableAttri;
        case tkPathName: return PathAttri;
        // Strings, comments, numbers, symbols and plain words keep the attributes the base assigns
        // to them.
        default: return TSynCommonFoldHighlighter::GetTokenAttribute();
    }
}

void RegisterTclTkHighlighters() { RegisterPlaceableHighlighter(TSynTclTkSyn::StaticClass()); }

}  // namespace orvik
