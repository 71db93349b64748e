// The lexer that lets one of the program's highlighters colour and fold a QScintilla editor. One
// adapter per editor over the highlighter's shared instance: the highlighter scans the editor's
// own lines, re-colouring starts at the first changed line and stops at the end of what Scintilla
// asked for once a line ends in its old range (the rest is coloured when shown or at idle). Each
// attribute gets one Scintilla style of this editor; a block that ends on a later line makes a
// fold header; the comment fold commands fold or hide through Scintilla.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvik {

class ISynFoldView;
class TScintillaLines;
class TSourceEditor;
class TSynCommonFoldHighlighter;
class TSynCustomHighlighter;
class TSynHighlighterAttributes;

class TSynLexerAdapter : public QsciLexerCustom {
    Q_OBJECT
public:
    TSynLexerAdapter(TSourceEditor& editor, TSynCustomHighlighter* highlighter);
    ~TSynLexerAdapter() override;

    // Adapters alive: the shared highlighters they subscribe to must outlive them.
    static int LiveCount();

    TSynCustomHighlighter* Highlighter() const { return FHighlighter; }
    TSourceEditor& Editor() const { return FEditor; }
    TScintillaLines& Lines() const { return *FLines; }

    // QsciLexer
    const char* language() const override { return FLanguage.c_str(); }
    QString description(int style) const override;
    QColor color(int style) const override;
    QColor paper(int style) const override;
    QFont font(int style) const override;
    void styleText(int start, int end) override;

    // Points the highlighter (and so the highlighters a multi highlighter holds) at this editor's
    // lines.
    void Bind();
    // Colours (and scans) the text up to the end of Line; -1: the whole text.
    void EnsureStyledTo(int line);
    // The style of an attribute in this editor (given one on first use); 0 for none.
    int StyleOf(TSynHighlighterAttributes* attribute);
    // The attribute of a style; null for the default style or a style not in use.
    TSynHighlighterAttributes* AttributeOfStyle(int style) const;
    // Applies the current values of every attribute in use to its style.
    void ApplyAllStyles();

    // The fold view of the comment fold commands: fold (Scintilla folds) or hide (hidden lines).
    std::unique_ptr<ISynFoldView> CreateFoldView();

    // Between these the whole text is being replaced (a document load): the lines hear of it once,
    // at the end, instead of at every piece.
    void BeginTextReplace() { ++FReplacing; }
    void EndTextReplace();

    // Lines coloured since the adapter was made (tests and benchmarks read it).
    long LinesStyled = 0;

private:
    friend class TAdapterFoldView;
    void OnModified(int position, int type, const char* text, int length, int linesAdded, int line, int, int,
                    int, int);
    void StyleLineTokens(int line);
    void FlushStyles();
    void UpdateFoldLevels(int from, int to);
    void ApplyStyle(int style);
    std::vector<TSynCustomHighlighter*> AllHighlighters() const;

    TSourceEditor& FEditor;
    TSynCustomHighlighter* FHighlighter;
    std::unique_ptr<TScintillaLines> FLines;
    std::string FLanguage;
    std::vector<TSynHighlighterAttributes*> FStyleAttrs;  // by style number
    std::unordered_map<const TSynHighlighterAttributes*, int> FStyleOf;
    struct TStyleCacheEntry {
        const TSynHighlighterAttributes* Attr = nullptr;
        int Style = 0;
    };
    std::array<TStyleCacheEntry, 64> FStyleCache{};  // answers of StyleOf by attribute address
    // Within one styleText: the line count, the line expected next and where it starts, and the
    // highlighter when its tokens can be read from its fields.
    int FLineCount = 0;
    int FNextLine = -1;
    long FNextLineStart = -1;
    TSynCommonFoldHighlighter* FPlainHighlighter = nullptr;
    std::vector<char> FLineStyles;  // styles of consecutive lines from FBatchStart, not yet sent
    long FBatchStart = -1;
    int FMinStyled = 0;
    int FMaxStyled = -1;
    bool FStyling = false;
    int FReplacing = 0;
    // Comment folds collapsed by the fold commands: (line, node index) -> (hidden, end line).
    std::map<std::pair<int, int>, std::pair<bool, int>> FCollapsed;
};

}  // namespace orvik
