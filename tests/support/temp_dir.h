// A private directory for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace zundial::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zundial::test
