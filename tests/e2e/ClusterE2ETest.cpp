#include "ProgramFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

// The programs against the server run as a cluster: two server processes behind HAProxy on
// redis-server and PostgreSQL (e2e_server.js --cluster 2).
class ClusterE2ETest : public e2e::ProgramFixture {
protected:
    std::vector<std::string> serverFlags() const override { return {"--cluster", "2"}; }

    // The game and push ports of server process `index`, straight past HAProxy.
    e2e::Endpoint process(unsigned index) {
        rapidjson::Document doc;
        doc.Parse(e2e::httpGet(controlPort, "/cluster").c_str());
        const bool known = doc.IsObject() && doc.HasMember("servers") && doc["servers"].IsArray() &&
                           doc["servers"].Size() > index && doc["servers"][index].IsObject();
        EXPECT_TRUE(known) << "no server process " << index;
        if (!known) {
            return {};
        }
        const rapidjson::Value& s = doc["servers"][index];
        const bool ports = s.HasMember("port") && s["port"].IsInt() && s.HasMember("pushPort") &&
                           s["pushPort"].IsInt();
        EXPECT_TRUE(ports) << "server process " << index << " without its ports";
        return ports ? e2e::Endpoint{s["port"].GetInt(), s["pushPort"].GetInt()} : e2e::Endpoint{};
    }
};

// The host plays through the first process, the guest through the second: the challenge made
// through one reaches the push stream held by the other and its popup, both channels are
// held by different processes, and the results agree with each other and with the stored game.
TEST_F(ClusterE2ETest, LivePlayersOnDifferentProcessesFromThePopupToAgreeingResults) {
    const e2e::Endpoint first = process(0);
    const e2e::Endpoint second = process(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(first.port, second.port);
    playLive("headless", first, second);
}

} // namespace
