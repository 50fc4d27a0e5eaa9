/*
 * Looks through the descriptors of its own process for a socket with the given local and peer
 * ports and shuts down the first match in both directions. On Windows it does nothing and returns
 * false.
 */
#include "connectionreset.h"

#ifdef _WIN32

bool dropConnection(int, int)
{
    return false;
}

#else

#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace {

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    // Any other address family, a Unix socket for instance, gets a value that no real port has.
    return -1;
}

bool isConnection(int fd, int localPort, int remotePort)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    // Files and pipes fail at getsockname(), and a listening socket on the same local port fails
    // at getpeername(), so neither needs a filter of its own.
    return getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) == 0 && portOf(local) == localPort
        && getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 && portOf(peer) == remotePort;
}

std::vector<int> openDescriptors()
{
    std::vector<int> fds;
    // With an error code a missing /proc gives an empty loop instead of an exception, and the
    // fixed range below is tried.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        try {
            fds.push_back(std::stoi(entry.path().filename().string()));
        } catch (...) {
        }
    }
    if (fds.empty()) {
        for (int fd = 0; fd < 1024; ++fd)
            fds.push_back(fd);
    }
    return fds;
}

} // namespace

bool dropConnection(int localPort, int remotePort)
{
    for (int fd : openDescriptors()) {
        if (!isConnection(fd, localPort, remotePort))
            continue;
        // Abortive close: the peer sees the connection reset, not an answer.
        const linger abortive{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        shutdown(fd, SHUT_RDWR);
        return true;
    }
    return false;
}

#endif
