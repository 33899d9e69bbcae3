#pragma once
// Header-only so that benchmarks, which do not link the test support library, can use it too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace QuillTest {

// The local HTTP server of tests/support/http_server.py (its routes are listed at the top
// of that script), started on an ephemeral 127.0.0.1 port for the lifetime of the object
// and killed by the destructor. It also ends by itself when this process dies.
class HttpTestServer {
public:
    // Serves the folder root. The interpreter is QB_PYTHON when the build defines it.
    explicit HttpTestServer(const std::string& root) {
#ifdef QB_PYTHON
        const std::string python = QB_PYTHON;
#else
        const std::string python = "python3";
#endif
        const std::string script = std::string(QB_SOURCE_DIR) + "/tests/support/http_server.py";
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<std::string> args = {python, script, "--root", root, "--exit-on-stdin-eof"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        stdin_ = toChild[1];
        if (rc != 0) {
            close(fromChild[0]);
            pid_ = -1;
            Stop();
            throw std::runtime_error("cannot start " + python + ": " + std::strerror(rc));
        }
        std::string line = ReadFirstLine(fromChild[0], std::chrono::seconds(20));
        close(fromChild[0]);
        try {
            port_ = std::stoi(line);
        } catch (const std::exception&) {
            Stop();
            throw std::runtime_error("the test HTTP server did not report its port (got \"" + line + "\")");
        }
    }

    ~HttpTestServer() { Stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (path begins with "/").
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // The body bytes the generated routes send: byte i is i % 251.
    static std::string Pattern(size_t size, size_t offset = 0) {
        std::string out(size, '\0');
        for (size_t i = 0; i < size; ++i) out[i] = char((offset + i) % 251);
        return out;
    }

    // The body of a GET of path, over a plain HTTP/1.0 socket exchange that does not go
    // through the engine (for reading /_/stats and the like).
    std::string Get(const std::string& path) const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("socket failed");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string response;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                char buffer[4096];
                for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, size_t(n));
            }
        }
        close(fd);
        size_t bodyStart = response.find("\r\n\r\n");
        if (bodyStart == std::string::npos) throw std::runtime_error("no answer from the test HTTP server for " + path);
        return response.substr(bodyStart + 4);
    }

private:
    static std::string ReadFirstLine(int fd, std::chrono::seconds limit) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (line.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
            char c[64];
            ssize_t n = read(fd, c, sizeof c);
            if (n <= 0) break;
            line.append(c, size_t(n));
        }
        return line.substr(0, line.find('\n'));
    }

    void Stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace QuillTest
