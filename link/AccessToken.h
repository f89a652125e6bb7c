#pragma once

// The access token of an instrument server: a secret shared by the server and
// its client, kept in a file only its owner can read. It is never logged nor
// put into a message.

#include <string>

namespace solvane {

// The metadata that carries the token with every request, and its value.
inline constexpr const char* TokenMetadata = "authorization";
inline std::string BearerOf(const std::string& Token) {
  return "Bearer " + Token;
}

// 32 random bytes in hex.
std::string NewToken();

// Compares in time that does not depend on where the two differ.
bool SameToken(const std::string& Given, const std::string& Expected);

// Reads the token from the file's first line. Throws std::runtime_error naming
// the file when it cannot be read, is no regular file, is not the user's own,
// can be read by group or others, or holds no token or one weaker than a
// generated one.
std::string ReadTokenFile(const std::string& Path);

// Writes the token to a new file at Path, readable and writable by its owner
// only (mode 0600), neither through a link nor over a file that is there.
// Throws std::runtime_error naming the file when it cannot.
void WriteTokenFile(const std::string& Path, const std::string& Token);

}  // namespace solvane
