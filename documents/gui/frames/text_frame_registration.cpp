/*
 * Looks up the active document's text frame through the main form, and registers the text and XML
 * configuration frame classes.
 */
#include "documents/gui/frames/text_frame_registration.h"

#include "documents/frames/frame_classes.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/config_xml_frame.h"
#include "documents/gui/frames/text_frame.h"

namespace orvik {

TfmeChild* ActiveTextFrame() {
    IMainForm* form = MainForm();
    if (!form) return nullptr;
    IPtr<ICustomChildForm> active = form->GetActiveDocument();
    // A document with another kind of child frame fails the cast and gives null.
    return active ? dynamic_cast<TfmeChild*>(active->GetChildFrame()) : nullptr;
}

void RegisterTextFrame() {
    RegisterChildFrameClass(TfmeChild::TextFrameClass());
    RegisterChildFrameClass(TfmeConfigXmlChild::ConfigXmlFrameClass());
}

}  // namespace orvik
