/*
 * Finds the phone's data directory from the environment, then creates and enters a directory one
 * path component at a time.
 */
#include "app/data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zundial::app {

std::filesystem::path phoneDataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute value is taken: a relative or empty XDG_DATA_HOME falls back to HOME, and a
    // missing or relative HOME falls back to /.
    if (data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "zundial";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] == '/' ? home : "/") / ".local" /
           "share" / "zundial";
}

std::string enterDirectory(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        // Each prefix is made in turn, so /a/b creates /a, then /a/b; one that exists already is
        // passed over.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot create " + partial.string() + ": " + std::strerror(errno);
        }
    }
    if (::chdir(directory.c_str()) != 0) {
        return "cannot enter " + directory.string() + ": " + std::strerror(errno);
    }
    return {};
}

}  // namespace zundial::app
