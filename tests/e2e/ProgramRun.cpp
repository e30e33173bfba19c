/*
 * Runs programs as child processes and reads what they print back from a log file, with a small
 * blocking HTTP GET beside them. After start has forked, waitForOutput and finish poll every 100
 * ms, one for text in the log, the other for the exit. Whichever of them reaps the child keeps its
 * wait status and sets _pid to -1, so no later call waits for or kills a process id the system may
 * have reused. The log outlives the process, so its text can still be searched after the end.
 */
#include "ProgramRun.h"

#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

ProgramRun::~ProgramRun() {
    finish(0);
}

bool ProgramRun::start(const std::string& command, const std::filesystem::path& log) {
    _log = log;
    // exec replaces the shell, so _pid names the command itself and a kill reaches it, not just a
    // shell in front of it.
    const std::string line = "exec " + command + " >" + log.string() + " 2>&1";
    _pid = fork();
    if (_pid == 0) {
        // Set before execl, because the setting carries over into the new program: if the test
        // dies without running destructors, the kernel kills the child.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    return _pid > 0;
}

bool ProgramRun::waitForOutput(const std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (output().find(text) != std::string::npos) {
            return true;
        }
        if (_pid > 0 && waitpid(_pid, &_status, WNOHANG) == _pid) {
            _pid = -1;
            // The program may have written the text between the read above and its exit, so the
            // log is read once more.
            return output().find(text) != std::string::npos;
        }
        if (_pid <= 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The exit is checked before the deadline, so finish(0) still returns the real status of a program
// that has already ended and kills one that is still running.
int ProgramRun::finish(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (_pid > 0) {
        if (waitpid(_pid, &_status, WNOHANG) == _pid) {
            _pid = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
            _pid = -1;
            _status = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A program that a signal ended gives -1 like one that never started; an earlier call's result
    // is returned again.
    return _status >= 0 && WIFEXITED(_status) ? WEXITSTATUS(_status) : -1;
}

std::string ProgramRun::output() const {
    std::ifstream in(_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ProgramRun::printed(const std::string& path) const {
    const std::string marker = "brenvia: texts " + path + " ";
    const std::string log = output();
    const std::size_t at = log.rfind(marker);
    std::vector<std::string> texts;
    if (at == std::string::npos) {
        return texts;
    }
    const std::size_t start = at + marker.size();
    rapidjson::Document array;
    array.Parse(log.substr(start, log.find('\n', start) - start).c_str());
    if (array.IsArray()) {
        for (const auto& text : array.GetArray()) {
            if (text.IsString()) {
                texts.emplace_back(text.GetString());
            }
        }
    }
    return texts;
}

std::string ProgramRun::tail() const {
    const std::string log = output();
    return log.size() > 3000 ? "..." + log.substr(log.size() - 3000) : log;
}

std::string startXvfb(ProgramRun& display, const std::filesystem::path& log) {
    display.start("Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24", log);
    // The number comes on a line of its own among Xvfb's warnings.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(display.output());
        for (std::string line; std::getline(lines, line);) {
            // good() is false when getline stopped at the end of the text instead of at a newline,
            // so a half-written number, such as "1" of "12", is not taken.
            if (!line.empty() && lines.good() &&
                line.find_first_not_of("0123456789") == std::string::npos) {
                return line;
            }
        }
        display.waitForOutput("\n", 0.2);
    }
    return "";
}

std::string httpGet(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return "";
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" makes the server end the connection after its reply, which is what
        // ends the recv loop below.
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    close(fd);
    const std::size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? "" : reply.substr(body + 4);
}

} // namespace e2e
