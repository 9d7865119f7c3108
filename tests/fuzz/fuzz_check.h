// A rule the phone keeps whatever its input. A broken rule aborts, so that libFuzzer keeps the
// input as a crash and says which rule broke.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zundial::fuzz {

inline void require(bool kept, const char* rule) {
    if (!kept) {
        std::fprintf(stderr, "rule broken: %s\n", rule);
        std::abort();
    }
}

}  // namespace zundial::fuzz
