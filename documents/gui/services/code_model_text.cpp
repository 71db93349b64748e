/*
 * Supplies the code model with source text, preferring what is being edited over what is saved.
 * The installed callback walks the open child forms on each request and takes the editor text of
 * the first text frame whose model is the requested one. If none matches, the file is loaded from
 * disk as UTF-8.
 */
#include "documents/gui/services/code_model_text.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/files/encodings.h"

namespace orvik {

void InstallCodeModelTextProvider() {
    ILangsFilesList* files = GetLangsFilesIntf();
    if (!files) return;
    // The cache calls it on the main thread only (a worker's request is synchronised).
    files->SetTextProvider([](const IPtr<ILangsFile>& file, TThread*, std::string& text) {
        text.clear();
        if (!file) return false;
        if (IMainForm* form = MainForm()) {
            ICustomChildFormArray docs;
            form->GetChildInterfaces(docs, true, std::string());
            for (const IPtr<ICustomChildForm>& doc : docs) {
                auto* frame = doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr;
                if (!frame) continue;
                IPtr<ILangsFile> model;
                frame->GetCodeModel(model);
                // Compared by object and not by file name: another model of the same file gets the
                // text on disk.
                if (model.get() != file.get()) continue;
                frame->GetEditorText(text);
                return true;
            }
        }
        std::string encoding;
        text = LoadTextFileUTF8(encoding, file->GetFileName(), false);
        return true;
    });
}

}  // namespace orvik
