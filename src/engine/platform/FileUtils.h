#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Resolves resource names against a root and search paths, reads and writes files,
// and owns the writable folder (a per-user data folder unless set).
class FileUtils {
public:
    static FileUtils* getInstance();

    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return _resourceRoot; }
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // Absolute path of an existing file or folder, or "" when none is found.
    std::string fullPathForFilename(const std::string& name) const;

    bool isFileExist(const std::string& name) const;
    bool isDirectoryExist(const std::string& name) const;
    bool createDirectory(const std::string& path) const;

    // An empty result means the file is missing or unreadable (or empty).
    std::string getStringFromFile(const std::string& name) const;
    std::vector<std::uint8_t> getDataFromFile(const std::string& name) const;
    bool writeDataToFile(const std::vector<std::uint8_t>& data, const std::string& path) const;
    bool writeStringToFile(const std::string& data, const std::string& path) const;

    // Always ends with "/".
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    FileUtils();

    std::string _resourceRoot;
    std::vector<std::string> _searchPaths;
    std::string _writablePath;
};

} // namespace engine
