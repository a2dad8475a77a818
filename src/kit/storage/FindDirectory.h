// find_directory: the folders the program keeps its files in, as the Linux desktop names them.
//
// B_COMMON_SETTINGS_DIRECTORY and B_USER_SETTINGS_DIRECTORY are both the user's configuration
// folder: $XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config (the home folder
// from the password database when $HOME is unset or relative). B_USER_DIRECTORY is the home
// folder. The folder is only created (mode 0700, with missing parents) when `create` is true;
// otherwise its path is returned whether or not it exists.
#pragma once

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
