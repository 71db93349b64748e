/*
 * Reads session paths through one shared, replaceable source; without a Read callback the answer
 * is false with empty paths.
 */
#include "debug/model/session_paths.h"

namespace orvik {

TSessionPathsSource& SessionPathsSource() {
    static TSessionPathsSource source;
    return source;
}

bool ActiveSessionPaths(TSessionPaths& paths) {
    paths = TSessionPaths{};
    const TSessionPathsSource& source = SessionPathsSource();
    return source.Read && source.Read(paths);
}

}  // namespace orvik
