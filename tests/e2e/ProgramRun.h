#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// One `brenvia` process of a play: started through the shell with its output in a log file,
// watched while it runs, reaped when it ends (killed with its test if need be).
class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs `command` (a shell command line) with stdout and stderr going to `log`.
    bool start(const std::string& command, const std::filesystem::path& log);
    // True once the log holds `text`; false when the program ended or the time ran out first.
    bool waitForOutput(const std::string& text, double seconds);
    // The exit status once the program ended, or -1 (and the program killed) after `seconds`.
    int finish(double seconds);
    std::string output() const;
    // The texts of the last "print PATH" step: `brenvia: texts PATH [...]`.
    std::vector<std::string> printed(const std::string& path) const;
    // The end of the log: the failed step, its screen and screenshot.
    std::string tail() const;

private:
    pid_t _pid = -1;
    int _status = -1;
    std::filesystem::path _log;
};

// Starts an X server of its own in `display` (Xvfb -displayfd, 1280x1024); its display number,
// or "" when it did not come up within 20 s.
std::string startXvfb(ProgramRun& display, const std::filesystem::path& log);

// A GET on loopback; the reply body, or "" when there is none.
std::string httpGet(int port, const std::string& target);

} // namespace e2e
