#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

// The run-time configuration map: in memory only, never written to storage.
// A getter returns its default when the key is absent or holds another type.
class Configuration {
public:
    using Value = std::variant<bool, int, std::string>;

    static Configuration* getInstance();

    bool getBool(const std::string& key, bool defaultValue) const;
    int getInt(const std::string& key, int defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;

    void setValue(const std::string& key, Value value);
    bool has(const std::string& key) const;
    void remove(const std::string& key);
    void clear();

private:
    template <typename T> T get(const std::string& key, const T& defaultValue) const;

    std::map<std::string, Value> _values;
};

} // namespace engine
