// The text frame of the program's own XML configuration files (file type 67): it links the
// document to its entry in the configuration-file registry, so the entry's handler hears its
// application events while a document of the entry is open, and completion uses the reference
// tables named by the entry.
#pragma once

#include "documents/gui/frames/text_frame.h"

namespace orvik {

class TfmeConfigXmlChild : public TfmeChild {
public:
    static const TChildFrameClass& ConfigXmlFrameClass();
    const TChildFrameClass& FrameClass() const override { return ConfigXmlFrameClass(); }

    // Looks up the registry entry of FileName and, for the first open document of an entry with a
    // handler, registers the handler for the entry's events.
    explicit TfmeConfigXmlChild(const std::string& fileName);

    void UpdateCompletionScope() override;
    // The registry index of the document's entry; -1 when the file is not registered.
    int ConfigIndex() const { return FConfigIndex; }
    // Open documents of an entry (tests read it).
    static int OpenDocumentsOfEntry(int index);

protected:
    ~TfmeConfigXmlChild() override;

private:
    int FConfigIndex = -1;
};

TfmeConfigXmlChild* CreateConfigXmlChild(const std::string& fileName);

}  // namespace orvik
