/*
 * Keeps probe output as plain strings in call order, so a test can compare the whole sequence or
 * ask for one exact entry.
 */
#pragma once

#include <string>
#include <vector>

namespace support {

// Records what probes saw, in order.
struct EventLog {
    std::vector<std::string> entries;

    void add(const std::string& entry) { entries.push_back(entry); }
    bool contains(const std::string& entry) const {
        for (const auto& e : entries) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }
    void clear() { entries.clear(); }
};

} // namespace support
