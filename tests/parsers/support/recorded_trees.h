// Syntax trees of the fixture sources in tests/fixtures/jstree/, recorded once from the real parser
// tool. Each recording holds a hash of its source and of "ts.js": a stale one fails with
// "re-record". With ORVIK_RECORD_TREES set, the real tool (the built program) records them again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/files/files.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/support/node_runner.h"

namespace orvik::test {

inline std::string TreeFixtureDir() { return FixtureDir("jstree"); }

inline std::string HashText(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

inline std::string ScriptHash() { return HashText(ReadText(SourceDir() + "/data/ts.js")); }

inline bool RecordingMode() {
    const char* v = std::getenv("ORVIK_RECORD_TREES");
    return v && *v;
}

// The tree recorded for the fixture Name over Text; Error says why there is none.
inline bool RecordedTree(const std::string& name, const std::string& text, IPtr<IJsonObject>& tree,
                         std::string& error) {
    tree = nullptr;
    std::string recording = TreeFixtureDir() + name + ".tree.json";
    if (RecordingMode()) {
        std::string saved = IpcToolHooks().Program;
        IpcToolHooks().Program = ORVIK_PROGRAM;
        std::string reply;
        bool ok = IpcToolRequest(1, TreeFixtureDir() + name, text, reply, 0, "");
        IpcToolHooks().Program = saved;
        if (!ok) {
            error = "the parser tool did not answer for " + name;
            return false;
        }
        WriteText(recording, "{\"sourceHash\":\"" + HashText(text) + "\",\"scriptHash\":\"" + ScriptHash() +
                                 "\",\"tree\":" + (reply.empty() ? std::string("null") : reply) + "}\n");
    }
    IPtr<IJsonObject> rec;
    if (!JsonParseObject(ReadText(recording), rec, false)) {
        error = "no recording " + recording + " (run with ORVIK_RECORD_TREES=1)";
        return false;
    }
    if (rec->GetString("sourceHash") != HashText(text) || rec->GetString("scriptHash") != ScriptHash()) {
        error = "stale recording " + recording + ": re-record (ORVIK_RECORD_TREES=1)";
        return false;
    }
    tree = rec->GetMemberObject("tree");
    return true;
}

// A tree parser that answers with the recording of the file's name; a missing or stale recording
// fails the test that asked.
inline TJsTreeParser RecordedTreeParser() {
    return [](const std::string& text, const std::string& fileName, IPtr<IJsonObject>& tree) {
        std::string error;
        std::string name = GetFileName(fileName);
        // Expression texts parsed alone are recorded by their text's hash.
        if (name == TAcornFillFileItems::ExpressionFileName) name = "typeexpr-" + HashText(text) + ".js";
        if (RecordedTree(name, text, tree, error)) return bool(tree);
        ADD_FAILURE() << error;
        return false;
    };
}

}  // namespace orvik::test
