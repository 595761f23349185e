#pragma once
// A small caller-ID server speaking the NCID protocol, for tests: it listens on 127.0.0.1
// (a free port chosen by the system), greets each client that connects and sends whatever
// text the test gives it. It can drop the client, stop listening (so that connecting is
// refused) and listen again on the same port. Plain POSIX and std::thread; no test
// framework inside, so that any test program can use it.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakencid {

class FakeNcidServer {
public:
    static constexpr const char* standardGreeting =
        "200 NCID Server: fake 1.0\r\n"
        "CIDLOG: *DATE*01022023*TIME*0900*LINE*POTS*NMBR*5550001*MESG*NONE*NAME*OLD*\r\n"
        "250 End of call log\r\n"
        "300 End of server startup\r\n";

    explicit FakeNcidServer(std::string greeting = standardGreeting) : greeting_(std::move(greeting))
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe");
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
        listen();
        thread_ = std::thread([this] { run(); });
    }

    ~FakeNcidServer()
    {
        stop_ = true;
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
        thread_.join();
        std::lock_guard lock(mutex_);
        if (client_ >= 0)
            ::close(client_);
        if (listen_ >= 0)
            ::close(listen_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    int port() const { return port_; }

    // How many clients were accepted so far.
    int connections() const
    {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

    // Waits until at least n clients were accepted (and greeted); false after ms.
    bool waitForConnections(int n, int ms = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return accepted_ >= n && client_ >= 0; });
    }

    // Sends text to the client now connected; false when there is none.
    bool send(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        if (client_ < 0)
            return false;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(client_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    // Closes the connection with the client (the server goes on listening).
    void drop()
    {
        std::lock_guard lock(mutex_);
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }

    // Stops listening: connecting is refused until listenAgain().
    void stopListening()
    {
        std::lock_guard lock(mutex_);
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
        wake();
    }

    void listenAgain()
    {
        std::lock_guard lock(mutex_);
        listen();
        wake();
    }

private:
    void wake()
    {
        const char c = 2;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
    }

    // Called with the lock held (or before the thread starts).
    void listen()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port_));
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listen_, 8) != 0)
            throw std::runtime_error(std::string("fake NCID server cannot listen: ") + std::strerror(errno));
        socklen_t len = sizeof(addr);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }

    void run()
    {
        while (!stop_) {
            int listening;
            {
                std::lock_guard lock(mutex_);
                listening = listen_;
            }
            pollfd p[2] = {{wakeRead_, POLLIN, 0}, {listening, POLLIN, 0}};
            if (::poll(p, listening >= 0 ? 2 : 1, -1) < 0)
                continue;
            if (p[0].revents) {
                char buf[64];
                while (::read(wakeRead_, buf, sizeof(buf)) > 0) {
                }
                continue;
            }
            std::lock_guard lock(mutex_);
            if (listen_ < 0 || listen_ != listening)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (client_ >= 0)
                ::close(client_);
            client_ = fd;
            [[maybe_unused]] const ssize_t n = ::send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
            ++accepted_;
            changed_.notify_all();
        }
    }

    const std::string greeting_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
    int accepted_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

} // namespace fakencid
