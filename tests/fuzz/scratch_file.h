// One file in a private directory of the fuzz run, rewritten for every input; the directory goes
// when the run ends. It lives in memory (/dev/shm) where there is one, so that the many writes of
// a run cost little and wear no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace zundial::fuzz {

class ScratchFile {
public:
    explicit ScratchFile(const char* name);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Replaces the file's content with the bytes; aborts when it cannot, as the input would
    // then not reach the phone.
    void write(const std::uint8_t* bytes, std::size_t size);
    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

}  // namespace zundial::fuzz
