// A batch of searches up the parent folders (FindFileInParentFolders with a mask), as when many
// files of one folder open at once: while one is alive on a thread, each folder is listed for a
// mask once and the answer kept; the last one to end forgets them all. A batch therefore sees the
// folders as they were at its first look: keep it as short as the operation it serves.
#pragma once

namespace orvik {

class TFolderSearchBatch {
public:
    TFolderSearchBatch();
    ~TFolderSearchBatch();
    TFolderSearchBatch(const TFolderSearchBatch&) = delete;
    TFolderSearchBatch& operator=(const TFolderSearchBatch&) = delete;
};

}  // namespace orvik
