// The test main window that also records what is sent to it (SendMessage) and the status texts it
// is given.
#pragma once

#include <string>
#include <vector>

#include "documents/support/test_main_form.h"

namespace orvik::test {

class TRecordingMainForm : public TTestMainForm {
public:
    intptr_t SendMessage(uint32_t msg, intptr_t w, TMsgParam l) override {
        Sent.push_back({msg, w, l.AsInt()});
        return 0;
    }
    void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }

    std::vector<TMessage> Sent;
    std::vector<std::string> StatusTexts;
};

// Puts a recording window in place of the fixture's (Form), and returns it.
inline TRecordingMainForm* UseRecordingMainForm(std::unique_ptr<TTestMainForm>& form) {
    form.reset();
    auto* recording = new TRecordingMainForm;
    form.reset(recording);
    return recording;
}

}  // namespace orvik::test
