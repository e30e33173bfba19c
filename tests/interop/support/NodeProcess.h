#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace interop {

// A Node.js script run as a child process (node found on PATH). The script prints
// "listening <port>" on its first line once it accepts connections.
class NodeProcess {
public:
    NodeProcess() = default;
    ~NodeProcess();
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    // Starts tests/interop/<script> with the arguments and waits for its port; false with the
    // reason in error() when it does not come up.
    bool start(const std::string& script, const std::vector<std::string>& args = {});
    // Kills the process and reaps it.
    void stop();
    // Asks the process to stop (SIGTERM), so that it stops what it started; kills it when it has
    // not ended after `seconds`.
    void terminate(double seconds);
    // Freezes and thaws the process (SIGSTOP, SIGCONT): its sockets stay open but silent.
    void pause();
    void resume();

    int port() const { return _port; }
    pid_t pid() const { return _pid; }
    const std::string& error() const { return _error; }

private:
    pid_t _pid = -1;
    int _output = -1;
    int _port = 0;
    std::string _error;
};

// A loopback port nobody listens on (bound once, then released).
int unusedLoopbackPort();

} // namespace interop
