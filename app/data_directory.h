// The phone's data directory, where a phone started from the desktop's menu keeps its phone book:
// $XDG_DATA_HOME/zundial, or ~/.local/share/zundial when XDG_DATA_HOME is unset or not absolute.
#pragma once

#include <filesystem>
#include <string>

namespace zundial::app {

std::filesystem::path phoneDataDirectory();

// Creates the directory where it is missing (each new folder private to the user, mode 0700) and
// makes it the process's current directory. Returns an empty text, or why it could not.
std::string enterDirectory(const std::filesystem::path& directory);

}  // namespace zundial::app
