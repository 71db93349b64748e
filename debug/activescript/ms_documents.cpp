// Debug documents and breakpoints of the Active Scripting back-end: the engines keep breakpoints
// per debug document; the editor keeps them per file and line. A ".wsf" file has one document per
// script block (lines counted from the block's start), a plain script one per file (matched by
// name), a page one per page or external script (named by URL, lines are file lines).
#include "debug/activescript/ms_debugger.h"

#include <cstdlib>
#include <functional>

#include "debug/activescript/ms_script_utils.h"
#include "debug/files/debug_files.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Both names go through UTF-8 because IsSameFileName decides what counts as the same file;
// comparing the wide strings directly could give a different answer from the rest of the file
// handling.
bool SameFile(const std::u16string& a, const std::u16string& b) {
    return IsSameFileName(WideToUTF8(a), WideToUTF8(b));
}

std::u16string NameOnly(const std::u16string& path) { return UTF8ToWide(GetFileName(WideToUTF8(path))); }

// A block and a document belong together only when length and text both agree, with the cheap
// length test first. A document reporting no characters matches nothing, so an empty block can
// never claim it.
bool TextMatches(const TScriptletInfoRecW& block, const TDebugDocumentInfoRec& info) {
    return info.CharCount != 0 && static_cast<std::int64_t>(info.CharCount) == block.TextLength && info.Text == block.Text;
}

// Depth first, a child's own subtree before the child itself.
bool SearchNodes(const std::shared_ptr<IDebugApplicationNode>& parent,
                 const std::function<bool(const std::shared_ptr<IDebugDocument>&)>& matches,
                 std::shared_ptr<IDebugDocument>& found) {
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    if (parent->EnumChildren(children) != S_OK || !children) return false;
    children->Reset();
    std::shared_ptr<IDebugApplicationNode> child;
    while (children->Next(child) == S_OK) {
        if (!child) continue;
        if (SearchNodes(child, matches, found)) return true;
        std::shared_ptr<IDebugDocument> document;
        if (child->GetDocument(document) == S_OK && document && matches(document)) {
            found = document;
            return true;
        }
        child.reset();
    }
    return false;
}

// Visits each node before its descendants, the opposite order to SearchNodes. The parent passed in
// is not visited itself, and a node whose children cannot be enumerated counts as having none.
void WalkNodes(const std::shared_ptr<IDebugApplicationNode>& parent,
               const std::function<void(const std::shared_ptr<IDebugApplicationNode>&)>& visit) {
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    if (parent->EnumChildren(children) != S_OK || !children) return;
    children->Reset();
    std::shared_ptr<IDebugApplicationNode> child;
    while (children->Next(child) == S_OK) {
        if (child) {
            visit(child);
            WalkNodes(child, visit);
        }
        // Emptied before the next call, so a child the enumerator leaves unset is seen as null and
        // not as the previous one again.
        child.reset();
    }
}

}  // namespace

int TMSDebugger::FindBlockForLine(const std::u16string& fileName, int line) {
    if (!BreakState().BlockMode) return 0;
    const bool mainFile = SameFile(fileName, MainFileW);
    for (size_t i = 0; i < ScriptBlocks.size(); ++i) {
        const TScriptletInfoRecW& b = ScriptBlocks[i];
        if (mainFile) {
            if (b.SourceFile.empty() && b.FirstLine <= line && line <= b.EndLine) return static_cast<int>(i);
        } else if (!b.SourceFile.empty() && SameFile(b.SourceFile, fileName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TMSDebugger::FindDocument(const std::u16string& fileName, int blockIndex,
                               std::shared_ptr<IDebugDocument>& document) {
    document.reset();
    if (!Application) return false;
    std::shared_ptr<IDebugApplicationNode> root;
    if (Application->GetRootNode(root) != S_OK || !root) return false;
    const TBreakState& s = BreakState();
    // In script file mode both sides are cut down to the bare file name, here and in the
    // comparison below, so a difference in folder does not prevent a match.
    const std::u16string name = s.ScriptFileMode ? NameOnly(fileName) : fileName;
    const TScriptletInfoRecW* block = nullptr;
    if (s.BlockMode) {
        if (blockIndex < 0 || blockIndex >= static_cast<int>(ScriptBlocks.size())) return false;
        block = &ScriptBlocks[blockIndex];
        // The block has to belong to the file asked for: the main file accepts only inline blocks,
        // another file only the block loaded from it. PlantFileBreakpoints depends on this
        // refusal, since it tries every block index for a single file.
        if (SameFile(fileName, MainFileW) ? !block->SourceFile.empty() : !SameFile(block->SourceFile, fileName))
            return false;
    }
    // Block mode compares by text, the other modes by name; a document without a name is never
    // matched by name.
    auto matches = [&](const std::shared_ptr<IDebugDocument>& candidate) {
        TDebugDocumentInfoRec info;
        FillDocumentInfo(candidate, nullptr, info);
        if (block) return TextMatches(*block, info);
        const std::u16string candidateName = s.ScriptFileMode ? NameOnly(info.FileName) : info.FileName;
        return !candidateName.empty() && SameFile(candidateName, name);
    };
    return SearchNodes(root, matches, document);
}

// The way back from FindDocument: from a document to its file and block. Info.Line is shifted in
// place from the block's count to the file's, so a record must be resolved only once; a second
// call would add the offset again.
bool TMSDebugger::ResolveDocumentFile(TDebugDocumentInfoRec& info, std::u16string& fileName, int& blockIndex) {
    fileName.clear();
    blockIndex = -1;
    const TBreakState& s = BreakState();
    // A document without a name can be recognised only through the blocks, even when the session
    // is not in block mode. In block mode the name chosen here is provisional and is replaced once
    // the block is known.
    bool useBlocks = s.BlockMode;
    if (s.ScriptFileMode) fileName = MainFileW;
    else if (!info.FileName.empty()) fileName = info.FileName;
    else useBlocks = true;
    if (!useBlocks) return true;
    // With a character count the text decides and a document that equals no block stays
    // unresolved. Without one, the block closest in size is taken.
    if (info.CharCount != 0) {
        for (size_t i = 0; i < ScriptBlocks.size(); ++i)
            if (TextMatches(ScriptBlocks[i], info)) {
                blockIndex = static_cast<int>(i);
                break;
            }
    } else {
        // Every block is looked at; the earlier one wins a tie.
        std::int64_t best = -1;
        for (size_t i = 0; i < ScriptBlocks.size(); ++i) {
            const std::int64_t diff =
                std::llabs(static_cast<std::int64_t>(ScriptBlocks[i].SizeInFile) - std::int64_t(info.DocumentSize));
            // For blocks of 100, 250 and 260 and a document of 255 the differences are 155, 5 and
            // 5; the third is not smaller than the second, so index 1 stays.
            if (best < 0 || diff < best) {
                best = diff;
                blockIndex = static_cast<int>(i);
            }
        }
    }
    if (blockIndex < 0) return false;
    const TScriptletInfoRecW& block = ScriptBlocks[blockIndex];
    info.Line += block.FirstLineOffset;
    fileName = block.IsExternal ? block.SourceFile : MainFileW;
    return true;
}

// Mode 1 sets the file's active breakpoints in the document; mode 2 deletes those of all its
// entries, inactive ones included. Any other mode leaves the document alone.
void TMSDebugger::PlantDocumentBreakpoints(const std::shared_ptr<IDebugDocument>& document, int mode) {
    if (!document) return;
    TDebugDocumentInfoRec info;
    FillDocumentInfo(document, nullptr, info);
    std::u16string fileName;
    int blockIndex = -1;
    if (!ResolveDocumentFile(info, fileName, blockIndex)) return;
    TDebugDocLineInfoRecArray entries;
    {
        TDebugFileLock rec = DebugFiles->FindOrAdd(WideToUTF8(fileName), true, -1);
        if (!rec) return;
        // The entries are copied so that the file record is released at the end of this scope,
        // before the calls into the engine below.
        entries = rec->Lines;
    }
    const TScriptletInfoRecW* block = nullptr;
    // Only an inline block needs its lines shifted and filtered; an external script's document
    // counts the lines of its own file.
    if (BreakState().BlockMode && blockIndex >= 0 && ScriptBlocks[blockIndex].SourceFile.empty())
        block = &ScriptBlocks[blockIndex];
    const auto doc = std::static_pointer_cast<IComObject>(document);
    for (const TDebugDocLineInfoRec& e : entries) {
        int docLine = e.Line - 1;
        if (block) {
            // The file line against the block's lines, both counted from 1.
            if (e.Line < block->FirstLine || e.Line > block->EndLine) continue;
            docLine -= block->FirstLineOffset;
        }
        if (mode == 1 && e.Active) SetBreakPointAtLine(doc, docLine, e.Column, BREAKPOINT_ENABLED);
        else if (mode == 2) SetBreakPointAtLine(doc, docLine, e.Column, BREAKPOINT_DELETED);
    }
}

void TMSDebugger::PlantNodeBreakpoints(const std::shared_ptr<IDebugApplicationNode>& node, int mode) {
    if (!node) return;
    std::shared_ptr<IDebugDocument> document;
    if (node->GetDocument(document) == S_OK && document) PlantDocumentBreakpoints(document, mode);
}

// One file can hold several blocks, each with its own document, so every index is tried and
// FindDocument refuses those of other files. Outside block mode a single pass is enough.
void TMSDebugger::PlantFileBreakpoints(const std::u16string& fileName, int mode) {
    const int count = BreakState().BlockMode ? static_cast<int>(ScriptBlocks.size()) : 1;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<IDebugDocument> document;
        if (FindDocument(fileName, i, document)) PlantDocumentBreakpoints(document, mode);
    }
}

void TMSDebugger::PlantAllBreakpoints() {
    if (!Application) return;
    std::shared_ptr<IDebugApplicationNode> root;
    if (Application->GetRootNode(root) != S_OK || !root) return;
    // Covers the nodes that exist at this moment; a node added later needs its own
    // PlantNodeBreakpoints call.
    WalkNodes(root, [this](const std::shared_ptr<IDebugApplicationNode>& node) { PlantNodeBreakpoints(node, 1); });
}

void TMSDebugger::ResolveStopLocation(bool& changed, bool& inMainCode, bool& noFile) {
    LocationFile.clear();
    // This also turns the line in the break state's location into a file line, so it has to run
    // once per stop and before that line is used.
    if (ResolveDocumentFile(BreakState().BreakLocation, LocationFile, CurrentBlock)) {
        noFile = false;
        CurrentFileIndex = GetDebugFileIndex(WideToUTF8(LocationFile), true);
        if (BreakState().BlockMode) {
            inMainCode = CurrentBlock >= 0 && CurrentBlock < static_cast<int>(ScriptBlocks.size()) &&
                         ScriptBlocks[CurrentBlock].SourceFile.empty();
            // Several blocks share the main file, so in block mode the block index tells whether
            // the place changed; moving between two blocks of one file counts as a change.
            changed = CurrentBlock != PreviousBlock;
            PreviousBlock = CurrentBlock;
        } else {
            changed = LocationFile != PreviousLocationFile;
            inMainCode = SameFile(LocationFile, MainFileW);
            PreviousLocationFile = LocationFile;
        }
        return;
    }
    // The previous block and file are left as they were, so the next stop with a source is
    // compared with the last one that had one.
    noFile = true;
    inMainCode = false;
    changed = false;
}

// A page with script blocks is ready once its main document is found and has code at the first
// line of the last block, which stands for the whole page. Without blocks or without breakpoints
// there is nothing to wait for. FirstLine counts from 1 and the engine from 0, so a block starting
// at 40 is asked for at 39.
bool TMSDebugger::CheckReadyToPlant() {
    bool ready = true;
    if (PageHasScriptBlocks && !ScriptBlocks.empty() && !NoBreakpoints) {
        std::shared_ptr<IDebugDocument> document;
        ready = FindDocument(MainFileW, 0, document) &&
                IsCodeAtLine(std::static_pointer_cast<IComObject>(document), ScriptBlocks.back().FirstLine - 1);
    }
    if (ready) BreakpointsArmed = true;
    return ready;
}

void TMSDebugger::LoadFileBreakpoints(int fileIndex) {
    THtmlDebugger::LoadFileBreakpoints(fileIndex);
    if (fileIndex != 0) return;
    TDebugFileLock rec = DebugFiles->FindByIndex(0);
    // Read after the base class has done its loading. A missing record counts as no breakpoints,
    // which lets CheckReadyToPlant skip its look at the page.
    NoBreakpoints = !rec || rec->Lines.empty();
}

// The result is the base class's alone: a line outside every block, or a document that is not
// there yet, ends the engine's part early without turning the call into a failure.
bool TMSDebugger::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    const bool result = THtmlDebugger::DoSetBreakpoint(fileName, line, column, enable);
    if (!Running.load()) return result;
    const std::u16string file = UTF8ToWide(fileName);
    const int blockIndex = FindBlockForLine(file, line);
    std::shared_ptr<IDebugDocument> document;
    if (blockIndex == -1 || !FindDocument(file, blockIndex, document)) return result;
    int docLine = line - 1;
    if (BreakState().BlockMode && blockIndex < static_cast<int>(ScriptBlocks.size()) &&
        ScriptBlocks[blockIndex].SourceFile.empty())
        docLine = line - ScriptBlocks[blockIndex].FirstLineOffset - 1;
    SetBreakPointAtLine(std::static_pointer_cast<IComObject>(document), docLine, column,
                        enable ? BREAKPOINT_ENABLED : BREAKPOINT_DELETED);
    return result;
}

void TMSDebugger::DoRemoveBreakpoints(const std::string& fileName) {
    THtmlDebugger::DoRemoveBreakpoints(fileName);
    if (!Running.load()) return;
    TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, true, -1);
    if (rec && (BreakState().BlockMode || !rec->Lines.empty())) rec->Lines.clear();
}

}  // namespace orvik
