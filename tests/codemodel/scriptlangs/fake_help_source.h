// A command-help source for tests: knows "dir" only and counts the questions.
#pragma once

#include "codemodel/scriptlangs/command_help.h"

#include <string>

namespace orvik::test {

class TFakeHelpSource : public TInterfacedObject, public virtual ICommandHelpSource {
public:
    bool GetCommandHelp(const std::string& command, std::string& text) override {
        ++Asked;
        text = command == "dir" ? "Displays a list of files." : "";
        return !text.empty();
    }
    int Asked = 0;
};

}  // namespace orvik::test
