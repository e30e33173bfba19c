/*
 * Keeps settings of several types in one shared map. The typed getters go through get, where the
 * type of the default selects the variant alternative to look for.
 */
#include "engine/base/Configuration.h"

namespace engine {

Configuration* Configuration::getInstance() {
    static Configuration instance;
    return &instance;
}

template <typename T> T Configuration::get(const std::string& key, const T& defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) {
        return defaultValue;
    }
    // The stored type must match exactly, with no conversion: an int 1 read through getBool gives
    // the default.
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : defaultValue;
}

bool Configuration::getBool(const std::string& key, bool defaultValue) const {
    return get(key, defaultValue);
}

int Configuration::getInt(const std::string& key, int defaultValue) const {
    return get(key, defaultValue);
}

std::string Configuration::getString(const std::string& key,
                                     const std::string& defaultValue) const {
    return get(key, defaultValue);
}

void Configuration::setValue(const std::string& key, Value value) {
    // Replaces an existing entry together with its type, so a key that held an int can hold a
    // string afterwards.
    _values[key] = std::move(value);
}

bool Configuration::has(const std::string& key) const {
    return _values.count(key) != 0;
}

void Configuration::remove(const std::string& key) {
    _values.erase(key);
}

void Configuration::clear() {
    _values.clear();
}

} // namespace engine
