// Registers a file type of the program with the desktop: a shared-mime-info package that names the
// type (and its extension) and a desktop entry that opens it, both in the user's data folder
// ($XDG_DATA_HOME). Registration for all users is not done by the program and fails.
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace orvik {

struct TAppReg {
    std::string AppName;              // the desktop entry's name
    std::string AppDescription;       // its comment
    std::string AppKey;               // first part of the type's identifier
    std::string Extension;            // with its dot, for example ".orvpr"
    std::string Icon;                 // icon of the file type
    std::string FileTypeDescription;  // the type's comment
    std::string FileTypeName;         // last part of the type's identifier
    std::string Command;              // the opening command line; "%1" stands for the file
    std::string VerbIcon;             // icon of the desktop entry (Icon when empty)
    std::string VerbCaption;          // the action's caption
    std::string Verb;                 // the action's name
};

// AppKey + ".AssocFile." + FileTypeName.
std::string GetAppRegProgId(const TAppReg& reg);
// "application/x-" + the lower-cased AppKey and FileTypeName joined with "-".
std::string GetAppRegMimeType(const TAppReg& reg);
// Where RegisterAppFileType writes: $XDG_DATA_HOME/mime/packages/<ProgId>.xml and
// $XDG_DATA_HOME/applications/<ProgId>.desktop.
std::string GetAppRegMimeFileName(const TAppReg& reg);
std::string GetAppRegDesktopFileName(const TAppReg& reg);

// Writes the two files (a file whose text is already right is left untouched). Without
// WithExtension the type gets no file-name pattern. With AllUsers nothing is written and the
// result is false; capabilities and file associations of the all-users form do not apply then.
bool RegisterAppFileType(const TAppReg& reg, bool withExtension, bool allUsers, bool withCapabilities,
                         bool withFileAssociations);

// Opens Key under Root, creating it when missing, and writes Value under ValueName ("" = the
// default value) as a string.
bool WriteRegString(HKEY root, const std::string& key, const std::string& valueName, const std::string& value);

}  // namespace orvik
