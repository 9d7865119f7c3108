/*
 * Makes a private directory with mkdtemp, under /dev/shm when that is a writable directory and
 * under the system temp directory otherwise, and holds one named file path inside it. write
 * empties and refills that file for each input, looping until partial writes have taken every
 * byte. The destructor removes the whole directory and ignores any error.
 */
#include "tests/fuzz/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "tests/fuzz/fuzz_check.h"

namespace zundial::fuzz {
namespace {

std::filesystem::path scratchParent() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchFile::ScratchFile(const char* name) {
    std::string pattern = (scratchParent() / "zundial-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a private scratch directory can be made");
    directory_ = pattern;
    path_ = directory_ / name;
}

ScratchFile::~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void ScratchFile::write(const std::uint8_t* bytes, std::size_t size) {
    // O_TRUNC drops the tail of a longer earlier input, so the file holds exactly this input.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "the scratch file can be written");
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        require(n > 0, "the scratch file takes the whole input");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace zundial::fuzz
