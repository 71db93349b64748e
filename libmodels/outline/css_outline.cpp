// The CSS outline routine.
#include "libmodels/outline/css_outline.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/html_text_routines.h"

#include <string>

namespace orvik {

namespace {

// Splits style sheet text into rules in one forward pass and adds outline items for their
// selectors and for quoted "@import" names. Outside a block, CssOutlineFill gathers characters in
// the walk's Token, and Flush turns them into an item when a "{", a comment or the ";" of an
// import ends them. LastRule carries that item's index forward, so the closing "}" can be recorded
// in its Tag.
constexpr uint8_t ikClassSelector = 50, ikIdSelector = 51, ikOtherSelector = 52;

struct TCssOutlineWalk {
    TLangsFillFileItems* Filler;
    int32_t CategoryBase;
    std::string Token;
    size_t TokenStart = 0;
    size_t RuleEnd = 0;
    int32_t LastRule = -1;

    // Token is emptied before the early returns, so no text carries over into the next rule; blank
    // text adds no item.
    void Flush() {
        const std::string name = Trim(Token);
        Token.clear();
        if (name.empty()) return;
        const int kind = GetCssSelectorKind(name);
        ILangsFileItems* items = Filler->Items.get();
        TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(4);
        // With base 0, kind 1 gives category -2 and kind 3 gives -4.
        const int32_t parent = -(CategoryBase + kind - 1 + 2);
        int32_t index;
        if (kind == 1) {
            // Only a name in double quotes counts; without both quotes, or with nothing between
            // them, the import gets neither link nor item.
            const size_t q1 = name.find('"');
            const size_t q2 = q1 == std::string::npos ? q1 : name.find('"', q1 + 1);
            const std::string file = q2 == std::string::npos ? std::string() : name.substr(q1 + 1, q2 - q1 - 1);
            if (file.empty()) return;
            IPtr<ILangsFileItems> linked;
            Filler->LinkFile(file, false, linked, std::string());
            index = items->AddItem(file, parent, opts, ikLink, 0x14000000);
        } else {
            const uint8_t itemKind = kind == 2 ? ikClassSelector : kind == 3 ? ikIdSelector : ikOtherSelector;
            index = items->AddItem(name, parent, opts, itemKind);
        }
        if (TLangsVarInfRec* rec = items->GetItem(index)) {
            rec->LangKind = 4;
            rec->StartPos = int32_t(TokenStart);
            rec->EndPos = int32_t(RuleEnd);
            rec->Tag = -1;
        }
        LastRule = index;
    }
};

}  // namespace

void CssOutlineFill(TLangsFillFileItems* filler, int32_t start, int32_t end, int32_t categoryBase) {
    if (!filler || !filler->Items) return;
    const std::string& text = filler->Text;
    size_t from = start < 0 ? 0 : std::min(size_t(start), text.size());
    const size_t to = end < 0 ? text.size() : std::min(size_t(end), text.size());
    TCssOutlineWalk w{filler, categoryBase};
    w.TokenStart = from;
    bool inBlock = false, inComment = false;
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (inComment) {
            if (c == '*' && i + 1 < to && text[i + 1] == '/') {
                inComment = false;
                ++i;
                w.Token.clear();
                w.TokenStart = i + 1;
            }
            continue;
        }
        if (c == '/' && i + 1 < to && text[i + 1] == '*') {
            if (!inBlock) w.Flush();
            inComment = true;
            ++i;
            continue;
        }
        // A "\r" is dropped instead of becoming a space, so "\r\n" yields one space in a selector.
        if (static_cast<unsigned char>(c) <= ' ' && c != '\r') {
            if (inBlock) continue;
            if (w.Token.empty()) {
                w.TokenStart = i + 1;
            } else if (w.Token.compare(0, 4, "<!--") == 0) {
                // A "<!--" that opens a STYLE block is cut off, or it would become part of the
                // first selector.
                w.Token.erase(0, 4);
                w.TokenStart = i + 1;
                if (!w.Token.empty()) w.Token += ' ';
            } else {
                w.Token += ' ';
            }
            continue;
        }
        if (inBlock) {
            if (c == '}') {
                inBlock = false;
                w.Token.clear();
                w.TokenStart = i + 1;
                if (TLangsVarInfRec* rec = w.LastRule >= 0 ? filler->Items->GetItem(w.LastRule) : nullptr)
                    rec->Tag = int32_t(i);
            }
            continue;
        }
        if (c == ';') {
            if (LowerCase(Trim(w.Token)).compare(0, 7, "@import") == 0) {
                // The end lies after the ";". Other statements, such as "@charset", are dropped
                // without an item.
                w.RuleEnd = i + 1;
                w.Flush();
            }
            w.Token.clear();
            w.TokenStart = i + 1;
            continue;
        }
        if (c == '{') {
            // For " .a{c:d}" the item gets StartPos 1, EndPos 3 and, at the "}", Tag 7.
            w.RuleEnd = i;
            w.Flush();
            inBlock = true;
            continue;
        }
        if (c == '}') {
            w.Token.clear();
            w.TokenStart = i + 1;
            continue;
        }
        if (c == '\r') continue;
        if (w.Token.empty()) w.TokenStart = i;
        w.Token += c;
    }
}

bool CssOutlineFillProc(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler) {
    CssOutlineFill(filler, 0, -1, 0);
    return true;
}

}  // namespace orvik
