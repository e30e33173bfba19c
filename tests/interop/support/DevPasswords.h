#pragma once

#include <string>

namespace interop {

// The password seed file that the development servers of this test process share:
// BRENVIA_PASSWORDS_FILE, set on first use to a file of this process (removed at its exit), so
// every server, script and program it starts afterwards reads the same one. The first server
// writes it.
const std::string& devPasswordsFile();

// The player's password from that file; "" when the file or the player is missing.
std::string devPassword(const std::string& user);

} // namespace interop
