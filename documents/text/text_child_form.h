// What other threads and subsystems read of a text document frame. A frame that has it answers
// QueryIntf<ITextChildForm> on its ICustomChildForm (and the other way round).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;
class IFPStringListUTF8;

// State bits of a text frame.
enum : uint32_t {
    tfsExplorerRefresh = 0x01,   // the model installed new items: the code explorer refreshes
    tfsNoCheckParse = 0x10,      // the definitions check does not parse the document
    tfsNoExplorerRefresh = 0x20, // the code explorer is not refreshed from the frame's model
    tfsParseInThread = 0x40,     // parsed in the checker's thread also without the source view
    tfsHasDesignView = 0x100,
    tfsStarting = 0x200,         // until FinishInit
    tfsStateRestored = 0x400,    // the per-file state was read
    tfsLargeText = 0x100000,     // over 700000 bytes: no bracket check on every idle pass
};

inline constexpr uint32_t TextFromWorkerTimeoutMs = 3000;

class ITextChildForm : public virtual IInterface {
public:
    // 1 source editor shown, 0 design view. Any thread.
    virtual uint8_t GetViewMode() = 0;
    virtual uint32_t GetStateFlags() = 0;
    virtual void GetCodeModel(IPtr<ILangsFile>& model) = 0;
    // The editor's whole text; off the main thread through the main-thread queue, waiting at most
    // 3000 ms: false (Text empty) when the main thread did not answer in time.
    virtual bool GetText(std::string& text) = 0;
    virtual void SetStateFlags(uint32_t value) = 0;
    virtual void SetStateFlag(uint32_t mask, bool on) = 0;
    // A copy of the editor's lines in a new list; false (Lines nil) on a time-out as GetText.
    virtual bool GetLines(IPtr<IFPStringListUTF8>& lines) = 0;

protected:
    ~ITextChildForm() override = default;
};

}  // namespace orvik
