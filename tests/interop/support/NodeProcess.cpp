/*
 * Starts a Node script with its stdout on a pipe and learns the server's port from the first line
 * written there. Failures while waiting for that line go through stop(), which kills and reaps the
 * child, closes the pipe and sets both handles back to -1. The signalling methods test the pid for
 * that value, so they do nothing when no process is running.
 */
#include "interop/support/NodeProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace interop {

NodeProcess::~NodeProcess() {
    stop();
}

bool NodeProcess::start(const std::string& script, const std::vector<std::string>& args) {
    stop();
    const std::string path = std::string(BRENVIA_SOURCE_DIR) + "/tests/interop/" + script;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        _error = "pipe failed";
        return false;
    }
    std::vector<std::string> argvText{"node", path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers refer to the strings in argvText, which must stay unchanged until the child
    // has called execvp.
    std::vector<char*> argv;
    for (std::string& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    _pid = fork();
    if (_pid == 0) {
        // The server goes with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execvp("node", argv.data());
        // _exit skips the exit handlers and stream buffers copied from the test process. The
        // parent then reads end of file and reports that the server exited.
        _exit(127);
    }
    // With the parent's write end closed, the child's exit shows up as end of file in read();
    // otherwise the loop below would wait out its 20 s.
    close(pipeFds[1]);
    _output = pipeFds[0];
    if (_pid < 0) {
        _error = "fork failed";
        return false;
    }

    // Read the first line: "listening <port>".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{_output, POLLIN, 0};
        // The remaining time is tested first because poll() takes a negative timeout as no limit
        // at all.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            _error = "server did not start in time";
            stop();
            return false;
        }
        char buffer[256];
        const ssize_t got = read(_output, buffer, sizeof buffer);
        if (got <= 0) {
            _error = "server exited before listening (is node on PATH and npm ci done?)";
            stop();
            return false;
        }
        line.append(buffer, static_cast<size_t>(got));
    }
    if (line.rfind("listening ", 0) != 0) {
        _error = "unexpected first line: " + line.substr(0, line.find('\n'));
        stop();
        return false;
    }
    // The prefix is 10 characters long and stoi stops at the newline, so "listening 8080\n" gives
    // 8080.
    _port = std::stoi(line.substr(10));
    return true;
}

void NodeProcess::stop() {
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    if (_output >= 0) {
        close(_output);
    }
    _pid = -1;
    _output = -1;
}

void NodeProcess::terminate(double seconds) {
    if (_pid > 0) {
        // A process frozen by pause() does not act on SIGTERM until it is resumed, so without
        // resume() it lasts until the deadline and is killed.
        kill(_pid, SIGTERM);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (waitpid(_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                return;
            }
            usleep(20000);
        }
        // The child is already reaped and its pid may be reused, so stop() below must only close
        // the pipe.
        _pid = -1;
    }
    stop();
}

void NodeProcess::pause() {
    if (_pid > 0) {
        kill(_pid, SIGSTOP);
    }
}

void NodeProcess::resume() {
    if (_pid > 0) {
        kill(_pid, SIGCONT);
    }
}

int unusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port field is still 0, which lets the kernel pick a free port; getsockname() then
    // reports it. Without a listen() call the socket accepts no connections.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace interop
