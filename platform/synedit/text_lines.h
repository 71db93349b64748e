// The lines a highlighter works on: an abstract line source (text, count, line-break style) that
// tells the range lists attached to it about every edit, and an in-memory list of lines.
#pragma once

#include <string>
#include <vector>

namespace orvik {

enum class TSynLineBreakStyle { LF, CRLF, CR };

// The style of the first line break in Text; Default when there is none.
TSynLineBreakStyle DetectLineBreakStyle(const std::string& text,
                                        TSynLineBreakStyle defaultStyle = TSynLineBreakStyle::LF);
const char* LineBreakText(TSynLineBreakStyle style);

class TSynEditStrings;

// Told about every change of a line source. Range lists implement it.
class TSynLinesListener {
public:
    virtual ~TSynLinesListener() = default;
    virtual void LinesInserted(int index, int count) = 0;
    virtual void LinesDeleted(int index, int count) = 0;
    virtual void LinesChanged(int index, int count) = 0;
    virtual void LinesCleared() = 0;
    // The source is being destroyed; the listener must forget it.
    virtual void LinesDestroying(TSynEditStrings* lines) = 0;
};

// A line source. Implementations call the Notify* helpers after each change of their lines.
class TSynEditStrings {
public:
    TSynEditStrings() = default;
    TSynEditStrings(const TSynEditStrings&) = delete;
    TSynEditStrings& operator=(const TSynEditStrings&) = delete;
    virtual ~TSynEditStrings();

    virtual int Count() const = 0;
    // Line Index without its line break; an index out of range gives an empty line.
    virtual const std::string& Get(int index) const = 0;
    const std::string& operator[](int index) const { return Get(index); }
    virtual TSynLineBreakStyle GetTextLineBreakStyle() const = 0;
    // The lines joined by the line-break style, with a line break after every line.
    std::string GetText() const;

    void AddListener(TSynLinesListener* listener);
    void RemoveListener(TSynLinesListener* listener);

protected:
    void NotifyInserted(int index, int count);
    void NotifyDeleted(int index, int count);
    void NotifyChanged(int index, int count);
    void NotifyCleared();

private:
    std::vector<TSynLinesListener*> FListeners;
};

// Lines in memory. SetText splits only at the list's own line-break style; any other CR or LF
// stays inside the line.
class TSynEditStringList : public TSynEditStrings {
public:
    TSynEditStringList() = default;
    explicit TSynEditStringList(const std::string& text, TSynLineBreakStyle style = TSynLineBreakStyle::LF);
    ~TSynEditStringList() override;

    int Count() const override { return int(FLines.size()); }
    const std::string& Get(int index) const override;
    TSynLineBreakStyle GetTextLineBreakStyle() const override { return FStyle; }
    void SetTextLineBreakStyle(TSynLineBreakStyle style) { FStyle = style; }

    // Replaces every line. A final line break adds no empty line; an empty text gives no lines.
    void SetText(const std::string& text);
    void Clear();
    void Add(const std::string& line);
    void Insert(int index, const std::string& line);
    void InsertLines(int index, const std::vector<std::string>& lines);
    void Delete(int index);
    void DeleteLines(int index, int count);
    // Replaces the text of one line.
    void Put(int index, const std::string& line);
    // Moves one line (a delete and an insert for the listeners).
    void Move(int from, int to);

private:
    std::vector<std::string> FLines;
    TSynLineBreakStyle FStyle = TSynLineBreakStyle::LF;
};

}  // namespace orvik
