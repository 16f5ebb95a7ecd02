// An HTTP server on a loopback port for the download tests. It never blocks: the test steps
// it in turn with the downloads, so nothing runs behind the test's back. Each path has a fixed
// answer (the whole response); a path without one gets `otherwise`, and an empty answer is
// never given at all: that download waits until it gives up.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

class LoopbackServer {
public:
    std::map<std::string, std::string> answers;  // by path
    std::string otherwise;

    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        fcntl(listener_, F_SETFL, O_NONBLOCK);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackServer() {
        for (auto& c : conns_) close(c.fd);
        if (listener_ >= 0) close(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }  // 0 when no port could be opened
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // A response with its length; `extra` holds further header lines, each ending in CRLF.
    static std::string reply(const char* status, const std::string& body, const std::string& extra = {}) {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }
    static std::string ok(const std::string& body) { return reply("200 OK", body); }

    // Accepts, reads requests and writes answers as far as it can without waiting.
    void step() {
        for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
            conns_.push_back(Conn{fd, {}, {}, 0, false});
        }
        for (auto& c : conns_) {
            char buf[4096];
            for (ssize_t got; !c.answered && (got = read(c.fd, buf, sizeof buf)) > 0;) c.in.append(buf, got);
            if (!c.answered && c.in.find("\r\n\r\n") != std::string::npos) {
                c.answered = true;
                c.out = answer(c.in.substr(4, c.in.find(' ', 4) - 4));
            }
            while (c.sent < c.out.size()) {
                ssize_t put = write(c.fd, c.out.data() + c.sent, c.out.size() - c.sent);
                if (put <= 0) break;
                c.sent += put;
            }
            if (!c.out.empty() && c.sent == c.out.size()) {
                close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(conns_, [](const Conn& c) { return c.fd < 0; });
    }

private:
    struct Conn {
        int fd = -1;
        std::string in, out;
        std::size_t sent = 0;
        bool answered = false;
    };
    const std::string& answer(const std::string& path) const {
        auto it = answers.find(path);
        return it != answers.end() ? it->second : otherwise;
    }

    int listener_ = -1;
    int port_ = 0;
    std::vector<Conn> conns_;
};
