// The input-choice dialog: a list of items to choose one from.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

// Shows Items with Current selected; true with Result the chosen item when confirmed.
bool InputQueryChoice(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                      std::string& result);
struct TInputQueryForm {
    static bool Execute(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                        std::string& result) {
        return InputQueryChoice(caption, items, current, result);
    }
};

// Tests answer here: the hook gets the caption, items and current choice and answers like the dialog.
using TInputQueryHook = std::function<bool(const std::string& caption, const std::vector<std::string>& items,
                                           const std::string& current, std::string& result)>;
void SetInputQueryHook(TInputQueryHook hook);

}  // namespace orvik
