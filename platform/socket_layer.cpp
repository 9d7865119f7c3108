/*
 * Tells a receive that failed only because nothing waits (EAGAIN or EWOULDBLOCK) from a real
 * failure.
 */
#include "platform/socket_layer.h"

#include <cerrno>

namespace zundial::platform {

bool ReceiveResult::wouldBlock() const {
    return bytes < 0 && (error == EAGAIN || error == EWOULDBLOCK);
}

}  // namespace zundial::platform
