// The source-map requests of the tool process (kind 4): the command and answer texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// Commands: 0 load ("0,1,1"), 1 source position ("1,line,column"), 2 generated position
// ("2,line,column,source"). Answers: "0,1,1,<sources joined by code 1>", "1,line,column,source",
// "2,line,column".
inline constexpr int SourceMapCommandLoad = 0;
inline constexpr int SourceMapCommandSource = 1;
inline constexpr int SourceMapCommandGenerated = 2;

// Text split at ",": three integer parts A, B, C (fewer parts or a part that is no integer fail)
// and, when there is more, Str: the rest of the text after the third ",", commas and all, so a
// source name holding a comma arrives whole.
bool ParseSourceMapReply(const std::string& text, int32_t& a, int32_t& b, int32_t& c, std::string& str);

std::string SourceMapLoadCommand();
std::string SourceMapSourceCommand(int32_t line, int32_t column);
std::string SourceMapGeneratedCommand(int32_t line, int32_t column, const std::string& source);

// Sources joined and split by the character of code 1 (each name after one).
std::string JoinSourceNames(const std::vector<std::string>& names);
std::vector<std::string> SplitSourceNames(const std::string& text);

}  // namespace orvik
