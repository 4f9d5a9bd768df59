// RawPort.h - talking to a message port's socket byte by byte, to send what a well-behaved sender never
// would, and running such a sender as another user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hostile {

// The socket file that serves the port of this user named `name`; empty when there is no ports folder.
std::string socketPathOf(const std::string& name);

// Connects to the port's socket; -1 when nobody serves it.
int connectToPort(const std::string& name);

// A frame header followed by `payload`; `length` is what the header claims (the payload's size when
// left at its default).
std::string frame(uint32_t flags, int32_t messageID, const std::string& payload = {}, int64_t length = -1);
std::string frameMagic(uint32_t magic, uint32_t flags);

constexpr uint32_t kRequest = 1u << 0;
constexpr uint32_t kWantsReply = 1u << 1;
constexpr uint32_t kReply = 1u << 2;
constexpr uint32_t kHasData = 1u << 3;

enum class Answer { reply, closed, silent };
// Sends `bytes` (then ends the sending side when `hangUp`) and waits generously for what comes back:
// a reply frame, the server closing the connection, or nothing.
Answer sendAndListen(int fd, const std::string& bytes, bool hangUp);

// What a child of another user reports back as its exit status.
enum AttemptResult : int {
    kRefused = 0,          // connected, sent, and the server closed without a reply
    kAnswered = 1,         // the server replied
    kSilent = 2,           // neither (the bound ran out)
    kConnected = 3,        // the connection was made
    kNoConnection = 10,    // could not connect at all
    kFolderBlocked = 11,   // connecting by path was refused by the file system
    kNotAnotherUser = 250, // could not give up the user id
};

// Forks a child that drops to uid and gid 65534 (nobody) and runs `attempt`, which may only make system
// calls; returns the child's exit status, -1 when it did not exit normally.
int runAsAnotherUser(const std::function<int()>& attempt);

// For a child of another user: connects through the descriptor `pathFd` (an O_PATH descriptor of the
// socket file opened before the fork), sends `bytes` and tells what came back.
int attemptThroughDescriptor(int pathFd, const std::string& bytes);
// For a child of another user: connects to `fileName` inside the ports folder, reached through the
// descriptor `folderFd` (O_PATH, opened before the fork), so that only the folder's own permissions stand
// in the way, not those of the folders above it.
int attemptThroughFolder(int folderFd, const std::string& fileName);

} // namespace hostile
