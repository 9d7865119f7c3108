// Replacing a small file whole, so that a crash, a full disk or a killed process leaves either the
// old file or the new one, never a truncated or empty one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

namespace zundial::platform {

// Writes `bytes` to a temporary file beside `file`, syncs it, renames it over `file` and syncs
// the directory. An existing file keeps its permissions; a new one is private to the user.
// `beforeClose`, when given, runs once the bytes are written and before the file is closed.
// False, with `file` untouched and no temporary file left, when any step fails.
bool replaceFile(const std::filesystem::path& file, const void* bytes, std::size_t length,
                 const std::function<void()>& beforeClose = {});

}  // namespace zundial::platform
