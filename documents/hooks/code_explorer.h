// The code explorer as the documents see it: the tool window that shows the items of one file
// model as a tree. Its subsystem installs it at start-up; unset, nothing is refreshed, shown or
// selected.
#pragma once

#include <cstdint>

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;

class ICodeExplorer {
public:
    virtual ~ICodeExplorer() = default;
    // The file model the tree shows; none when it shows nothing.
    virtual IPtr<ILangsFile> ShownModel() = 0;
    // Rebuilds the tree from Model's items.
    virtual void Refresh(const IPtr<ILangsFile>& model) = 0;
    virtual void MakeVisible() = 0;
    // Selects the node of an item id: of the code items, or of the markup items (HTML and CSS).
    virtual void SelectItem(int32_t itemId) = 0;
    virtual void SelectMarkup(int32_t itemId) = 0;
    // The run-time application event the tree fires around a rebuild (data 1 when it starts, 2
    // when it has finished).
    virtual int TreeRebuiltEventId() = 0;
};

inline constexpr intptr_t kExplorerRebuildStarted = 1;
inline constexpr intptr_t kExplorerRebuildFinished = 2;

// The installed explorer (not owned); null when none.
void SetCodeExplorer(ICodeExplorer* explorer);
ICodeExplorer* CodeExplorer();

}  // namespace orvik
