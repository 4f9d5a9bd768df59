// MalformedRequestTests.cpp - bytes that are not a request, sent to the agent's control port, the helper's
// port and the agent's Apple-event port: each is dropped with one line on standard error naming the port
// and the reason, and the next well-formed request is served.
#include "HostileSupport.h"

#include <XvfbDisplay.h>

#include <functional>
#include <unistd.h>

using namespace agentdesktop;
using namespace hostile;

namespace {

struct MalformedCase {
    const char* what;
    std::string bytes;
    bool hangUp;        // the sender closes its side after the bytes
    Answer answer;      // what the sender sees: the connection closed, or a reply without data
    const char* logged; // the reason on the line
};

// Faults of the framing, which every port's server refuses alike.
std::vector<MalformedCase> framingCases() {
    return {
        {"garbage", std::string("GET / HTTP/1.1\r\nHost: agent\r\n\r\n"), false, Answer::closed, "bad magic"},
        {"oversized length", frame(kRequest | kHasData, 1, "", (16 << 20) + 1), false, Answer::closed,
         "oversized"},
        {"a reply sent as a request", frame(kReply, 1), false, Answer::closed, "bad flags"},
        {"unknown flags", frame(kRequest | (1u << 9), 1), false, Answer::closed, "bad flags"},
        {"data without its flag", frame(kRequest, 1, "abc"), false, Answer::closed,
         "data without the data flag"},
        {"truncated data", frame(kRequest | kHasData, 1, "", 100) + "only part", true, Answer::closed,
         "truncated message"},
        {"closed within the header", std::string("KVMP\x01\x00", 6), true, Answer::closed,
         "truncated message"},
    };
}

class MalformedRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox); }

    std::unique_ptr<ChildProcess> startAgent() {
        writePreferences(home.configHome(), {kKeyF5});
        installRecorder(home.dataHome());
        return startServingAgent(home, pluginLog);
    }

    // Sends each case on a connection of its own; after each, the log has gained its line and a
    // well-formed request is answered.
    void expectDroppedAndServedOn(const std::string& port, const std::vector<MalformedCase>& cases,
                                  const std::string& wellFormed, const std::function<std::string()>& errors) {
        for (const MalformedCase& bad : cases) {
            SCOPED_TRACE(bad.what);
            size_t before = linesWith(errors(), port, bad.logged);
            int fd = connectToPort(port);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(sendAndListen(fd, bad.bytes, bad.hangUp), bad.answer);
            close(fd);
            EXPECT_TRUE(eventually([&] { return linesWith(errors(), port, bad.logged) == before + 1; }))
                << errors();

            int good = connectToPort(port);
            ASSERT_GE(good, 0);
            EXPECT_EQ(sendAndListen(good, wellFormed, false), Answer::reply);
            close(good);
        }
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
};

} // namespace

TEST_F(MalformedRequestTest, TheAgentsControlPortDropsAndLogsThemAndServesOn) {
    auto agent = startAgent();
    std::vector<MalformedCase> cases = framingCases();
    cases.push_back({"an unknown message ID", frame(kRequest | kWantsReply, 7), false, Answer::reply,
                     "ignored a message with unknown ID 7"});
    expectDroppedAndServedOn(kControlPortName, cases, frame(kRequest | kWantsReply, 1),
                             [&] { return agent->errors(); });

    // Still at work: a press runs its command.
    pressWithControl(kKeyF5);
    EXPECT_TRUE(waitForLog(pluginLog, "HandleSelection 1")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(MalformedRequestTest, TheAgentsAppleEventPortDropsAndLogsThemAndServesOn) {
    auto agent = startAgent();
    const std::string port = appleEventPortOf(agent->pid());
    std::vector<MalformedCase> cases = framingCases();
    cases.push_back({"an unknown message ID", frame(kRequest | kWantsReply, 7), false, Answer::reply,
                     "dropped a message with ID 7"});
    cases.push_back({"no event", frame(kRequest | kWantsReply, 'aevt'), false, Answer::reply,
                     "dropped a message without an event"});
    cases.push_back({"bytes that are no event",
                     frame(kRequest | kWantsReply | kHasData, 'aevt', "not an event, no"), false,
                     Answer::reply, "bytes that are not an Apple event"});
    // A well-formed event that the agent has no handler for is still answered (with an error).
    expectDroppedAndServedOn(port, cases, appleEventFrame('KVts', 'ping', agent->pid()),
                             [&] { return agent->errors(); });
    EXPECT_TRUE(agent->isRunning());
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// Any message ID is the helper's one request, so only the framing can be wrong.
TEST_F(MalformedRequestTest, TheHelpersPortDropsAndLogsThemAndServesOn) {
    HelperApplication application(home.root() / "application.err");
    ASSERT_TRUE(application.waitUntilServing()) << application.errors();
    ASSERT_EQ(application.process().command("entry 0 -1 some text"), "done");
    expectDroppedAndServedOn(application.portName(), framingCases(), frame(kRequest | kWantsReply, 0),
                             [&] { return application.errors(); });
}
