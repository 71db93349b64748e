/*
 * Keeps the snippets as parallel lists of names, prefixes, descriptions and bodies, read from a
 * text or JSON source and written back in the same form. Setting a source only stores it;
 * ParseCompletionList clears the lists and fills them through ParseText or ParseJson, chosen by
 * JsonMode. An index means the same snippet in all four lists, and deleting overwrites the prefix
 * instead of removing the entry, so indexes hold until the next parse. FindEntry resolves a typed
 * token to such an index.
 */
#include "editor/snippets/snippet_store.h"

#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"

#include <cerrno>
#include <cstring>

namespace orvik {

// CR LF, a lone CR and a lone LF each end a line. The result has at least one line: empty text
// gives one empty line, and "a\r\n" gives "a" and an empty line.
std::vector<std::string> SplitSnippetLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

// Looks at the very first byte, so a byte order mark has to be stripped before the call.
bool TSnippetStore::IsBracketedSource(std::string_view text) { return !text.empty() && text.front() == '['; }

void TSnippetStore::SetAutoCompleteList(std::string text) {
    FAutoCompleteList = std::move(text);
    // The lists keep their former entries until the new source is parsed.
    FParsed = false;
}

void TSnippetStore::LoadFromFile(const std::string& fileName) {
    std::string text;
    // A missing file is no error: the text stays empty and the lists end up empty.
    if (CheckFileExists(fileName)) {
        text = LoadTextFile(fileName);
        text = StripBOM("utf8", text);
    }
    SetAutoCompleteList(std::move(text));
    ParseCompletionList();
}

// Appends to all four lists at once; an entry added to only some of them would shift the indexes
// of those after it.
void TSnippetStore::AddEntry(std::string name, std::string prefix, std::string description, std::string body) {
    Names.push_back(std::move(name));
    Completions.push_back(std::move(prefix));
    CompletionComments.push_back(std::move(description));
    CompletionValues.push_back(std::move(body));
}

void TSnippetStore::ParseCompletionList() {
    // Set before the early return, so an empty source counts as read too. Clearing the lists also
    // drops added snippets and deletion marks.
    FParsed = true;
    Completions.clear();
    CompletionComments.clear();
    CompletionValues.clear();
    Names.clear();
    if (FAutoCompleteList.empty()) return;
    if (JsonMode) ParseJson();
    else ParseText();
}

void TSnippetStore::ParseBracketed() {
    // The bracketed snippet form has no reader here: such a source gives no entries.
}

void TSnippetStore::ParseText() {
    if (IsBracketedSource(FAutoCompleteList)) {
        ParseBracketed();
        return;
    }
    std::string name, description, body;
    bool pending = false;
    auto store = [&] {
        if (pending) {
            // This form has no separate name, so the prefix serves as both. The copy is taken
            // before name is moved away.
            std::string prefix = name;
            AddEntry(std::move(name), std::move(prefix), std::move(description), std::move(body));
        }
        name.clear();
        description.clear();
        body.clear();
        pending = false;
    };
    // The lines "for|loop", "=for ()" and "=end" give the prefix "for", the description "loop" and
    // a body of two lines. A new prefix line stores the snippet before it, and the last one is
    // stored after the loop.
    for (const std::string& line : SplitSnippetLines(FAutoCompleteList)) {
        if (line.empty()) continue;
        if (line.front() == '=') {
            if (!body.empty()) body += kSnippetBodyBreak;
            body.append(line, 1);
        } else if (line.front() == '|') {
            // A line that starts with the bar replaces the description given on the prefix line.
            if (pending) description = line.substr(1);
        } else {
            // Body lines met before any prefix belong to no snippet.
            store();
            const size_t bar = line.find('|');
            name = line.substr(0, bar);
            if (bar != std::string::npos) description = line.substr(bar + 1);
            pending = true;
        }
    }
    store();
}

void TSnippetStore::ParseJson() {
    IPtr<TJsonValue> root;
    // Text that does not parse, or whose root is not an object, leaves the lists empty.
    if (!JsonParseDocument(FAutoCompleteList, root, nullptr) || !root || root->Kind() != jkObject) return;
    for (int i = 0; i < root->Count(); ++i) {
        TJsonValue* entry = root->Item(i);
        if (!entry || entry->Kind() != jkObject) continue;
        TJsonValue* bodyArray = entry->Find("body");
        // A member without a body array is skipped, whereas a missing or non-string prefix or
        // description just becomes empty text.
        if (!bodyArray || bodyArray->Kind() != jkArray) continue;
        auto member = [entry](std::string_view key) {
            TJsonValue* v = entry->Find(key);
            std::string text;
            if (v && v->Kind() == jkString) text = v->StringValue();
            return text;
        };
        std::string body;
        for (int k = 0; k < bodyArray->Count(); ++k) {
            TJsonValue* line = bodyArray->Item(k);
            if (!line || line->Kind() != jkString || line->StringValue().empty()) continue;
            if (!body.empty()) body += kSnippetBodyBreak;
            body += line->StringValue();
        }
        AddEntry(root->Name(i), member("prefix"), member("description"), std::move(body));
    }
}

void TSnippetStore::SaveToFile(const std::string& fileName) {
    if (JsonMode) SaveJson(fileName);
    else SaveText(fileName);
}

void TSnippetStore::SaveText(const std::string& fileName) {
    // The bracketed snippet form has no writer here: keep such a file as it is.
    std::string existing;
    // Checked before anything is written, so the existing file is untouched when the exception is
    // thrown.
    if (CheckFileExists(fileName) && ReadFileBytes(fileName, existing) &&
        IsBracketedSource(StripBOM("utf8", existing)))
        throw ESnippetFileError("Cannot create file \"" + fileName + "\". The file holds snippets of another form");
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        if (IsDeleted(i)) continue;
        text += Completions[size_t(i)] + "|" + CompletionComments[size_t(i)] + "\n";
        // Splitting an empty body would still give one line and write a lone "=". Names are not
        // written in this form; reading takes them from the prefix.
        if (CompletionValues[size_t(i)].empty()) continue;
        for (const std::string& line : SplitSnippetLines(CompletionValues[size_t(i)])) text += "=" + line + "\n";
    }
    std::string error;
    if (!WriteFileAtomic(fileName, text, &error))
        throw ESnippetFileError("Cannot create file \"" + fileName + "\". " + error);
}

bool TSnippetStore::SaveJson(const std::string& fileName) {
    IPtr<TJsonValue> root = TJsonValue::NewObject();
    for (int i = 0; i < Count(); ++i) {
        if (IsDeleted(i)) continue;
        IPtr<TJsonValue> entry = TJsonValue::NewObject();
        entry->Add("prefix", TJsonValue::NewString(Completions[size_t(i)]));
        entry->Add("description", TJsonValue::NewString(CompletionComments[size_t(i)]));
        IPtr<TJsonValue> body = TJsonValue::NewArray();
        if (!CompletionValues[size_t(i)].empty())
            for (const std::string& line : SplitSnippetLines(CompletionValues[size_t(i)]))
                body->Append(TJsonValue::NewString(line));
        entry->Add("body", body);
        // Falls back to the prefix as the member name when the name list is shorter than the
        // others.
        const std::string name = size_t(i) < Names.size() ? Names[size_t(i)] : Completions[size_t(i)];
        root->Add(name, entry);
    }
    return WriteFileAtomic(fileName + ".bak", root->Format(0, 2));
}

void TSnippetStore::AddSnippet(const std::string& name, const std::string& prefix, const std::string& body,
                               const std::string& description) {
    // With an empty prefix SaveText would write a line starting with "|", which ParseText takes as
    // the description of the snippet before it.
    if (prefix.empty()) return;
    // Read the source first, so that a later read does not drop the added entry.
    EnsureParsed();
    AddEntry(name, prefix, description, body);
}

void TSnippetStore::MarkDeleted(int index) {
    // The other three lists keep their values; both save forms skip the entry through IsDeleted.
    if (index >= 0 && index < Count()) Completions[size_t(index)] = std::string(kDeletedSnippetPrefix);
}

bool TSnippetStore::IsDeleted(int index) const {
    return index >= 0 && index < Count() && Completions[size_t(index)] == kDeletedSnippetPrefix;
}

const std::vector<std::string>& TSnippetStore::GetNames() {
    // The returned reference is to the live list, so a later parse or added snippet changes what
    // the caller sees.
    EnsureParsed();
    return Names;
}

// With the prefixes "for", "fore" and "if", the token "fo" gives -1 and 2 matches, "i" gives index
// 2 and 1 match, and "for" gives index 0 and 0 matches. The lists are searched as they stand,
// without a call to EnsureParsed.
int TSnippetStore::FindEntry(std::string_view token, int* matches) const {
    const std::string key = CaseSensitive ? std::string(token) : LowerCaseUTF8(token);
    int found = -1, count = 0;
    // Runs backwards so that of several equal prefixes the one added last wins.
    for (int i = Count() - 1; i >= 0; --i) {
        const std::string prefix =
            CaseSensitive ? Completions[size_t(i)] : LowerCaseUTF8(Completions[size_t(i)]);
        if (prefix == key) {
            // An exact match beats longer prefixes counted so far; 0 together with a valid index
            // tells the caller it was exact.
            if (matches) *matches = 0;
            return i;
        }
        if (prefix.compare(0, key.size(), key) == 0) {
            ++count;
            found = i;
        }
    }
    if (matches) *matches = count;
    return count == 1 ? found : -1;
}

}  // namespace orvik
