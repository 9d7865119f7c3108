// The call state that the whole phone consults: 0 idle, 1 placing, otherwise the type of the last
// message received on the control connection, sign-extended (2 proceeding, 3 ringing,
// 4 connected, 5 released by the server, 8 a text, or any other type as it came); 9 while the
// main window is being destroyed. The call control writes it on the window thread; the voice
// path reads it there and on the sound system's capture thread, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace zundial::protocol {

using CallState = std::atomic<std::int32_t>;

// The values besides the received message types.
inline constexpr std::int32_t CallIdle = 0;
inline constexpr std::int32_t CallPlacing = 1;
inline constexpr std::int32_t CallClosingDown = 9;

}  // namespace zundial::protocol
