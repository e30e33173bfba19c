/*
 * Turns resource names into paths and moves whole files between disk and memory. Reads go through
 * the name lookup, while writes and folder creation take the path exactly as given. Folder strings
 * pass through one helper that ends them with a slash, so the rest of the code joins paths by
 * plain concatenation. One shared instance holds the root, the search paths and the writable
 * folder.
 */
#include "engine/platform/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

namespace {

std::string withSlash(std::string path) {
    // An empty path stays empty, so setting an empty writable path brings back the default folder
    // in getWritablePath.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string defaultWritablePath() {
    // The second test skips a variable that is set but empty, which would otherwise give a path
    // relative to the current folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return withSlash(std::string(data)) + "brenvia/";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return withSlash(std::string(home)) + ".local/share/brenvia/";
    }
    return withSlash(fs::temp_directory_path().string()) + "brenvia/";
}

template <typename Container> bool readAll(const std::string& path, Container& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // The size serves just to reserve memory; the read runs to the end of the stream, so a failed
    // size query does no harm.
    if (!ec) {
        out.reserve(static_cast<std::size_t>(size));
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

template <typename Container> bool writeAll(const Container& data, const std::string& path) {
    // Truncation replaces the old content. The stream does not create folders, so the parent has
    // to exist, for example through createDirectory.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

} // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

FileUtils::FileUtils() : _resourceRoot(withSlash(fs::current_path().string())) {
}

void FileUtils::setResourceRoot(const std::string& root) {
    _resourceRoot = withSlash(root);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (const auto& path : paths) {
        _searchPaths.push_back(withSlash(path));
    }
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), withSlash(path));
    } else {
        _searchPaths.push_back(withSlash(path));
    }
}

// Absolute names skip the search. Others try each search path in order, then the resource root,
// and the first hit wins, so a path added at the front overrides the same name further back.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return "";
    }
    std::error_code ec;
    if (name.front() == '/') {
        return fs::exists(name, ec) ? name : "";
    }
    for (const auto& dir : _searchPaths) {
        // A relative search path hangs below the root: root "/game/", path "hd/" and name "a.png"
        // give "/game/hd/a.png".
        const std::string base = dir.front() == '/' ? dir : _resourceRoot + dir;
        const std::string candidate = base + name;
        if (fs::exists(candidate, ec)) {
            return candidate;
        }
    }
    const std::string candidate = _resourceRoot + name;
    return fs::exists(candidate, ec) ? candidate : "";
}

bool FileUtils::isFileExist(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool FileUtils::isDirectoryExist(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileUtils::createDirectory(const std::string& path) const {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the outcome, so a folder that was there before counts as success.
    return fs::is_directory(path, ec);
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    std::string data;
    const std::string path = fullPathForFilename(name);
    if (path.empty() || !readAll(path, data)) {
        return "";
    }
    return data;
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(const std::string& name) const {
    std::vector<std::uint8_t> data;
    const std::string path = fullPathForFilename(name);
    if (path.empty() || !readAll(path, data)) {
        return {};
    }
    return data;
}

bool FileUtils::writeDataToFile(const std::vector<std::uint8_t>& data,
                                const std::string& path) const {
    return writeAll(data, path);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& path) const {
    return writeAll(data, path);
}

std::string FileUtils::getWritablePath() const {
    return _writablePath.empty() ? defaultWritablePath() : _writablePath;
}

void FileUtils::setWritablePath(const std::string& path) {
    _writablePath = withSlash(path);
}

} // namespace engine
