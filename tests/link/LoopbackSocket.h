#pragma once

// Plain TCP connections to a server on loopback, from a loopback address of
// the test's choosing, and what the server says on one.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>

#include "platform/jobs/FileDescriptor.h"

namespace solvane {

// A client connection to the gate's port from the loopback address From.
inline TFileDescriptor Connect(const std::string& Address, const char* From = "127.0.0.1") {
  TFileDescriptor Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  inet_pton(AF_INET, From, &Local.sin_addr);
  bind(Fd.Get(), reinterpret_cast<sockaddr*>(&Local), sizeof Local);
  sockaddr_in Remote{};
  Remote.sin_family = AF_INET;
  Remote.sin_port = htons(static_cast<uint16_t>(std::stoi(Address.substr(Address.rfind(':') + 1))));
  inet_pton(AF_INET, "127.0.0.1", &Remote.sin_addr);
  EXPECT_EQ(connect(Fd.Get(), reinterpret_cast<sockaddr*>(&Remote), sizeof Remote), 0);
  return Fd;
}

// What the gate said on a connection before closing it; empty when it keeps
// the connection open and silent (for a second).
inline std::string Said(const TFileDescriptor& Fd) {
  std::string Text;
  char Chunk[256];
  pollfd Readable{Fd.Get(), POLLIN, 0};
  while (poll(&Readable, 1, 1000) == 1) {
    const auto Got = recv(Fd.Get(), Chunk, sizeof Chunk, 0);
    if (Got <= 0) {
      break;
    }
    Text.append(Chunk, static_cast<std::size_t>(Got));
  }
  return Text;
}

}  // namespace solvane
