#pragma once

#include <string>

namespace app {

// What the command line asks of the program.
struct Options {
    bool help = false;
    bool headless = false;
    int width = 600;
    int height = 854;
    // Where the window opens: "" centred, "left" or "right" in that half of the display.
    std::string side;
    // The development player the Facebook login signs in; "" keeps the setting.
    std::string user;
    // The password of that player; "" takes BRENVIA_PASSWORD or the password seed file.
    std::string password;
    // Start as if opened from a notification carrying this message.
    std::string pushMessage;
    std::string scriptFile;
    std::string screenshotDir = "screenshots";
    // Frames to run before ending; 0 runs until the game ends.
    long frames = 0;
};

// False with a reason for an unknown flag, a missing value or a value that does not fit.
bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error);

// The text of --help.
std::string usage(const std::string& program);

} // namespace app
