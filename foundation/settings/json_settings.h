// Settings kept in a JSON file: a document whose root is an object, addressed by '/'-separated key
// paths, with a current key and a current array that relative paths start from, and a modified flag
// that decides whether the file is rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class TJsonValue;
class TStringList;

class EJSONConfigError : public Exception {
public:
    using Exception::Exception;
};

// Paths: a leading '/' starts at the root, any other path at the current key; empty segments are
// skipped; names are exact (not trimmed, case-sensitive). For value operations the last segment is
// the value's name and one trailing '/' is dropped first; for key operations every segment is a key.
// A member that holds an object is a key, never a value: value reads do not see it and value writes
// add a value beside it under the same name.
class TJSONConfig {
public:
    TJSONConfig();
    // Flushes (errors are shown, never raised).
    ~TJSONConfig();
    TJSONConfig(const TJSONConfig&) = delete;
    TJSONConfig& operator=(const TJSONConfig&) = delete;

    const std::string& GetFilename() const noexcept { return FFilename; }
    // Flushes pending changes to the new name, then loads that file (an empty document when it does not
    // exist or StartEmpty is set). Raises EJSONConfigError when the file holds no JSON object or cannot
    // be read; the old document and the old name stay then. The same name again does nothing.
    void SetFilename(const std::string& name) { DoSetFileName(name, false); }
    bool GetStartEmpty() const noexcept { return FStartEmpty; }
    // True keeps later file names from being read; False reloads the file when nothing is modified.
    void SetStartEmpty(bool value);
    bool Modified() const noexcept { return FModified; }

    // Writes the document when modified. A failed write is shown and keeps Modified set, so the changes
    // are not lost; with no file name nothing is written. True when nothing is left unwritten.
    bool Flush();
    void Clear();

    std::string ReadString(std::string_view path, std::string_view def);
    int64_t ReadInteger(std::string_view path, int64_t def);
    bool ReadBoolean(std::string_view path, bool def);
    void WriteString(std::string_view path, std::string_view value);
    void WriteInteger(std::string_view path, int64_t value);
    void WriteBoolean(std::string_view path, bool value);
    void WriteOrDeleteString(std::string_view path, std::string_view value, std::string_view def);
    void WriteOrDeleteInteger(std::string_view path, int64_t value, int64_t def);
    void WriteOrDeleteBoolean(std::string_view path, bool value, bool def);
    void DeleteValue(std::string_view path) { DeletePath(path); }
    // Removes the member (a whole key included); Modified only when something was removed.
    void DeletePath(std::string_view path);

    // An empty path opens the root. Raises EJSONConfigError "Could not open key "%s"." when the key is
    // missing and may not be created; relative paths then start at the root until a key is opened.
    void OpenKey(std::string_view path, bool allowCreate);
    // Never raises. On failure: with Push the previous key and array come back, without it the current
    // key becomes the root.
    bool TryOpenKey(std::string_view path, bool push);
    void CloseKey() { ResetCurrentKey(); }
    void ResetCurrentKey();
    void PushKey();
    // Without a matching PushKey the current key and array become unset (relative paths use the root).
    void PopKey();

    // Names of the values (not keys) of the key at Path (empty: the root), or "name=text" with
    // WithValues (raises EJsonError for a value that has no text: an array or null). True when any.
    bool ReadValueNames(std::string_view path, TStringList& list, bool withValues);
    bool ReadValueNames(std::string_view path, std::vector<std::string>& names, bool withValues);
    // Names of the current key's sub-keys.
    bool ReadSubKeyNames(TStringList& list);
    bool ReadSubKeyNames(std::vector<std::string>& names);
    // Member-level forms for names that hold '/' (file names): the current key's sub-key Name
    // (exact, never split) becomes the current key; with AllowCreate it is made when missing.
    bool OpenMember(std::string_view name, bool allowCreate);
    // The current key's values (not keys) with their texts, in order; values without a text are skipped.
    std::vector<std::pair<std::string, std::string>> ReadMemberValues();

    // Makes the array value at Path (used unchanged) the current array; with AllowCreate a value of
    // another kind is replaced by a new empty array (keys on the way are created).
    bool OpenArray(std::string_view path, bool allowCreate);
    // Makes the element at Index of the current array (an object) the current key; with AllowCreate
    // empty objects are appended up to Index and a non-object element is replaced. A negative Index
    // raises EJsonError.
    bool OpenArrayItem(int index, bool allowCreate);
    // The texts of the current array's elements; false (and empty) unless every element has a text.
    bool ReadArrayStrings(std::vector<std::string>& values);
    void AddArrayStrings(const std::vector<std::string>& values);
    void AddArrayStrings(const TStringList& list);
    void AddArrayString(std::string_view value);

    // The file's text for the current document (what Flush writes).
    std::string CompactText() const;

private:
    void DoSetFileName(const std::string& name, bool force);
    TJsonValue* StartOf(std::string_view path) const;
    TJsonValue* FindObject(std::string_view path, bool allowCreate, std::string& name);
    TJsonValue* FindKeyObject(std::string_view path, bool allowCreate);
    TJsonValue* FindElement(std::string_view path, bool createParent, TJsonValue*& parent, std::string& name);
    template <class Assign, class Make>
    void WriteValue(std::string_view path, bool (*keep)(const TJsonValue&), Assign assign, Make make);

    IPtr<TJsonValue> FRoot;
    IPtr<TJsonValue> FCurrentKey;
    IPtr<TJsonValue> FCurrentArray;
    std::vector<IPtr<TJsonValue>> FKeyStack;
    std::vector<IPtr<TJsonValue>> FArrayStack;
    std::string FFilename;
    bool FStartEmpty = false;
    bool FModified = false;
};

}  // namespace orvik
