// The design-editing interface: a live page that the design views read and change through one
// synchronous browser object, the element and text-range handles it hands out, and the value type
// of the numbered commands. The browser itself is built over the web engine in documents/gui/design/.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvik {

// A failed call into the page: a script exception, a time-out, a handle whose element is gone, or
// a member that the element does not have.
class EDesignError : public Exception {
public:
    using Exception::Exception;
};

enum class TDesignEditAction { Copy, Cut, Paste };

// The page the design view shows. Main thread only.
class IDesignBrowser : public virtual IInterface {
public:
    // True while a load runs (until the page's bridge reported ready).
    virtual bool Busy() = 0;
    // A page has been loaded (also an empty one).
    virtual bool HasDocument() = 0;
    // Changes with every load; handles of an older page answer design errors.
    virtual uint64_t PageGeneration() = 0;
    // One call of the page's bridge: the operation's name, its arguments and its answer as JSON
    // text. Waits for the answer at most 3000 ms; throws EDesignError on a time-out or an error.
    virtual std::string Call(const std::string& op, const std::string& argsJson) = 0;
    // The same for a call that works on the whole page (a large body replaced), waiting as long as
    // a load may take.
    virtual std::string CallLong(const std::string& op, const std::string& argsJson) = 0;
    // Kept by the browser and applied to each document it loads, before it reports ready.
    virtual void SetKeptDesignMode(bool on) = 0;
    virtual bool KeptDesignMode() = 0;
    // Writes the text into the current document (a blank one first when there is none) and waits
    // for it; False when no document could be had.
    virtual bool LoadText(const std::u16string& html) = 0;
    // Starts a navigation (does not wait).
    virtual void Navigate(const std::string& url) = 0;
    virtual void Reload() = 0;
    // Copy, cut and paste through the page's own actions.
    virtual void TriggerEditAction(TDesignEditAction action) = 0;
    virtual bool ClipboardHasText() = 0;
    // Forgets a handle's number in the page (does not wait).
    virtual void ReleaseHandle(int64_t id) noexcept = 0;
    virtual void Beep() = 0;
};

class IHTMLElement;
class IHTMLTxtRange;
using IHTMLElementPtr = IPtr<IHTMLElement>;
using IHTMLTxtRangePtr = IPtr<IHTMLTxtRange>;

// A handle on an object of the page, named by a number the page keeps while the handle lives.
class TDesignHandle : public TInterfacedObject {
public:
    TDesignHandle(IDesignBrowser* browser, int64_t id);
    int64_t Id() const noexcept { return FId; }
    IDesignBrowser* Browser() const noexcept { return FBrowser.get(); }
    // The same object of the page (handles are per hand-out, so compare these).
    bool SameAs(const TDesignHandle* other) const;

    // One member call on the object: {"id":Id,"m":Member,...Extra}; the answer's JSON text.
    std::string Member(const std::string& op, const std::string& member, const std::string& extraJson = "{}") const;

protected:
    ~TDesignHandle() override;

private:
    IPtr<IDesignBrowser> FBrowser;
    int64_t FId;
    uint64_t FGeneration;
};

// An element of the page with the members the design views use. A member that does not fit the
// element (a table member of a paragraph) throws EDesignError.
class IHTMLElement : public TDesignHandle {
public:
    using TDesignHandle::TDesignHandle;

    std::u16string tagName() const;
    std::u16string className() const;
    void setClassName(const std::u16string& value);
    IHTMLElementPtr parentElement() const;
    // Index in document order among all elements.
    int sourceIndex() const;
    std::vector<IHTMLElementPtr> children() const;
    std::u16string innerText() const;
    void setInnerText(const std::u16string& value);
    std::u16string innerHTML() const;
    void setInnerHTML(const std::u16string& value);
    std::u16string outerHTML() const;
    // Replaces the element; an empty text removes it.
    void setOuterHTML(const std::u16string& value);
    // "true", "false" or "inherit".
    std::u16string contentEditable() const;
    std::optional<std::u16string> getAttribute(const std::u16string& name) const;
    void setAttribute(const std::u16string& name, const std::u16string& value);
    void removeAttribute(const std::u16string& name);
    std::vector<std::u16string> attributeNames() const;
    void focus();

    // Tables (TABLE), rows (TR) and cells (TD, TH).
    std::vector<IHTMLElementPtr> rows() const;
    void deleteRow(int index);
    int rowIndex() const;
    std::vector<IHTMLElementPtr> cells() const;
    IHTMLElementPtr insertCell(int index);
    void deleteCell(int index);
    int cellIndex() const;
    int colSpan() const;
    void setColSpan(int value);
    // The width attribute; nullopt when it is missing (an empty VARIANT).
    std::optional<std::u16string> width() const;
    void setWidth(const std::optional<std::u16string>& value);
};

// A text range of the page.
class IHTMLTxtRange : public TDesignHandle {
public:
    using TDesignHandle::TDesignHandle;

    std::u16string htmlText() const;
    std::u16string text() const;
    void setText(const std::u16string& value);
    IHTMLElementPtr parentElement() const;
    void moveToElementText(const IHTMLElement* element);
    // Moves the start by Count characters (negative: backward); the number moved.
    int moveStart(int count);
    void select();
    // Puts the markup in place of the range, as given.
    void pasteHTML(const std::u16string& html);
};

// The value of a numbered command: empty, omitted (the optional argument not given), a text or a
// list of texts.
struct TDesignVariant {
    enum class TKind { Empty, Omitted, Text, Array };
    TKind Kind = TKind::Empty;
    std::u16string Text;
    std::vector<std::u16string> Items;

    static TDesignVariant Omitted() { return {TKind::Omitted, {}, {}}; }
    static TDesignVariant FromText(std::u16string s) { return {TKind::Text, std::move(s), {}}; }
    static TDesignVariant FromInt(int n);
    bool IsEmpty() const noexcept { return Kind == TKind::Empty; }
};

}  // namespace orvik
