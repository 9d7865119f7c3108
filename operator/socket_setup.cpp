#include "operator/socket_setup.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zundial::operator_side {
namespace {

std::string describe(const char* what, const char* address, std::uint16_t port) {
    return std::string("cannot ") + what + " " + address + ":" + std::to_string(port) + ": " +
           std::strerror(errno);
}

// Creates a non-blocking socket of `type` bound to address:port.
UniqueFd openBound(int type, bool reuseAddress, const char* address, std::uint16_t port,
                   std::string& error) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &endpoint.sin_addr) != 1) {
        error = std::string("cannot bind ") + address + ":" + std::to_string(port) +
                ": not an IPv4 address";
        return {};
    }
    UniqueFd fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = describe("create a socket for", address, port);
        return {};
    }
    if (reuseAddress) {
        int on = 1;
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
            error = describe("set SO_REUSEADDR on", address, port);
            return {};
        }
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
        error = describe("bind", address, port);
        return {};
    }
    return fd;
}

}  // namespace

UniqueFd openTcpListener(const char* address, std::uint16_t port, std::string& error) {
    // SO_REUSEADDR lets a restarted operator bind while old connections sit in TIME_WAIT; a
    // second operator still fails, since the port has a listener.
    UniqueFd fd = openBound(SOCK_STREAM, true, address, port, error);
    if (fd.valid() && ::listen(fd.get(), SOMAXCONN) != 0) {
        error = describe("listen on", address, port);
        return {};
    }
    return fd;
}

UniqueFd openUdpSocket(const char* address, std::uint16_t port, std::string& error) {
    return openBound(SOCK_DGRAM, false, address, port, error);
}

bool setNoDelay(int fd) {
    int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

std::string endpointText(const sockaddr_in& endpoint) {
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &endpoint.sin_addr, address, sizeof address);
    return std::string(address) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

}  // namespace zundial::operator_side
