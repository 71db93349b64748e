// The source editor: a QScintilla widget with the program's own layer on top. Text goes in and out
// as UTF-8 bytes through Scintilla messages; every text the program inserts takes the document's
// line breaks; keys run the program's editor commands through its own keystroke table; the gutter
// draws the program's line numbers (from 0, with leading zeros, only every n-th); the document
// settings of EditorConfig and the formatters live here.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/settings/editor_commands.h"
#include "platform/synedit/highlighter_attributes.h"
#include "platform/synedit/text_lines.h"

class QKeyEvent;
class QWheelEvent;

namespace orvik {

class TSynCustomHighlighter;
class ISynFoldView;

// Indicators of the markups (Scintilla indicator numbers).
inline constexpr int kIndicatorCaretWord = 8;
inline constexpr int kIndicatorSearchMatch = 9;
inline constexpr int kIndicatorHighlightAll = 10;
inline constexpr int kIndicatorEditCell = 11;
inline constexpr int kIndicatorMouseLink = 12;

// Margins of the gutter.
inline constexpr int kMarginLineNumbers = 0;
inline constexpr int kMarginMarks = 1;
inline constexpr int kMarginFold = 2;

struct TSynMarkupColors {
    TColor Background = clNone;
    TColor Foreground = clNone;
    TColor Frame = clNone;
};

class TSourceEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSourceEditor(QWidget* parent = nullptr);
    ~TSourceEditor() override;

    long Sci(unsigned int msg, unsigned long wParam = 0, long lParam = 0) const {
        return SendScintilla(msg, wParam, lParam);
    }

    // ---- Text (UTF-8 bytes; lines 0-based unless said otherwise) ----
    std::string GetText() const;
    // Replaces the text; no undo step, history cleared, unmodified. The breaks stay as they are.
    virtual void SetText(std::string_view text);
    // The bytes from Start to End (clamped to the text).
    std::string GetTextRange(int start, int end) const;
    int LineCount() const;
    std::string GetLineText(int line) const;  // without its line break
    int CaretPos() const;
    void SetCaretPos(int pos);
    int CaretLine() const;
    // Text with its line breaks turned into the document's.
    std::string ToDocumentBreaks(std::string_view text) const;
    // Inserts Text at Pos with the document's breaks (one undo step).
    void InsertTextAt(int pos, std::string_view text);

    // ---- Document settings ----
    TSynLineBreakStyle GetLineBreakStyle() const;
    // Converts the breaks and sets the style of new ones: without undo history as no undo step
    // (the modified state stays), with history as one undo step.
    void SetLineBreakStyle(TSynLineBreakStyle style);
    std::string LineBreak() const;
    bool GetUseTabs() const;
    void SetUseTabs(bool useTabs);
    int GetIndentSize() const;
    void SetIndentSize(int n);
    int MaxLineLength() const { return FMaxLineLength; }
    void SetMaxLineLength(int n) { FMaxLineLength = n < 0 ? 0 : n; }

    std::string Encoding;
    bool InsertFinalNewline = false;
    bool TrimTrailingWhitespace = false;

    // ---- Line operations (Index 1-based) ----
    int InsertLine(int index, std::string_view text);
    int AppendLine(std::string_view text);
    void ReplaceLine(std::string_view text, int index);

    // ---- Options ----
    TSynEditorOptions Options() const { return FOptions; }
    void SetOptions(TSynEditorOptions value);
    bool HasOption(TSynEditorOption o) const { return (FOptions & OptBit(o)) != 0; }
    void SetOption(TSynEditorOption o, bool on);
    TSynEditorOptions2 Options2() const { return FOptions2; }
    void SetOptions2(TSynEditorOptions2 value) { FOptions2 = value; }
    TSynEditorMouseOptions MouseOptions() const { return FMouseOptions; }
    void SetMouseOptions(TSynEditorMouseOptions value) { FMouseOptions = value; }
    // Shift with the wheel scrolls sideways.
    bool ShiftWheelScrollsHorizontally = false;

    // ---- Keystrokes and commands ----
    struct TKeyStroke {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        TSynEditorCommand Command;
    };
    // When set, keys reach the editor only through Keystrokes and typed characters; otherwise the
    // widget's default key map serves keys that are not in the table.
    bool UseOwnKeystrokes = false;
    std::vector<TKeyStroke> Keystrokes;
    TSynEditorCommand FindKeystroke(int key, Qt::KeyboardModifiers modifiers) const;

    // Called before a command runs; it may change the command, and turning it into ecNone
    // swallows it. One slot: the document frame sets it, and a service may swap it for a while.
    using TBeforeCommandEvent = std::function<void(TSourceEditor&, TSynEditorCommand& command, std::string& ch)>;
    TBeforeCommandEvent OnBeforeCommand;

    // Runs a command (after OnBeforeCommand), then every registered handler. Ch: the typed
    // character of ecChar (UTF-8).
    virtual void CommandProcessor(TSynEditorCommand command, const std::string& ch = std::string());
    virtual void ExecuteCommand(TSynEditorCommand command, const std::string& ch);
    using TCommandHandler = std::function<void(TSourceEditor&, TSynEditorCommand, const std::string&)>;
    int RegisterCommandHandler(TCommandHandler handler);
    // Tells the registered handlers of a command as if it had run (a typing aid that did the
    // typing itself).
    void NotifyCommandHandlers(TSynEditorCommand command, const std::string& ch);
    void UnregisterCommandHandler(int id);

    // A key before the editor handles it; true: taken.
    std::function<bool(TSourceEditor&, QKeyEvent* e)> OnKeyDown;
    // A paste before the editor pastes; true: taken (the editor does not paste).
    std::function<bool(TSourceEditor&)> OnPaste;
    // Links under the mouse (with eoShowCtrlMouseLinks and Ctrl held): the query answers whether
    // (X, Y) (1-based column in bytes and line) is a link and its span (byte offsets, end
    // exclusive); a Ctrl+click on a link runs the click event.
    std::function<bool(TSourceEditor&, int x, int y, int& start, int& end)> OnIsLink;
    std::function<void(TSourceEditor&, int x, int y)> OnClickLink;
    // The span shown as a link now; -1 when none.
    int LinkStart() const { return FLinkStart; }
    int LinkEnd() const { return FLinkEnd; }
    // Asks the link query for the text position under the widget point P and shows the span.
    void UpdateMouseLink(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void ClearMouseLink();

    // Pastes through the command processor (so the paste event sees it).
    void paste() override;

    // Asked before a search replaces a match: (search text, replace text, line, column; both from
    // 1, the column in bytes) -> 0 cancel, 1 skip, 2 replace, 3 replace all. Unset: replace.
    using TReplaceTextEvent = std::function<int(const std::string& search, const std::string& replace, int line,
                                                int column)>;
    TReplaceTextEvent OnReplaceText;

    // ---- Gutter, margin, font, undo ----
    bool GutterVisible() const { return FGutterVisible; }
    void SetGutterVisible(bool value);
    bool LineNumbersVisible() const { return FLineNumbers; }
    void SetLineNumbersVisible(bool value);
    bool ZeroStart() const { return FZeroStart; }
    void SetZeroStart(bool value);
    bool LeadingZeros() const { return FLeadingZeros; }
    void SetLeadingZeros(bool value);
    int OnlyLineNumber() const { return FOnlyLineNumber; }
    void SetOnlyLineNumber(int value);
    TColor GutterColor() const { return FGutterColor; }
    void SetGutterColor(TColor value);
    int RightEdge() const { return FRightEdge; }
    void SetRightEdge(int value);
    // Kept and written back: the widget's undo has no depth.
    int MaxUndo() const { return FMaxUndo; }
    void SetMaxUndo(int value) { FMaxUndo = value; }
    QFont EditorFont() const { return FFont; }
    void SetEditorFont(const QFont& font);
    // The gutter text of a line (0-based), as the number part draws it.
    std::string LineNumberText(int line) const;
    // Sets the number texts of the visible lines.
    void UpdateLineNumbers();

    // ---- Highlighter and colours ----
    TSynCustomHighlighter* Highlighter() const { return FHighlighter; }
    // Also sets the characters that make words for word moves and double clicks.
    void SetHighlighter(TSynCustomHighlighter* value);
    // Set by the highlighter's lexer adapter: the view the comment fold commands act on.
    std::function<std::unique_ptr<ISynFoldView>()> FoldViewFactory;
    std::string WordDelimiters() const;
    TColor CurrentLineBackground() const { return FCurrentLineBg; }
    void SetCurrentLineBackground(TColor value);
    TFontStyles MouseLinkStyle = 0;
    int CaretWordDelayMs = 1500;
    TSynMarkupColors CaretWordColors, SearchMatchColors, HighlightAllColors;
    // Applies the markup colours to their indicators.
    void ApplyMarkupColors();
    // Marks every whole occurrence of the word at the caret (what the caret-word timer runs).
    void MarkCaretWord();

    // ---- Fold state and numbered bookmarks ----
    // The 1-based lines of the collapsed fold headers, in order.
    std::vector<int> GetFoldState() const;
    // Collapses the fold headers among Lines (1-based); lines that head no fold or lie past the
    // end are ignored.
    void SetFoldState(const std::vector<int>& lines);
    // Bookmarks 0 to 9, one marker each (drawn with its digit); Line 0-based, X 1-based (bytes).
    static constexpr int BookmarkCount = 10;
    void SetBookmark(int slot, int line, int x);
    void ClearBookmark(int slot);
    // False when the slot is not set.
    bool GetBookmark(int slot, int& line, int& x) const;

    // ---- Trailing spaces of lines the carets leave ----
    // Trims the touched lines no caret stands on (with eoTrimTrailingSpaces).
    void TrimLeftLines();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Inserts a typed character at every caret.
    void TypeText(const std::string& text);
    // Moves the caret to Pos, selecting from the anchor (Select) or as a column block (Column).
    void MoveCaretTo(int pos, bool select, bool column);

private:
    void OnModified(int pos, int type, const char* text, int length, int linesAdded, int line, int, int, int, int);
    void OnUpdateUI(int updated);
    void UpdateGutter();
    int NumberDigits() const;
    void ApplyWordChars();
    void ApplyOptions();
    int PageTopLine() const;
    int PageBottomLine() const;

    TSynEditorOptions FOptions = 0;
    TSynEditorOptions2 FOptions2 = 0;
    TSynEditorMouseOptions FMouseOptions = 0;
    int FMaxLineLength = 0;
    bool FGutterVisible = true;
    bool FLineNumbers = true;
    bool FZeroStart = false;
    bool FLeadingZeros = false;
    int FOnlyLineNumber = 1;
    TColor FGutterColor;
    int FRightEdge = 80;
    int FMaxUndo = 1024;
    QFont FFont;
    TSynCustomHighlighter* FHighlighter = nullptr;
    TColor FCurrentLineBg = clNone;
    std::vector<std::pair<int, TCommandHandler>> FHandlers;
    int FNextHandlerId = 1;
    std::set<int> FTouchedLines;
    bool FTrimming = false;
    class QTimer* FCaretWordTimer = nullptr;
    int FNumberDigits = 0;
    // Set while a command that already went through OnBeforeCommand runs on.
    bool FBeforeCommandDone = false;
    int FLinkStart = -1, FLinkEnd = -1;
    friend class TqxSynEdit;
    int FBookmarkX[BookmarkCount] = {};
    bool FBookmarksDefined = false;
};

// The widget colour of a colour value: 0x00BBGGRR; top bit set: a system colour by index, from
// the application palette; clNone (and an unknown system index): an invalid colour.
QColor ColorToQColor(TColor color);

}  // namespace orvik
