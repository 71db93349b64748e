// A small hierarchical key/value store with the operations of the system registry the program uses.
// The current user's keys live in one file under the user's config folder; the machine keys come from
// a file an administrator may provide and are read-only for the program. Values keep their types.
//
// Key paths use "\" between key names; key and value names compare without regard to ASCII case.
// The value with the empty name is the key's default value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

using HKEY = std::uintptr_t;  // 0 = no key

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;  // the user's "Software\Classes", machine's as fall-back for reads
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;          // empty and read-only here
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u; // empty and read-only here

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// Access rights asked for when a key is opened.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Result codes.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_DATA = 13;     // the store file is malformed; nothing is written over it
inline constexpr long ERROR_WRITE_FAULT = 29;      // the store file could not be saved; the change is undone
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;

struct TRegValue {
    std::string Name;
    std::uint32_t Type = REG_NONE;
    std::string Text;              // REG_SZ, REG_EXPAND_SZ (UTF-8); REG_MULTI_SZ: items each ended by '\0'
    std::uint32_t DWord = 0;       // REG_DWORD
};

// Opens an existing key. Asking for write access on a read-only root gives ERROR_ACCESS_DENIED.
long RegOpenKey(HKEY root, const std::string& path, std::uint32_t access, HKEY& key);
// Opens a key, creating it and its parents when missing; fails with ERROR_ACCESS_DENIED on read-only roots.
long RegCreateKey(HKEY root, const std::string& path, std::uint32_t access, HKEY& key);
long RegCloseKey(HKEY key);

long RegQueryValue(HKEY key, const std::string& name, TRegValue& value);
// Writes Value (its Name selects the value); REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ and REG_DWORD only.
long RegSetValue(HKEY key, const TRegValue& value);
long RegDeleteValue(HKEY key, const std::string& name);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has; ERROR_FILE_NOT_FOUND when
// it is missing). Roots and read-only keys cannot be deleted.
long RegDeleteKey(HKEY root, const std::string& path);
// Values in the order they were first written; ERROR_NO_MORE_ITEMS past the last.
long RegEnumValue(HKEY key, std::uint32_t index, TRegValue& value);
long RegQueryValueCount(HKEY key, std::uint32_t& count);
// The names of the key's sub-keys (first level), in the store's order.
long RegEnumKeyNames(HKEY key, std::vector<std::string>& names);

// Where the store lives. The defaults are $XDG_CONFIG_HOME/orvik/registry (or ~/.config/...) for the
// user and the first folder of $XDG_CONFIG_DIRS (or /etc/xdg) + /orvik/registry for the machine.
// Setting either to empty restores its default. Open keys keep working on the new files.
void RegSetStoreFiles(const std::string& userFile, const std::string& machineFile);
std::string RegUserStoreFile();
std::string RegMachineStoreFile();

// The last problem with a store file (malformed, cannot be read or saved), empty when none.
std::string RegLastStoreError();

}  // namespace orvik
