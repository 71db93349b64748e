// The small fill procedures of INI files (sections), batch files (variables and labels) and shell
// scripts (functions and variables), run as the fill procedure of a plain filler.
#pragma once

namespace orvik {

class TCustomLangOpts;
class TLangsFillFileItems;
struct TLangsFillFileItemsRec;

// One item of kind 1 per "[section]" line.
bool FillIniSections(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler);
// Links the built-in command file, then labels (":name") and variables ("set name=").
bool FillBatchItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler, TCustomLangOpts* opts);
// Functions ("name() {") and variables ("name=value").
bool FillShellItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler, TCustomLangOpts* opts);

}  // namespace orvik
