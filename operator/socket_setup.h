// Opening the operator's sockets. Every failure comes back as a message naming the address and
// port, because a server that quietly listens on fewer endpoints would let tests pass wrongly.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "operator/unique_fd.h"

namespace zundial::operator_side {

// A non-blocking TCP socket listening on address:port; invalid on failure, with `error` set.
UniqueFd openTcpListener(const char* address, std::uint16_t port, std::string& error);

// A non-blocking UDP socket bound to address:port; invalid on failure, with `error` set. It
// does not take SO_REUSEADDR, so that a second operator cannot share the voice port unnoticed.
UniqueFd openUdpSocket(const char* address, std::uint16_t port, std::string& error);

// Sets TCP_NODELAY so that each message leaves in a segment of its own at once.
bool setNoDelay(int fd);

// "a.b.c.d:port".
std::string endpointText(const sockaddr_in& endpoint);

}  // namespace zundial::operator_side
