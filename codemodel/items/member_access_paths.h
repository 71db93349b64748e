// A member-access path such as a.b(x).c: its segments with the bracket after each, the argument
// texts, and optional per-segment records with source offsets and argument records.
#pragma once

#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class ILangsPathInfo;

struct TLangsPathArgInfo {
    int32_t Start = 0, End = 0;
    std::string Text;
    int32_t Kind = 0;
    IPtr<IInterface> Node;
    int32_t ItemIndex = 0;
};
using TLangsPathArgInfoArray = std::vector<TLangsPathArgInfo>;

struct TLangsPathItemInfo {
    int32_t Start = 0, End = 0;
    std::string Text;
    TLangsPathArgInfoArray Args;
    uint8_t CallKind = 0;
    IPtr<ILangsPathInfo> Path;
};
using TLangsPathItemInfoArray = std::vector<TLangsPathItemInfo>;

class TLangsPathInfo {
public:
    TLangsPathInfo();
    ~TLangsPathInfo();
    TLangsPathInfo(const TLangsPathInfo&) = delete;
    TLangsPathInfo& operator=(const TLangsPathInfo&) = delete;

    uint32_t Flags = 0;
    bool ResolverMark = false;
    bool ResolverMode = false;
    bool HasBrackets = false;
    std::string Text;
    TLangsPathItemInfoArray Items;
    TStringListUTF8 Names;  // object: the bracket after the segment, or 0
    TStringListUTF8 Args;   // object: 0, or one more than the index of the segment's record
    int32_t Index = 0;
    // The segment an evaluation ends at (-1: the last) and bit 18 of the expression flags.
    int32_t TargetIndex = -1;
    uint8_t ExprFlag = 0;

    int SegmentCount() const { return Names.Count(); }
    int LastIndex() const { return SegmentCount() - 1; }
    void GetSegmentName(int index, std::string& name) const;
    void SetSegmentName(int index, const std::string& name);
    void GetSegmentArgs(int index, std::string& text) const;
    void SetSegmentArgs(int index, const std::string& text);
    char GetSegmentBracket(int index) const;
    void SetSegmentBracket(int index, char bracket);
    void SetLastBracket(char bracket);
    bool LastSegmentHasBracket() const;
    // Inserts at Pos (a negative Pos or one not below the count appends); the position used.
    int InsertSegment(const std::string& name, const std::string& argText, int pos, char bracket);
    void SetText(const std::string& s) { Text = s; }
    void AssignFromStrings(const TStringList& list);
    void AssignCommaText(const std::string& s);

    void SetSegmentItem(int index, const std::string& text, int32_t start, int32_t end,
                        const IPtr<ILangsPathInfo>& path);
    bool GetSegmentItem(int index, std::string& text, int32_t& start, int32_t& end) const;
    bool GetSegmentPath(int index, IPtr<ILangsPathInfo>& path) const;
    void SetSegmentCallKind(int index, uint8_t kind);
    bool GetSegmentCallKind(int index, uint8_t& kind) const;
    void SetSegmentArg(int index, int argIndex, const std::string& text, int32_t start, int32_t end, int32_t kind,
                       const IPtr<IInterface>& node, int32_t itemIndex);
    bool GetSegmentArg(int index, int argIndex, TLangsPathArgInfo& arg) const;
    int GetSegmentArgCount(int index) const;
    int GetSegmentArgLastIndex(int index) const { return GetSegmentArgCount(index) - 1; }

    void Clear(bool clearSegments);
    void ClearSegments();
    void Assign(const TLangsPathInfo& source);
    void AddFlags(uint32_t bits) { Flags |= bits; }
    TLangsPathInfo& SetResolverMode(bool value) {
        ResolverMode = value;
        return *this;
    }

private:
    bool ValidSegment(int index) const { return index >= 0 && index < SegmentCount(); }
    // The record of a segment; with Create a zeroed one is made when missing. Nil when none.
    TLangsPathItemInfo* SegmentRec(int index, bool create);
    const TLangsPathItemInfo* SegmentRec(int index) const;
};

// A counted wrapper that hands a path out.
class ILangsPathInfo : public virtual IInterface {
public:
    virtual TLangsPathInfo* GetPathInfo() = 0;
};

class TILangsPathInfo : public TInterfacedObject, public virtual ILangsPathInfo {
public:
    // Takes PathInfo over; a new empty path when nil.
    explicit TILangsPathInfo(TLangsPathInfo* pathInfo = nullptr);
    ~TILangsPathInfo() override;
    TLangsPathInfo* GetPathInfo() override { return FPathInfo; }

private:
    TLangsPathInfo* FPathInfo;
};

}  // namespace orvik
