// The caption type chooser's side of the services: the scope box on show, the members of a picked
// type, and keeping the choice in the document ("@varType" lines) or a completion settings file.
#include <QComboBox>
#include <QTimer>

#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/caret/reference_lookups.h"
#include "codemodel/completion/completion_entries.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/completion/completion_type_data.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/gui/services/caption_completion_form.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/completion_choice_rules.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/lists/string_lists.h"
#include "platform/com/type_libraries.h"

namespace orvik {

void TfrmCommonChild::CaptionShown() {
    TCustomLangOpts* opts = CompletionItemInfo().Opts;
    const bool resolver = dynamic_cast<TCommonOpts*>(opts) != nullptr;
    CaptionScopeBox->setVisible(resolver);
    if (!resolver) return;
    // StoreTypeChoice compares the box with this value to see whether the scope was changed; -1
    // means that no scope was preselected.
    CaptionScopeAtShow = -1;
    const TLangsVarInfRec* item = CompletionRequest().CurrentItem.get();
    // Markers 1 to 4 are the scope numbers that StoreTypeChoice acts on. The box is searched by
    // item data because a scope's number need not be its place in the list.
    if (item && item->Marker() >= 1 && item->Marker() <= 4) {
        const int index = CaptionScopeBox->findData(int(item->Marker()));
        if (index >= 0) {
            CaptionScopeBox->setCurrentIndex(index);
            CaptionScopeAtShow = index;
        }
    }
}

// Refills the popup with the members of the picked type. The list is emptied first, so a type that
// cannot be found leaves it empty instead of showing the previous type's members.
void TfrmCommonChild::CaptionTypeSelected() {
    TLangsItemInfo& ii = CompletionItemInfo();
    if (!ii.WideScope) ii.SetWideScope(true);
    TCodeCompletionRec& request = CompletionRequest();
    FPopup->Items->Clear();
    // The request gets a plain pointer to the popup's own list; the popup keeps the ownership.
    request.TargetList = FPopup->Items.get();
    TCodeCompletionTypeData data;
    bool hasData = false;
    int scope = 0;
    std::string typeName;
    CaptionForm->GetTypeChoice(request.TypeChooserData.get(), data, hasData, scope, typeName);
    // A type library that knows the name overrules the chooser's own kind: Kind 2 with a library
    // found at index 5 becomes Kind 1 with TypeLibIndex 5. The result -1 means no library.
    const int lib = FindTypeLibraryForTypeName(typeName);
    if (lib != -1) {
        data.Kind = 1;
        data.TypeLibIndex = lib;
    }
    if (data.Kind == 1) {
        TComList members;
        ListTypeLibTypeMembers(data.TypeLibIndex, typeName, members, 23);
        // The object slot carries the number 1 as a mark, not an address, so it must never be
        // dereferenced or freed.
        for (const TComListEntry& m : members)
            FPopup->Items->AddObject(m.Text, reinterpret_cast<TObject*>(static_cast<intptr_t>(1)));
        LastTypeLibIndex = data.TypeLibIndex;
    } else if (data.Kind == 2) {
        if (ResolveNameAt(typeName, ii, 0, -2)) ListMembersOfLocated(ii, request);
    } else if (!typeName.empty() && typeName != "__NONE__") {
        // "__NONE__" is the chooser's entry for no type and is not looked up; StoreTypeChoice
        // turns the same word into an empty type name.
        if (FindDefinitionInFiles(typeName, ii, 0, ii.CurLocate->Scope, -1, nullptr, true))
            ListMembersOfLocated(ii, request);
    }
    FPopup->Items->Sort();
    FPopup->Refilter();
    FPopup->Form().update();
}

// Keeps the chosen type for the item at the caret. It refills the context, works out the item's
// name and file, formats the type, writes it by scope and then has the definitions checked again.
// The early returns leave the remembered choice as it was, so a choice that could not be stored is
// tried again at the next call.
void TfrmCommonChild::StoreTypeChoice() {
    TSourceEditor* editor = ActiveEditor();
    if (!editor || CaptionTypeBox->isHidden()) return;
    const std::string shownText = CaptionTypeBox->currentText().toStdString();
    const int scopeIndex = CaptionScopeBox->isHidden() ? -1 : CaptionScopeBox->currentIndex();
    // Nothing is written unless the type or the scope differs from what was shown, so merely
    // closing the popup does not edit the document.
    if (shownText == CaptionTextAtShow && scopeIndex == CaptionScopeAtShow) return;
    if (CommandHookInstalled(editor)) return;
    TLangsItemInfo& ii = CompletionItemInfo();
    // 1.
    ii.SetWideScope(false);
    // CaptionTypeSelected may have left this shared context in wide scope and filled with the
    // picked type's lookup. It is filled again from the caret so that the steps below name the
    // item and not the type.
    FillActiveItemInfo(ii, nullptr);
    RescanCaretContext(ii);
    // 2.
    std::string name;
    // Copied before the lookups below work on the context again; the settings entry is stored
    // under this language.
    const uint8_t language = ii.LangKind;
    ii.ResetLocate(true);
    if (language == 6 && ii.ContextName == "this") {
        // For "this" the name of the record found at the caret is stored, not the word itself.
        // Without a record there is nothing to attach the type to.
        if (!FindNameInScopeAt("this", 0, editor->CaretPos(), ii) || !ii.CurLocate->Rec) return;
        name = ii.CurLocate->Rec->Name;
    } else if (PrepareActiveItemInfo(ii, false) &&
               ii.CurLocate->Rec) {
        GetItemQualifiedName(*ii.CurLocate->Rec, ii.CurLocate->Items.get(), false, name);
    } else {
        // An item that did not resolve to a record can still get a type: the located text serves
        // as its name, or else the word from the context.
        name = !ii.CurLocate->Text.empty() ? ii.CurLocate->Text : ii.ContextName;
    }
    std::string plainName;
    // Names taken from the items may be encoded; the annotation and the settings entry get the
    // decoded form.
    DecodeItemText(name, false, plainName);
    // 3.
    IPtr<ILangsFileItems> items = ii.CurLocate->Items ? ii.CurLocate->Items : ii.FileItems;
    // This is the file that holds the located item, which need not be the active one. Its name
    // falls back to the active document's when no file is known.
    IPtr<ILangsFile> file = items ? items->GetFile() : ii.File;
    std::string fileName = file ? file->GetFileName() : std::string();
    if (fileName.empty()) fileName = ActiveFileName();
    if (plainName.empty() || fileName.empty()) return;
    // 4.
    TCodeCompletionTypeData data;
    bool hasData = false;
    int scope = 0;
    std::string typeName;
    CaptionForm->GetTypeChoice(CompletionRequest().TypeChooserData.get(), data, hasData, scope, typeName);
    TCodeCompletionEntryTypeInfo info;
    info.TypeName = typeName == "__NONE__" ? std::string() : typeName;
    info.File = data.File;
    // The library index counts only for Kind 1. For other kinds it starts as -1, and the search by
    // type name below may still supply one.
    info.TypeLibIndex = data.Kind == 1 ? data.TypeLibIndex : -1;
    if (info.TypeLibIndex == -1) {
        const int lib = FindTypeLibraryForTypeName(typeName);
        if (lib != -1) info.TypeLibIndex = lib;
    }
    std::string typeText;
    FormatEntryTypeInfo(info, 1, file, typeText);
    // 5.
    if (scope == 1) {
        // Scope 1 keeps the type in the active document as a comment line. Scopes 2 to 4 go to the
        // completion settings through the helper, and another value writes nothing.
        WriteVarTypeAnnotation(typeText, plainName);
    } else if (scope >= 2 && scope <= 4) {
        if (TCodeCompletionHelper* helper = GetCodeCompletionHelper())
            helper->SetEntryType(uint8_t(scope), items, language, typeText, plainName, ii.FileItems);
    }
    // 6.
    if (fileName == ActiveFileName()) {
        // The item is in the active document, so marking its model for a new parse is enough here.
        // For another file the branch below asks for a definitions check instead.
        if (file) file->SetChanged(true);
        SetActiveNeedParse();
    } else {
        if (file) file->SetChanged(true);
        CheckDefinitions(false);
    }
    // 7. A forced check once the current event is done.
    QTimer::singleShot(0, this, [] {
        // Qt drops this call if the form is destroyed before the timer fires, because the form is
        // passed as the context object.
        CheckDefinitions(true);
    });
    // From here on the stored choice counts as the shown one, so a second call without a change
    // returns early.
    CaptionTextAtShow = shownText;
    CaptionScopeAtShow = scopeIndex;
}

// Puts "@varType type=name" into a line comment of the caret's language. The plan decides whether
// an existing line is rewritten or a new one added, and whether another line loses its entry. A
// language without a line comment gets no annotation.
void TfrmCommonChild::WriteVarTypeAnnotation(const std::string& typeText, const std::string& name) {
    TSourceEditor* editor = ActiveEditor();
    if (!editor) return;
    std::string lineMarker, blockStart, blockEnd;
    CommentMarkersOfKind(LanguageKindAtCaret(editor) ? LanguageKindAtCaret(editor) : CompletionItemInfo().LangKind,
                         lineMarker, blockStart, blockEnd);
    if (lineMarker.empty()) return;
    const std::string prefix = lineMarker + "@varType ";
    std::vector<std::string> lines;
    for (int i = 0; i < editor->LineCount(); ++i) lines.push_back(editor->GetLineText(i));
    // The plan's line numbers are 0-based and refer to the text as read above, before any edit.
    // TargetLine is a line to rewrite, SourceLine one to shorten or remove; a negative number
    // means none.
    const TVarTypeAnnotationPlan plan = PlanVarTypeAnnotation(lines, prefix, typeText, name);
    // Where a new line goes (0-based; lines.size() appends).
    int newLine = -1;
    if (plan.TargetLine < 0) {
        if (plan.LastAnnotationLine >= 0) {
            // Goes right below the last annotation, so that the annotations stay together.
            newLine = plan.LastAnnotationLine + 1;
        } else {
            // At the end; a document that ends with a break keeps it last.
            newLine = lines.size() > 1 && lines.back().empty() ? int(lines.size()) - 1 : int(lines.size());
            const uint8_t fileType = ActiveFileType();
            TLangsItemInfo& ii = CompletionItemInfo();
            const THLRangeRec* range = nullptr;
            // In these file types the end of the document may belong to another language, where
            // the comment marker would be wrong. The line therefore goes near the end of the range
            // around the caret, provided that range has the context's language.
            if (((fileType >= 3 && fileType <= 8) || fileType == 17) && ii.FileItems &&
                ii.FileItems->FindLangRange(ii.ContextPos, range) && range && range->LangKind == ii.LangKind) {
                const int endLine = CharPosToCaretXY(*editor, range->EndPos + 1).Y - 1;
                newLine = std::max(0, (fileType == 7 || fileType == 8) ? endLine - 1 : endLine);
            }
        }
    }
    const std::string br = editor->LineBreak();
    // Groups the edits below into one undo step. The group must be closed, so do not return from
    // the method before SCI_ENDUNDOACTION; the return inside replaceLine leaves only the lambda.
    editor->Sci(QsciScintillaBase::SCI_BEGINUNDOACTION);
    // With a text, replaces the line's content and keeps its break. With null, removes the line.
    auto replaceLine = [&](int line, const std::string* text) {
        const int start = int(editor->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
        int end = int(editor->Sci(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
        // For a removal the end moves to the start of the next line, so that the break goes too.
        if (!text) end = int(editor->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1));
        if (!text && end <= start) {
            // The last line: its break before it goes.
            const int prevEnd = line > 0 ? int(editor->Sci(QsciScintillaBase::SCI_GETLINEENDPOSITION, line - 1)) : start;
            editor->Sci(QsciScintillaBase::SCI_SETTARGETRANGE, prevEnd, int(editor->Sci(QsciScintillaBase::SCI_GETLENGTH)));
            editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, 0UL, "");
            return;
        }
        editor->Sci(QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
        const std::string t = text ? *text : std::string();
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, t.size(), t.c_str());
    };
    int sourceLine = plan.SourceLine;
    if (plan.TargetLine >= 0) {
        // The plan's texts come without the comment marker and "@varType", so the prefix is put
        // back.
        const std::string t = prefix + plan.TargetText;
        replaceLine(plan.TargetLine, &t);
    } else {
        const std::string t = prefix + typeText + "=" + name;
        const int count = int(editor->Sci(QsciScintillaBase::SCI_GETLINECOUNT));
        if (newLine >= count) {
            const int length = int(editor->Sci(QsciScintillaBase::SCI_GETLENGTH));
            const std::string add = (length > 0 ? br : std::string()) + t;
            editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)length, add.c_str());
        } else {
            const int at = int(editor->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, newLine));
            const std::string add = t + br;
            editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)at, add.c_str());
            if (sourceLine >= newLine) ++sourceLine;
        }
    }
    if (sourceLine >= 0) {
        // With no entries left the whole comment line goes; otherwise it is rewritten with those
        // that remain.
        if (plan.SourceText.empty()) {
            replaceLine(sourceLine, nullptr);
        } else {
            const std::string t = prefix + plan.SourceText;
            replaceLine(sourceLine, &t);
        }
    }
    editor->Sci(QsciScintillaBase::SCI_ENDUNDOACTION);
}

}  // namespace orvik
