// The registry of our own that stands in for the system's COM and WMI registrations: ProgIDs,
// type libraries with their types and members, and WMI namespaces with their classes. It starts
// empty; a JSON document fills it (see Load for the form). Loading replaces the whole content and
// forgets the libraries handed out so far.
//
// {
//   "progids": { "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" } },
//   "libraries": [ { "name": "Scripting", "file": "scrrun.dll", "guid": "{...}", "description": "...",
//       "interfaces": [ "{...}" ],
//       "types": [ { "name": "IFileSystem3", "kind": "dispatch", "doc": "...",
//                    "members": [ { "name": "GetFolder", "kind": "method" | "get" | "put",
//                                   "params": [ { "name": "Path", "type": "String", "optional": false } ],
//                                   "result": "Folder", "doc": "...", "hidden": false,
//                                   "restricted": false, "nonbrowsable": false } ] },
//                  { "name": "FileSystemObject", "kind": "coclass", "implements": [ "IFileSystem3" ] },
//                  { "name": "IOMode", "kind": "enum", "constants": [ { "name": "ForReading", "value": 1 } ] } ] } ],
//   "wmi": { "root\\CIMV2": [ { "name": "Win32_Process", "description": "...",
//       "properties": [ { "name": "Name", "type": "String", "description": "...", "valueMap": [ "0", "1" ] } ],
//       "methods": [ { "name": "Terminate", "description": "...",
//                      "in": [ { "name": "Reason", "type": "Integer" } ],
//                      "out": [ { "name": "ReturnValue", "type": "Integer" } ] } ] } ] }
// }
#pragma once

#include <string>

namespace orvik {

// Replaces the registry with the JSON text; false with a message (and the registry unchanged)
// when the text is not such a document.
bool LoadComRegistry(const std::string& jsonText, std::string& error);
// The same from a file.
bool LoadComRegistryFile(const std::string& fileName, std::string& error);
// Empties the registry (the program's state at start) and forgets handed-out libraries.
void ClearComRegistry();

}  // namespace orvik
