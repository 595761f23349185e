#pragma once
// The caller-ID simulator's local socket: where it is, and the sending side that the
// command-line tool (and the tests) use. Commands are lines of text; the simulator answers
// each command with one line, "ok" or "ok: ..." on success and "error: ..." otherwise.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace cidrsim {

// POS_CIDR_SIM_SOCKET when set, else $XDG_RUNTIME_DIR/pos_cidr_sim, else /tmp/pos_cidr_sim-<uid>.
inline std::string socketPath()
{
    if (const char* set = std::getenv("POS_CIDR_SIM_SOCKET"); set && *set)
        return set;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/pos_cidr_sim";
    return "/tmp/pos_cidr_sim-" + std::to_string(::getuid());
}

// Sends the commands (one or more lines) to the simulator at path and reads every answer
// until the simulator closes. False, with *error set, when the simulator cannot be reached.
inline bool exchange(const std::string& path, const std::string& commands, std::string* answers, std::string* error)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        *error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        *error = "cannot reach the simulator at " + path + ": " + std::strerror(errno) +
                 " (is the desk running with its caller panel shown?)";
        ::close(fd);
        return false;
    }
    // A script may wait up to a minute between commands.
    timeval limit{90, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    std::string text = commands;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = std::string("send: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        sent += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    answers->clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = std::string("no answer from the simulator: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        answers->append(buf, std::size_t(n));
    }
    ::close(fd);
    return true;
}

} // namespace cidrsim
