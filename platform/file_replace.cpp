#include "platform/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zundial::platform {
namespace {

bool writeAll(int fd, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFile(const std::filesystem::path& file, const void* bytes, std::size_t length,
                 const std::function<void()>& beforeClose) {
    // A bare file name means the current directory, for the file and its temporary one.
    std::filesystem::path directory = file.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created private to the user
    if (fd < 0) {
        return false;
    }
    struct stat old {};
    bool written = (::stat(file.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                   writeAll(fd, static_cast<const unsigned char*>(bytes), length) &&
                   ::fsync(fd) == 0;
    if (beforeClose) {
        beforeClose();
    }
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts once the directory that holds it is synced.
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace zundial::platform
