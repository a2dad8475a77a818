// find_directory: the folders the program keeps its files in, as the Linux desktop names them.
//
// B_COMMON_SETTINGS_DIRECTORY and B_USER_SETTINGS_DIRECTORY are both the user's configuration
// folder: $XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config (the home folder
// from the password database when $HOME is unset or relative). B_USER_DIRECTORY is the home
// folder. The folder is only created (mode 0700, with missing parents) when `create` is true;
// otherwise its path is returned whether or not it exists.
//
// kit::XdgFolder and kit::MakeFolders are the same lookup and the same folder making for the
// kit's other desktop folders (the recent documents' data folder).
#pragma once

#include <string>

#include "StorageDefs.h"

class BPath;

enum directory_which : int32 {
	B_USER_DIRECTORY = 3000,
	B_USER_SETTINGS_DIRECTORY = 3006,
	B_COMMON_SETTINGS_DIRECTORY = 2007,
};

// `volume` is accepted for the callers' sake and not used.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        void* volume = nullptr);

namespace kit
{
// The XDG base folder `variable` names (XDG_CONFIG_HOME, XDG_DATA_HOME…) when it holds an
// absolute path, else `belowHome` ("/.config", "/.local/share") appended to the home folder.
status_t XdgFolder(const char* variable, const char* belowHome, std::string* folder);
// mkdir -p: the folders of `path` that are missing are made, private to the user (mode 0700);
// B_NOT_A_DIRECTORY when `path` is something else.
status_t MakeFolders(const std::string& path);
} // namespace kit
