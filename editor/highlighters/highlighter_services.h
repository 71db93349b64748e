// Services around the highlighters: one shared instance per class, loading and saving every
// attribute of a highlighter, indentation of a line, and folding or unfolding every comment block
// of a range of lines.
#pragma once

#include <memory>
#include <string>

namespace orvik {

class IFPIniFileUTF8;
class ISynFoldView;
class TSynCustomHighlighter;
class TSynSettingsStore;
struct TSynHighlighterClass;

// The one shared instance of a class, created on first request and kept until the program ends.
// Main thread only (another thread gets an Exception). Index: the instance's position in the
// shared list.
TSynCustomHighlighter* SharedHighlighter(const TSynHighlighterClass& cls);
TSynCustomHighlighter* SharedHighlighter(const TSynHighlighterClass& cls, int& index);
template <class T>
T* SharedHighlighter() {
    return static_cast<T*>(SharedHighlighter(T::StaticClass()));
}
// Frees the shared instances (program end; tests).
void FreeSharedHighlighters();

// Every attribute in sections "<class name>_<caption>" with "Background", "Foreground", "Style"
// and "StyleMask". A multi highlighter treats its default and scheme highlighters instead.
void LoadHighlighterAttributes(TSynSettingsStore& settings, TSynCustomHighlighter& highlighter);
void SaveHighlighterAttributes(TSynSettingsStore& settings, TSynCustomHighlighter& highlighter);
void LoadHighlighterAttributes(IFPIniFileUTF8& settings, TSynCustomHighlighter& highlighter);
void SaveHighlighterAttributes(IFPIniFileUTF8& settings, TSynCustomHighlighter& highlighter);
// An ini file as a settings store.
std::unique_ptr<TSynSettingsStore> MakeIniSettingsStore(IFPIniFileUTF8& ini);

// Every character up to the end is a space or control character.
bool IsBlankText(const char* text);
bool IsBlankText(const std::string& text);
// Width of the leading characters 1..32 (a tab counts TabWidth); -1 when the text has no character
// above 32. FirstChar: the first character above 32, or 0.
int GetTextIndent(const char* text, int tabWidth, char& firstChar);
int TextIndent(const char* text, int tabWidth);
int TextIndentOrZero(const char* text, int tabWidth);

// Collapses (Mode 1: by folding, else by hiding) or expands every comment or string fold of the
// lines FromLine..ToLine. Nothing when the view's highlighter is not a common fold highlighter.
void FoldCommentBlocks(ISynFoldView& editor, int fromLine, int mode, int toLine);
void UnfoldCommentBlocks(ISynFoldView& editor, int fromLine, int toLine);

}  // namespace orvik
