#pragma once

// The instrument access interface: a raw channel beside the command classes that
// reads the instrument's data blocks as text and sends numbered commands with a
// text parameter and a text reply. Its requests travel through the same
// instrument link as every command ("TOrbInstrumentAccess.ReadDataBlock",
// "TOrbInstrumentAccess.SendCommand"), so they are recorded, simulated and can be
// faulted like any other. A check gets it from TInstrAccessFactory, built on the
// check's command channel (CommandChannel(), which carries the job context's link
// and the job's stop).
//
//   TInstrAccessFactory Factory(CommandChannel());
//   const auto Access = Factory.GetOrbInstrumentAccess();
//   std::string Text;
//   Access->ReadDataBlock(CounterBlockNumber, 0, Text, 30);

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "platform/instrument/Commands.h"
#include "platform/instrument/Reply.h"

namespace solvane {

// The numbered command that reads one acquisition back: the parameter is the
// acquisition number in decimal followed by a line feed ("7\n"); see
// AcquisitionReplyText for the reply.
inline constexpr int ReadAcquisitionCommand = 1101;
// The last argument of SendCommand: the caller waits for the reply text.
inline constexpr int SendCommandAwaitReply = 1;

// Reply of ReadDataBlock.
struct TDataBlockReply {
  std::string Text;
  static constexpr auto Fields() { return std::tuple{ReplyField("Text", &TDataBlockReply::Text)}; }
  bool operator==(const TDataBlockReply&) const = default;
};

// Reply of SendCommand.
struct TSendCommandReply {
  std::string Reply;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Reply", &TSendCommandReply::Reply)};
  }
  bool operator==(const TSendCommandReply&) const = default;
};

// One acquisition as the instrument keeps it and sends it in reply to command 1101.
struct TAcquisitionRecord {
  bool Valid = true;
  std::int32_t ProgramNumber = 1;
  std::int32_t CycleNumber = 1;
  std::string TimeStamp;
  std::int32_t SegmentNumber = 2;
  std::int32_t ChannelNumber = 1;
  std::int32_t ExcitationPosition = 0;
  std::int32_t EmissionPosition = 0;
  std::int32_t IntegrationTime = 0;
  std::int32_t RunTimeMs = 0;  // since the run started, in milliseconds
  std::int32_t BlockTemp = 0;  // 1/100 °C
  std::int32_t CoverTemp = 0;  // 1/100 °C
  std::int32_t WellCount = 0;  // readings the acquisition carries
  bool operator==(const TAcquisitionRecord&) const = default;
};

// The reply to command 1101 for acquisition Number: fourteen lines, each ended by
// CR LF. Line 0 is the acquisition number; lines 1 to 13 are the record's fields
// in declaration order: "1" or "0" for Valid, the text unchanged, every integer in
// decimal.
std::string AcquisitionReplyText(std::int64_t Number, const TAcquisitionRecord& Record);

// The access interface. Every operation raises ECommandError when the request
// fails or the instrument reports an error, ECommandTimeOut without an answer in
// time, EJobAborted when the job is torn down meanwhile.
class TOrbInstrumentAccess : public TCommandClass {
 public:
  explicit TOrbInstrumentAccess(const TCommandChannel& C)
      : TCommandClass("TOrbInstrumentAccess", C) {}

  // Reads data block Block as text. Item selects a part of the block; 0 is the whole
  // block (the only item the instrument knows so far).
  void ReadDataBlock(int Block, int Item, std::string& Text, int TimeOut) const;
  // Sends numbered command Command with its parameter text and returns its reply
  // text; Mode SendCommandAwaitReply waits for the reply (within the default time-out).
  void SendCommand(int Command, const std::string& Parameters, std::string& Reply, int Mode) const;

 private:
  template <class TReply>
  TReply Request(const char* Command, TLinkArgs Args, int TimeOut) const;
};

// Hands out the access interface of the instrument behind a command channel.
class TInstrAccessFactory {
 public:
  explicit TInstrAccessFactory(const TCommandChannel& Channel) : FChannel(Channel) {}
  std::unique_ptr<TOrbInstrumentAccess> GetOrbInstrumentAccess() const {
    return std::make_unique<TOrbInstrumentAccess>(FChannel);
  }

 private:
  const TCommandChannel& FChannel;
};

}  // namespace solvane
