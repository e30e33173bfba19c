#pragma once

#include <string>

namespace interop {

// A self-signed certificate with its key, made by the openssl command in a fresh temporary
// folder (removed with the object).
class TestCertificate {
public:
    // subjectAltName as openssl writes it, e.g. "IP:127.0.0.1" or "DNS:other.example".
    explicit TestCertificate(const std::string& subjectAltName);
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    bool ok() const { return _ok; }
    const std::string& certFile() const { return _cert; }
    const std::string& keyFile() const { return _key; }

private:
    std::string _dir;
    std::string _cert;
    std::string _key;
    bool _ok = false;
};

} // namespace interop
