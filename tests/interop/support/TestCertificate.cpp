/*
 * Makes a folder of its own, runs openssl there once and records in _ok whether the command
 * succeeded; the destructor removes the folder with everything in it.
 */
#include "interop/support/TestCertificate.h"

#include <cstdlib>
#include <filesystem>

namespace interop {

TestCertificate::TestCertificate(const std::string& subjectAltName) {
    char pattern[] = "/tmp/brenvia-cert-XXXXXX";
    // mkdtemp writes the final name into the array. On failure _ok stays false and _dir stays
    // empty, so the destructor has nothing to remove.
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    _dir = pattern;
    _cert = _dir + "/cert.pem";
    _key = _dir + "/key.pem";
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=brenvia-test -addext subjectAltName=" +
        subjectAltName + " -keyout " + _key + " -out " + _cert + " >/dev/null 2>&1";
    _ok = std::system(command.c_str()) == 0;
}

TestCertificate::~TestCertificate() {
    if (!_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }
}

} // namespace interop
