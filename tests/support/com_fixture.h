// A small registry of COM libraries and WMI classes for the tests, written to a file of a fresh
// temporary folder and loaded the way the program loads one.
#pragma once

#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

namespace orvik::test {

// Supplies tests with a fixed COM and WMI registry and a table-driven check of member
// descriptions. The JSON text is written to a file in a temporary folder and read back through
// LoadComRegistryFile, so the tests go through the program's own file loading. The loaded data is
// reached through free functions, not through the fixture object, so the fixture has to stay alive
// while a test queries the registry. ExpectMemberDescriptions is independent of the fixture: it
// takes the lookup as a callable and compares its answers with rows of expected values.
inline const char* ComFixtureJson() {
    // The raw string ends only at the closing delimiter with json in it, so quotes and parentheses
    // need no escapes, and the two backslashes in the CIMV2 key reach the JSON reader as an escape
    // for one. Tests can lean on the irregular entries, so keep them when editing: two ProgIDs
    // share DOMDocument, Dictionary lists the enum IOMode ahead of IDictionary, string results are
    // spelled String, BSTR and STRING, WbemScripting has no guid, and ISWbemServices is a result
    // type that no library here declares.
    return R"json({
  "progids": {
    "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" },
    "Scripting.Dictionary": { "library": "Scripting", "class": "Dictionary" },
    "Msxml2.DOMDocument": { "library": "MSXML", "class": "DOMDocument" },
    "Msxml.DOMDocument": { "library": "MSXML", "class": "DOMDocument" },
    "WbemScripting.SWbemLocator": { "library": "WbemScripting", "class": "SWbemLocator" }
  },
  "libraries": [
    { "name": "Scripting", "file": "scrrun.dll", "guid": "{420b2830-e718-11cf-893d-00a0c9054228}",
      "description": "Scripting Runtime",
      "types": [
        { "name": "IFileSystem3", "kind": "dispatch", "doc": "The file system.",
          "members": [
            { "name": "GetFolder", "params": [ { "name": "FolderPath", "type": "String" } ], "result": "IFolder",
              "doc": "Gets a folder." },
            { "name": "OpenTextFile", "params": [ { "name": "FileName", "type": "String" },
                { "name": "IOMode", "type": "IOMode", "optional": true } ], "result": "ITextStream" },
            { "name": "Drives", "kind": "get", "result": "IDispatch" },
            { "name": "Secret", "kind": "get", "result": "String", "hidden": true },
            { "name": "Nothing", "result": "void" },
            { "name": "Anything", "kind": "get", "result": "VARIANT" }
          ] },
        { "name": "FileSystemObject", "kind": "coclass", "implements": [ "IFileSystem3" ] },
        { "name": "IFolder", "kind": "dispatch",
          "members": [
            { "name": "Name", "kind": "get", "result": "BSTR" },
            { "name": "Name", "kind": "put", "params": [ { "name": "Value", "type": "BSTR" } ] },
            { "name": "Path", "kind": "get", "result": "STRING" },
            { "name": "IsRootFolder", "kind": "get", "result": "Boolean" },
            { "name": "Size", "kind": "get", "result": "Integer" },
            { "name": "Files", "kind": "get", "result": "IFileCollection" },
            { "name": "Parent", "kind": "get", "result": "IFolder" }
          ] },
        { "name": "IFileCollection", "kind": "dispatch",
          "members": [ { "name": "Item", "kind": "get", "params": [ { "name": "Key", "type": "Variant" } ],
                         "result": "IFile" },
                       { "name": "Count", "kind": "get", "result": "Integer" } ] },
        { "name": "IFile", "kind": "dispatch", "members": [ { "name": "Size", "kind": "get", "result": "Integer" } ] },
        { "name": "ITextStream", "kind": "dispatch", "doc": "A text stream.",
          "members": [ { "name": "ReadLine", "result": "BSTR" }, { "name": "AtEndOfStream", "kind": "get", "result": "Boolean" } ] },
        { "name": "IOMode", "kind": "enum",
          "constants": [ { "name": "ForReading", "value": 1 }, { "name": "ForWriting", "value": 2 } ] },
        { "name": "Dictionary", "kind": "coclass", "implements": [ "IOMode", "IDictionary" ] },
        { "name": "IDictionary", "kind": "interface", "members": [ { "name": "Count", "kind": "get", "result": "Integer" } ] }
      ] },
    { "name": "MSXML", "file": "msxml6.dll", "guid": "{f5078f18-c551-11d3-89b9-0000f81fe221}",
      "description": "XML services",
      "types": [
        { "name": "DOMDocument", "kind": "coclass", "implements": [ "IXMLDOMDocument2" ] },
        { "name": "IXMLDOMDocument2", "kind": "dispatch",
          "members": [ { "name": "load", "params": [ { "name": "url", "type": "Variant" } ], "result": "Boolean" } ] }
      ] },
    { "name": "WbemScripting", "file": "wbemdisp.tlb", "description": "WMI scripting",
      "types": [
        { "name": "SWbemLocator", "kind": "coclass", "implements": [ "ISWbemLocator" ] },
        { "name": "ISWbemLocator", "kind": "dispatch",
          "members": [ { "name": "ConnectServer", "result": "ISWbemServices" } ] },
        { "name": "ISWbemObject", "kind": "dispatch",
          "members": [ { "name": "Path_", "kind": "get", "result": "ISWbemObjectPath" } ] }
      ] }
  ],
  "wmi": {
    "root\\CIMV2": [
      { "name": "Win32_Process", "description": "A process.",
        "properties": [
          { "name": "Name", "type": "String", "description": "The process name." },
          { "name": "Priority", "type": "Integer", "valueMap": [ "0", "8", "13" ] },
          { "name": "Owner", "type": "" }
        ],
        "methods": [
          { "name": "Terminate", "description": "Ends the process.",
            "in": [ { "name": "Reason", "type": "Integer" } ],
            "out": [ { "name": "ReturnValue", "type": "Integer" } ] },
          { "name": "GetOwnerSid", "out": [ { "name": "Sid", "type": "String" }, { "name": "ReturnValue", "type": "Integer" } ] },
          { "name": "Ping", "out": [ { "name": "ReturnValue", "type": "Boolean" } ] }
        ] }
    ],
    "root/default": [ { "name": "StdRegProv", "methods": [] } ]
  }
})json";
}

// Loads the fixture from a file of a fresh temporary folder; empties the registry at the end.
class ComFixture {
public:
    ComFixture() {
        // FDir is already constructed here, although it is declared last, because all members are
        // initialised before the constructor body runs.
        std::string name = FDir.Path() + "/registry.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it. A named stream would still be open, perhaps with
        // unwritten text, during the load.
        std::ofstream(name) << ComFixtureJson();
        std::string error;
        Loaded = LoadComRegistryFile(name, error);
        // A failed load is recorded with the loader's message but does not stop the test, since
        // EXPECT_TRUE is not fatal.
        EXPECT_TRUE(Loaded) << error;
    }
    // The call names no particular registry, so fixtures with overlapping lifetimes share one, and
    // the first to be destroyed empties it for the other.
    ~ComFixture() { ClearComRegistry(); }
    // A copy would run the destructor too and clear the registry while the original is still in
    // use.
    ComFixture(const ComFixture&) = delete;
    ComFixture& operator=(const ComFixture&) = delete;
    // Lets a test give up early instead of querying a registry that did not load.
    bool Loaded = false;

private:
    // Destroyed after the destructor body, so the registry is cleared before this member goes.
    TempDir FDir;
};

// What a member description is expected to say; Found false: the call answers false and fills nothing.
struct TExpectedDescription {
    // Owner and Member must not be null, because both are turned into std::string for the trace
    // and the lookup.
    const char* Owner;
    const char* Member;
    // The fields below are compared even when this is false, so such a row must hold the values of
    // an untouched description.
    bool Found;
    uint8_t ItemKind;
    const char* ResultType;
    bool HasParams;
    const char* Hint;
    const char* HelpText;
};

// Asks Describe (owner, member, out description) for each row and compares every field.
inline void ExpectMemberDescriptions(
    const std::function<bool(const std::string&, const std::string&, TComMemberDescription&)>& describe,
    std::initializer_list<TExpectedDescription> rows) {
    for (const TExpectedDescription& row : rows) {
        // Adds a label such as "IFolder.Name" to each failure in this pass of the loop, as the
        // comparisons alone would not tell which row failed.
        SCOPED_TRACE(std::string(row.Owner) + "." + row.Member);
        // Declared inside the loop so that values filled in for one row cannot satisfy the next.
        TComMemberDescription d;
        // This call fills d, so it has to come before the field comparisons. A mismatch does not
        // end the loop, and one run reports the faults of all rows.
        EXPECT_EQ(describe(row.Owner, row.Member, d), row.Found);
        EXPECT_EQ(d.ItemKind, row.ItemKind);
        EXPECT_EQ(d.ResultType, row.ResultType);
        EXPECT_EQ(d.HasParams, row.HasParams);
        EXPECT_EQ(d.Hint, row.Hint);
        EXPECT_EQ(d.HelpText, row.HelpText);
    }
}

}  // namespace orvik::test
