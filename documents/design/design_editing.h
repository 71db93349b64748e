// The design-editing operations on a live page: document state, design mode, loading from text and
// reading back, the selection, the caret and element lookups, insertion of markup, commands by name
// and by number, undo units, block formats and the glyph table. Main thread only.
//
// "Guarded" operations never throw and return their default; the others pass EDesignError on.
#pragma once

#include "documents/design/design_browser.h"

#include <string>
#include <vector>

namespace orvik {

class TWideStringList;

// Computed once; true on this platform (the caret comes from the page's selection).
extern const bool CaretApiAvailable;

// Document access and state.
bool WBGetDocument(IDesignBrowser* browser);  // guarded
bool WBDocumentReady(IDesignBrowser* browser);  // guarded
void WBSetDesignMode(IDesignBrowser* browser, bool on);
bool WBIsDesignMode(IDesignBrowser* browser);
// Nothing when the address is empty after trimming blanks and control characters.
void WBNavigate(IDesignBrowser* browser, const std::u16string& url);
void WBNavigateBlank(IDesignBrowser* browser);

// Loading the page and reading it back.
bool WBLoadFromString(IDesignBrowser* browser, const std::u16string& html);
// The doctype and the document element's markup, every line ended by CR LF; empty without a
// document. An error beeps and leaves what was read.
void WBGetDocumentHtml(IDesignBrowser* browser, std::u16string& html);

// Selection, caret and elements.
IHTMLElementPtr WBGetSelectedElement(IDesignBrowser* browser);  // guarded
// -1 when there is none.
int WBGetSelectedSourceIndex(IDesignBrowser* browser);
void WBGetSelectedText(IDesignBrowser* browser, std::u16string& text);  // guarded
void WBGetCaretPos(IDesignBrowser* browser, int& x, int& y);  // guarded
void WBSelectElementText(IDesignBrowser* browser, const IHTMLElement* element);  // guarded
void WBSelectElement(IDesignBrowser* browser, IHTMLElement* element);
void WBGotoElement(IDesignBrowser* browser, IHTMLElement* element);
bool WBGetElementById(IDesignBrowser* browser, const std::u16string& id, IHTMLElementPtr& element);
bool WBFindElementByTag(IDesignBrowser* browser, const std::u16string& tagName, const IHTMLElement* parent,
                        IHTMLElementPtr& element);
bool WBFindElementByClass(IDesignBrowser* browser, const std::u16string& tagName, const std::u16string& className,
                          IHTMLElementPtr& element, const IHTMLElement* parent);
bool IsElementEditable(const IHTMLElement* element);
// The addresses of the style sheets the page links (as the page resolved them).
std::vector<std::string> WBGetStyleSheetUrls(IDesignBrowser* browser);
// Replaces the body's content and waits (as long as a load may take) until the page has laid it
// out; one undo step. Nothing without a body.
void WBSetBodyContent(IDesignBrowser* browser, const std::u16string& html);
// The page's body element; nil without one.
IHTMLElementPtr WBGetBody(IDesignBrowser* browser);
// The element at a source index (document order among all elements); nil when out of range.
IHTMLElementPtr WBGetElementAt(IDesignBrowser* browser, int sourceIndex);

// The selection object: "None", "Text" or "Control".
std::u16string WBSelectionType(IDesignBrowser* browser);
// The selection as a text range (a collapsed one for a caret); nil without a document.
IHTMLTxtRangePtr WBSelectionRange(IDesignBrowser* browser);
// Collapses the selection to its start: a caret stays.
void WBSelectionEmpty(IDesignBrowser* browser);
// Deletes the selection's content; table cells and rows stay.
void WBSelectionClear(IDesignBrowser* browser);

// Editing.
void WBInsertHtml(IDesignBrowser* browser, const std::u16string& before, const std::u16string& after, bool replace);
void WBInsertTag(IDesignBrowser* browser, const std::u16string& tag, const std::u16string& attributes,
                 bool hasClosingTag);
// 1 for a nil browser; else 0. Units nest; the outermost closes the step.
int WBBeginUndoUnit(IDesignBrowser* browser, const std::u16string& title);
int WBEndUndoUnit(IDesignBrowser* browser);

// Commands.
void WBExecCommandValue(IDesignBrowser* browser, const std::u16string& name, const TDesignVariant& value,
                        bool showUI);  // guarded
void WBExecCommand(IDesignBrowser* browser, const std::u16string& name);  // guarded
bool WBQueryCommandEnabled(IDesignBrowser* browser, const std::u16string& name);  // guarded
// Latched state of a command by name (bold text for "Bold"); False without a document.
bool WBQueryCommandState(IDesignBrowser* browser, const std::u16string& name);
// The latched states of several commands in one call to the page (all False without a document).
std::vector<bool> WBQueryCommandStates(IDesignBrowser* browser, const std::vector<std::u16string>& names);
void WBExecCmdId(IDesignBrowser* browser, int commandId, const TDesignVariant& in, TDesignVariant& out);
void WBExecCmdTarget(IDesignBrowser* browser, int commandId, TDesignVariant& out);
// Flags: 1 supported, 2 enabled, 4 latched; 0 without a document.
int WBQueryCmdStatus(IDesignBrowser* browser, int commandId);
void GetExecCommandName(int commandId, std::u16string& name);
void WBGetBlockFormats(IDesignBrowser* browser, TWideStringList& list);
void WBGetBlockFormat(IDesignBrowser* browser, std::u16string& name);
void WBAddToGlyphTable(IDesignBrowser* browser, const std::u16string& entry);
void WBEmptyGlyphTable(IDesignBrowser* browser);

// Undo history of the page (the design view's own): states and steps.
bool WBCanUndo(IDesignBrowser* browser);
bool WBCanRedo(IDesignBrowser* browser);
// The number of recorded steps done, undone or redone since the last load; 0 without a document.
int64_t WBChangeCount(IDesignBrowser* browser);

// Block formats of the design view: our names and the element each stands for.
// "Normal" P, "Formatted" PRE, "Address", "Heading 1".."Heading 6", "Definition Term" DT,
// "Definition" DD. Empty for other names or tags.
std::u16string BlockFormatTag(const std::u16string& name);
std::u16string BlockFormatName(const std::u16string& tag);

// Style rules for glyph-table entries ("%%tag^^%%address^^%%kind^^...**", one or more): the image
// before (kind 0) or after (kind 1) each element of the tag. An address "res://.../#2/NAME" becomes
// an image of our own for NAME, written as a data: URL.
std::string GlyphTableRules(const std::u16string& entries);

}  // namespace orvik
