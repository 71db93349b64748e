// The frame of a code tool's messages group: the standard editor frame that shows a JSON answer
// with the JSON highlighter and its gutter, and checks the shown file again when the tool's
// configuration file changes.
#pragma once

#include "widgets/messages/messages_frames.h"

namespace orvik {

class TCodeToolMsgFrame : public TSynEditMsgFrame {
    Q_OBJECT
public:
    explicit TCodeToolMsgFrame(QWidget* parent = nullptr);
    ~TCodeToolMsgFrame() override;

    void SetTool(TCustomConfigFile* config) override;
    void FileTypeChanged() override;
    // The configuration file changed: the shown file is checked again.
    void RecheckShownFile(void* data, bool& stop, int& result);
};

}  // namespace orvik
