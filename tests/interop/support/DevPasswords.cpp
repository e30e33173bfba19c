/*
 * Settles once per process which password file is in use, taking the environment's choice or
 * publishing a path of its own, and looks players up in it. The file is read again on each lookup,
 * so a password written after the first call is still found.
 */
#include "DevPasswords.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace interop {

namespace {

struct OwnFile {
    std::string path;
    ~OwnFile() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

} // namespace

const std::string& devPasswordsFile() {
    // Its path is filled in only when the file is this process's own, so one named by the
    // environment is not deleted at exit.
    static OwnFile own;
    static const std::string file = [] {
        // An empty variable counts as unset and is overwritten below.
        if (const char* set = std::getenv("BRENVIA_PASSWORDS_FILE"); set && *set) {
            return std::string(set);
        }
        own.path = (std::filesystem::temp_directory_path() /
                    ("brenvia-test-passwords-" + std::to_string(getpid()) + ".json"))
                       .string();
        setenv("BRENVIA_PASSWORDS_FILE", own.path.c_str(), 1);
        return own.path;
    }();
    return file;
}

std::string devPassword(const std::string& user) {
    std::ifstream in(devPasswordsFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    // A missing file reads as empty text, which fails to parse and leaves a document that is not
    // an object.
    if (!doc.IsObject() || !doc.HasMember("passwords") || !doc["passwords"].IsObject()) {
        return "";
    }
    const rapidjson::Value& passwords = doc["passwords"];
    const auto it = passwords.FindMember(user.c_str());
    return it != passwords.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

} // namespace interop
