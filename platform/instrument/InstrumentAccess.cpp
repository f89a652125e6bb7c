#include "platform/instrument/InstrumentAccess.h"

namespace solvane {

std::string AcquisitionReplyText(std::int64_t Number, const TAcquisitionRecord& Record) {
  const auto Line = [](const auto& V) { return std::to_string(V) + "\r\n"; };
  std::string Out = Line(Number);
  Out += Record.Valid ? "1\r\n" : "0\r\n";
  Out += Line(Record.ProgramNumber);
  Out += Line(Record.CycleNumber);
  Out += Record.TimeStamp + "\r\n";
  for (const std::int32_t V :
       {Record.SegmentNumber, Record.ChannelNumber, Record.ExcitationPosition,
        Record.EmissionPosition, Record.IntegrationTime, Record.RunTimeMs, Record.BlockTemp,
        Record.CoverTemp, Record.WellCount}) {
    Out += Line(V);
  }
  return Out;
}

template <class TReply>
TReply TOrbInstrumentAccess::Request(const char* Command, TLinkArgs Args, int TimeOut) const {
  TResponseObject R;
  Call(Command, std::move(Args), R, TimeOut);
  if (R.Common.ErrorFlag) {
    std::string Text = "command \"" + ClassName() + "." + Command + "\" failed";
    if (!R.Common.ErrorText.empty()) {
      Text += ": " + R.Common.ErrorText;
    }
    throw ECommandError(Text + " (error " + std::to_string(R.Common.ErrorCode) + ")");
  }
  return ReplyOf<TReply>(R);
}

void TOrbInstrumentAccess::ReadDataBlock(int Block, int Item, std::string& Text,
                                         int TimeOut) const {
  Text = Request<TDataBlockReply>("ReadDataBlock", {Arg(Block), Arg(Item)}, TimeOut).Text;
}

void TOrbInstrumentAccess::SendCommand(int Command, const std::string& Parameters,
                                       std::string& Reply, int Mode) const {
  Reply = Request<TSendCommandReply>(
              "SendCommand", {Arg(Command), TLinkValue(Parameters), Arg(Mode)}, DefaultTimeOut)
              .Reply;
}

}  // namespace solvane
