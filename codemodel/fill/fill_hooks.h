// What a fill needs of the completion resolver and of the parsed-file cache, which sit above the
// code model's core and install these at their start-up. Each may be absent.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TObject;
struct TLangsItemInfo;
struct TLangsLocateRec;
struct TLangsVarInfRec;

// The definition search over the linked files of the context (Names: several, split by "|"); a
// true answer leaves the item found in the context's current lookup record.
using TTypeNameResolver = std::function<bool(const std::string& names, TLangsItemInfo& itemInfo, int32_t firstFile,
                                             int32_t lastFile, int32_t pos, TLangsLocateRec* locateRec,
                                             int32_t flag)>;
// Resolves Name as the located item of the context (keeping the previous record with Preserve).
using TDeclarationResolver = std::function<bool(TLangsItemInfo& itemInfo, const std::string& name, bool preserve)>;
// Finds (or makes) the model of a file named from another file, parses it unless NoParse or it is
// parsed, and with LinkItems links it into FromItems. File is set when the file was found.
using TLoadLinkedFileHook = std::function<bool(const std::string& fileName, const IPtr<ILangsFileItems>& fromItems,
                                               IPtr<ILangsFile>& file, bool linkItems, bool noParse, bool withLibs)>;

extern TTypeNameResolver TypeNameResolver;
extern TDeclarationResolver DeclarationResolver;
extern TLoadLinkedFileHook LoadLinkedFileHook;
// Files about to be parsed one after the other (the definition files of a host): the parser may
// start on the later ones while the earlier ones are filled. The result is held while they load;
// freeing it waits for what was started and drops what no fill took.
using TParseAheadHook = std::function<std::shared_ptr<void>(const std::vector<IPtr<ILangsFile>>& files)>;
extern TParseAheadHook ParseAheadHook;
// The text of File as such a batch read it, when the batch read it or is reading it now and the
// file is unchanged since; null otherwise, and the parse reads the file itself.
using TTextReadAheadHook = std::function<std::shared_ptr<const std::string>(const IPtr<ILangsFile>& file)>;
extern TTextReadAheadHook TextReadAheadHook;
// Follows an alias item to what it stands for, as the located item of the context (the
// resolver's reference follower; Depth, KeepPath and Mode as it takes them).
using TResolveItemReferenceHook = std::function<bool(const TLangsVarInfRec* item, TLangsItemInfo& itemInfo,
                                                     int32_t depth, bool keepPath, uint8_t mode)>;
extern TResolveItemReferenceHook ResolveItemReferenceHook;

// Hands an object to the program's deferred-free list: it is freed once DelayMs have passed (or at
// once at the end of the program), so that other threads still reading it can finish.
void AsyncFreeObject(std::unique_ptr<TObject> obj, int32_t delayMs);
// The program's own deferred-free list may replace this one.
using TAsyncFreeObjectHook = std::function<void(std::unique_ptr<TObject> obj, int32_t delayMs)>;
void SetAsyncFreeObjectHook(TAsyncFreeObjectHook hook);
// Frees the objects whose time has come; returns how many are still waiting.
size_t FreeDueObjects();
// Frees every waiting object now (the end of the program).
void FreeDeferredObjectsNow();
// Tests shorten the delay: a value >= 0 replaces every DelayMs; -1 puts the callers' delays back.
void SetDeferredFreeDelayOverride(int32_t delayMs);

}  // namespace orvik
