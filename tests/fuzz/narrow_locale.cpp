// Every fuzz target runs in a UTF-8 locale, as the phone usually does: narrow text then has
// multi-byte characters, whose cutting and conversion are the likeliest places to go wrong.
#include <clocale>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::fputs("the C.UTF-8 locale is missing\n", stderr);
        std::abort();
    }
    return 0;
}
