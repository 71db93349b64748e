#include "documents/gui/frames/text_frame_registration.h"

#include "codemodel/files/parsed_file.h"
#include "documents/frames/frame_classes.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/config_xml_frame.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/services_hooks.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/source_editor/editor_control.h"

namespace orvik {

TfmeChild* ActiveTextFrame() {
    IMainForm* form = MainForm();
    if (!form) return nullptr;
    IPtr<ICustomChildForm> active = form->GetActiveDocument();
    return active ? dynamic_cast<TfmeChild*>(active->GetChildFrame()) : nullptr;
}

void RegisterTextFrame() {
    RegisterChildFrameClass(TfmeChild::TextFrameClass());
    RegisterChildFrameClass(TfmeConfigXmlChild::ConfigXmlFrameClass());
    TEditorServicesHooks& services = EditorServicesHooks();
    services.ActiveEditor = []() -> TSourceEditor* {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->Editor() : nullptr;
    };
    services.ActiveFileName = [] {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->GetFileName() : std::string();
    };
    services.IncrementalSearchActive = [] {
        TfmeChild* f = ActiveTextFrame();
        return f && f->IncrementalSearchActive();
    };
    services.PrepareItemInfo = [](TLangsItemInfo& itemInfo, bool atCaret) {
        TfmeChild* f = ActiveTextFrame();
        return f && f->PrepareItemInfo(itemInfo, atCaret);
    };
    services.ActiveHighlighterKind = []() -> uint8_t {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->GetLanguage() : 0;
    };
    services.RequestParse = [] {
        if (TfmeChild* f = ActiveTextFrame()) f->RequestParse();
    };
    services.SetParsingIndicator = [](void* frame, bool parsing) {
        if (auto* f = dynamic_cast<TfmeChild*>(static_cast<TCustomChildFrame*>(frame))) f->SetParsingIndicator(parsing);
    };

    TTextFrameHooks& hooks = TextFrameHooks();
    hooks.IsCompletionShowing = [] { return frmCommonChild && frmCommonChild->Popup().IsActive(); };
    hooks.SetLanguageKind = [](int kind) {
        if (frmCommonChild) frmCommonChild->SetLanguageKind(uint8_t(kind));
    };
}

}  // namespace orvik
