// The snippet store: prefixes, descriptions, bodies and names of the snippets of one highlighter,
// read from and written to its snippet file in either form: the line-based text form (a prefix line
// "prefix|description", "=" body lines, "|" description lines) or the JSON form (one object whose
// members hold "prefix", "description" and a "body" array).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

// A snippet file that cannot be written.
class ESnippetFileError : public Exception {
public:
    using Exception::Exception;
};

// The prefix that marks an entry as deleted.
inline constexpr std::string_view kDeletedSnippetPrefix = "\x01";

// One line break of a stored body.
inline constexpr std::string_view kSnippetBodyBreak = "\r\n";

class TSnippetStore {
public:
    TSnippetStore() = default;
    virtual ~TSnippetStore() = default;
    TSnippetStore(const TSnippetStore&) = delete;
    TSnippetStore& operator=(const TSnippetStore&) = delete;

    // ---- the source and its entries (four parallel lists) ----
    const std::string& AutoCompleteList() const { return FAutoCompleteList; }
    // A new source: the entries are read again at the next use.
    void SetAutoCompleteList(std::string text);
    std::vector<std::string> Completions;        // prefixes
    std::vector<std::string> CompletionComments;  // descriptions
    std::vector<std::string> CompletionValues;    // bodies, lines joined by CR LF
    std::vector<std::string> Names;

    bool CaseSensitive = false;
    std::string EndOfTokenChr = "()[]{}.";
    bool JsonMode = false;
    bool Parsed() const { return FParsed; }
    int Count() const { return int(Completions.size()); }

    // The whole file (UTF-8) becomes the source, a missing one an empty source; then it is read.
    void LoadFromFile(const std::string& fileName);
    // The JSON form in JsonMode (written to FileName + ".bak"), else the text form.
    void SaveToFile(const std::string& fileName);
    // Raises ESnippetFileError when the file cannot be written, or when it holds snippets in the
    // bracketed form, which this store cannot write back.
    void SaveText(const std::string& fileName);
    // Writes FileName + ".bak"; false when that failed (nothing is reported).
    bool SaveJson(const std::string& fileName);

    // Appends an entry when Prefix is not empty.
    void AddSnippet(const std::string& name, const std::string& prefix, const std::string& body,
                    const std::string& description);
    void MarkDeleted(int index);
    bool IsDeleted(int index) const;
    const std::vector<std::string>& GetNames();

    // Reads the source into the entries (parsed flag set, lists cleared first).
    virtual void ParseCompletionList();
    void EnsureParsed() {
        if (!FParsed) ParseCompletionList();
    }

    // The entry that Token selects: an exact prefix (searched from the last entry) wins; else the
    // one prefix that begins with Token. -1 when there is none; Matches counts the prefixes that
    // begin with Token when nothing matched exactly.
    int FindEntry(std::string_view token, int* matches = nullptr) const;

    // The source is in the bracketed snippet form (a first line beginning with "[").
    static bool IsBracketedSource(std::string_view text);

protected:
    void ParseText();
    void ParseJson();
    void ParseBracketed();
    void AddEntry(std::string name, std::string prefix, std::string description, std::string body);

private:
    std::string FAutoCompleteList;
    bool FParsed = false;
};

// Splits a text at CR LF, LF and CR.
std::vector<std::string> SplitSnippetLines(std::string_view text);

}  // namespace orvik
