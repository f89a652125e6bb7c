#pragma once

// The link's values and answers as the instrument contract carries them
// (link/instrument.proto). A command's typed reply travels as the contract's
// message for that command: the server builds it from the device's reply fields
// and refuses fields the contract does not allow; the client turns it back into
// reply fields in the message's declaration order, so the checks' ReplyOf reads
// them exactly as in process.

#include <string>
#include <vector>

#include "instrument.pb.h"
#include "platform/instrument/Link.h"

namespace google::protobuf {
class Descriptor;
}

namespace solvane::wire {

namespace v1 = ::solvane::instrument::v1;

// What a server that is shutting down answers (UNAVAILABLE) to a request it did
// not act on: the client sends it again once the instrument is back.
inline constexpr const char* ShuttingDown = "the instrument server is shutting down";

void PutValue(const TLinkValue& Value, v1::Value& Out);
// Throws ECommandError for a value that carries nothing.
TLinkValue ValueOf(const v1::Value& Value);

// Every command of the contract, sorted.
std::vector<std::string> ContractCommands();
// Whether an instrument that declares Offers (sorted; empty: every command)
// answers Command.
bool Offered(const std::vector<std::string>& Offers, const std::string& Command);
// The message that answers Command; StatusOnly for one that answers only its
// status; null for a command the contract does not know.
const google::protobuf::Descriptor* ReplyMessageOf(const std::string& Command);

// The device's answer to Command as the contract carries it. Throws ECommandError
// naming command and field when the fields do not fit the contract's message.
v1::Answer AnswerOf(const std::string& Command, const TLinkReply& Reply);
// The answer read back into reply fields. Throws ECommandError when the typed
// reply is not the contract's message for Command.
TLinkReply LinkReplyOf(const std::string& Command, const v1::Answer& Answer);

}  // namespace solvane::wire
