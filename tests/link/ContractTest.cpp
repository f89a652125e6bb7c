// The instrument contract against the command layer: every reply struct maps
// one to one onto its message and survives the trip over the wire, every
// command the simulator knows is in the contract and the other way round, and
// an answer that does not fit the contract is refused on either side.

#include <gmock/gmock.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "link/Wire.h"
#include "platform/instrument/CamReplies.h"
#include "platform/instrument/InstrumentAccess.h"
#include "platform/instrument/OpticsReplies.h"
#include "platform/instrument/Replies.h"
#include "platform/jobs/Clock.h"
#include "sim/SimInstrument.h"
#include "tests/support/ReplySamples.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

namespace pb = ::google::protobuf;
namespace v1 = wire::v1;
using ::testing::AllOf;
using ::testing::HasSubstr;

template <class TReply>
std::string StructName() {
  const std::string Name = ::testing::internal::GetTypeName<TReply>();
  return Name.substr(Name.rfind(':') + 1);
}

// The contract's message for a reply struct: its name without the leading T.
template <class TReply>
const pb::Descriptor& MessageFor() {
  const pb::Descriptor* Message =
      v1::StatusOnly::descriptor()->file()->FindMessageTypeByName(StructName<TReply>().substr(1));
  if (Message == nullptr) {
    throw std::logic_error("the contract has no message for " + StructName<TReply>());
  }
  return *Message;
}

// The first command a message answers.
std::string CommandOf(const pb::Descriptor& Message) {
  return Message.options().GetExtension(v1::answers, 0);
}

// What the contract must declare for a member of this type.
template <class T>
std::string ContractType() {
  if constexpr (std::same_as<T, std::int32_t>) {
    return "int32";
  } else if constexpr (std::same_as<T, std::int64_t>) {
    return "int64";
  } else if constexpr (std::same_as<T, bool>) {
    return "bool";
  } else if constexpr (std::same_as<T, double>) {
    return "double";
  } else if constexpr (std::same_as<T, std::string>) {
    return "string";
  } else {  // integer arrays and lists
    return "repeated int64";
  }
}

template <class TReply>
std::vector<std::string> StructFields() {
  return std::apply(
      [](const auto&... F) {
        return std::vector<std::string>{
            std::string(F.Name) + " " +
            ContractType<std::remove_cvref_t<decltype(std::declval<TReply>().*F.Member)>>()...};
      },
      TReply::Fields());
}

std::vector<std::string> MessageFields(const pb::Descriptor& Message) {
  std::vector<std::string> Out;
  for (int I = 0; I < Message.field_count(); ++I) {
    const pb::FieldDescriptor& F = *Message.field(I);
    Out.push_back(F.name() + " " + (F.is_repeated() ? "repeated " : "") + F.type_name());
  }
  return Out;
}

template <class TReply>
class ContractReply : public ::testing::Test {};

class TReplyNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return StructName<T>();
  }
};
TYPED_TEST_SUITE(ContractReply, TAllReplies, TReplyNames);

TYPED_TEST(ContractReply, FieldsMatchTheStructByNameOrderAndType) {
  const auto& Message = MessageFor<TypeParam>();
  EXPECT_EQ(MessageFields(Message), StructFields<TypeParam>());
  EXPECT_GT(Message.options().ExtensionSize(v1::answers), 0) << "it answers no command";
}

TYPED_TEST(ContractReply, SurvivesTheWireAsTheCheckReadsIt) {
  const auto& Message = MessageFor<TypeParam>();
  const std::string Command = CommandOf(Message);
  const TypeParam Written = Sample<TypeParam>();
  ASSERT_FALSE(Written == TypeParam{}) << "the sample must differ from the default";

  const v1::Answer Sent = wire::AnswerOf(Command, ToLinkReply(Written, {true, 4, "busy"}));
  v1::Answer Received;
  ASSERT_TRUE(Received.ParseFromString(Sent.SerializeAsString()));
  const TLinkReply Read = wire::LinkReplyOf(Command, Received);

  EXPECT_EQ(Decode<TypeParam>(Read, Command), Written);
  EXPECT_EQ(Read.Common.ErrorCode, 4);
  EXPECT_EQ(Read.Common.ErrorText, "busy");
}

TEST(Contract, NamesEveryCommandTheSimulatorKnowsAndNoOther) {
  TVirtualClock Clock;
  const TSimInstrument Instrument(Clock);
  EXPECT_EQ(wire::ContractCommands(), Instrument.Commands());
}

TEST(Contract, EveryMessageNamingACommandIsAReplyOrTheStatusOnlyList) {
  const pb::FileDescriptor& File = *v1::StatusOnly::descriptor()->file();
  for (const std::string& Command : wire::ContractCommands()) {
    const pb::Descriptor* Message = wire::ReplyMessageOf(Command);
    ASSERT_NE(Message, nullptr) << Command;
    EXPECT_EQ(Message->file(), &File) << Command;
  }
  EXPECT_EQ(wire::ReplyMessageOf("TNoSuch.Command"), nullptr);
}

TEST(Wire, EveryValueKindSurvivesTheWire) {
  const TLinkArgs Values = {true,
                            std::int64_t{-1} << 50,
                            2.5,
                            std::string("ABC"),
                            std::vector<std::int64_t>{1, -2, 3},
                            std::vector<std::int64_t>{}};
  for (const auto& Value : Values) {
    v1::Value Wire;
    wire::PutValue(Value, Wire);
    EXPECT_EQ(wire::ValueOf(Wire), Value) << LinkValueToText(Value);
  }
  EXPECT_THROW(wire::ValueOf(v1::Value{}), ECommandError);
}

TEST(Wire, TheServerRefusesAnAnswerTheContractDoesNotAllowNamingCommandAndField) {
  const std::string Command = "TCtrlDcMotors.GetPosition";  // AxisPositionReply: int32 Position
  struct TCase {
    const char* What;
    TLinkReply Reply;
    const char* Named;
  };
  const std::vector<TCase> Cases = {
      {"missing", TLinkReply{}, "\"Position\" is missing"},
      {"extra", TLinkReply{}.Set("Position", std::int64_t{1}).Set("Speed", std::int64_t{2}),
       "\"Speed\""},
      {"wrong type", TLinkReply{}.Set("Position", std::string("far")), "\"Position\" holds"},
      {"out of range", TLinkReply{}.Set("Position", std::int64_t{1} << 40), "no int32"},
  };
  for (const auto& Case : Cases) {
    try {
      wire::AnswerOf(Command, Case.Reply);
      ADD_FAILURE() << Case.What << " was carried";
    } catch (const ECommandError& E) {
      EXPECT_THAT(E.what(), HasSubstr("\"" + Command + "\"")) << Case.What;
      EXPECT_THAT(E.what(), HasSubstr(Case.Named)) << Case.What;
    }
  }
  EXPECT_THROW(wire::AnswerOf("TModuleLamp.SwitchOff", TLinkReply{}.Set("On", false)),
               ECommandError);
  EXPECT_THROW(wire::AnswerOf("TNoSuch.Command", TLinkReply{}), ECommandError);
}

TEST(Wire, ARefusalWithoutValuesAndAStatusOnlyAnswerCarryNoReply) {
  TLinkReply Refused;
  Refused.Common = {true, 9, "EEPROM write protected"};
  const v1::Answer Sent = wire::AnswerOf("TCtrlDcMotors.GetPosition", Refused);
  EXPECT_FALSE(Sent.has_reply());
  const TLinkReply Read = wire::LinkReplyOf("TCtrlDcMotors.GetPosition", Sent);
  EXPECT_TRUE(Read.Fields.empty());
  EXPECT_EQ(Read.Common.ErrorText, "EEPROM write protected");
  EXPECT_FALSE(wire::AnswerOf("TModuleLamp.SwitchOff", TLinkReply{}).has_reply());
}

// The checks judge these replies whatever the error flag says (the sample round
// trips above carry every reply with its values under the flag): neither side
// lets one of them through without its values.
TEST(Wire, RepliesJudgedUnderTheErrorFlagAreRefusedWithoutTheirValues) {
  for (const std::string Command :
       {"TCtrlBlockThermoCycler.GetInternalState", "TCtrlRawdataReduction.SearchHotPixelsAsync",
        "TCtrlRawdataReduction.GetResult"}) {
    TLinkReply Bare;
    Bare.Common = {true, 3, "monitor busy"};
    try {
      wire::AnswerOf(Command, Bare);
      ADD_FAILURE() << Command << " was carried without its values";
    } catch (const ECommandError& E) {
      EXPECT_THAT(E.what(), AllOf(HasSubstr("\"" + Command + "\""), HasSubstr("error flag")));
    }
    v1::Answer Arrived;
    Arrived.mutable_status()->set_error_flag(true);
    try {
      wire::LinkReplyOf(Command, Arrived);
      ADD_FAILURE() << Command << " was read without its values";
    } catch (const ECommandError& E) {
      EXPECT_THAT(E.what(), AllOf(HasSubstr("\"" + Command + "\""), HasSubstr("error flag")));
    }
  }
}

template <class TReply>
void ReadAs(const TLinkReply& Reply, const std::string& Command) {
  Decode<TReply>(Reply, Command);
}

// The answer Reply of Command as it arrives, with one more varint of Field
// appended to its typed reply: the last one sent of a single field is the one read.
v1::Answer Arriving(const std::string& Command, const TLinkReply& Reply, int Field,
                    std::int64_t Sent) {
  v1::Answer Out = wire::AnswerOf(Command, Reply);
  if (Field != 0) {
    pb::UnknownFieldSet Extra;
    Extra.AddVarint(Field, static_cast<std::uint64_t>(Sent));
    std::string Bytes;
    EXPECT_TRUE(Extra.SerializeToString(&Bytes));
    Out.mutable_reply()->mutable_value()->append(Bytes);
  }
  v1::Answer Received;
  EXPECT_TRUE(Received.ParseFromString(Out.SerializeAsString()));
  return Received;
}

// Reply with the last value of its list field at Index replaced by Last.
TLinkReply WithLastOfList(TLinkReply Reply, std::size_t Index, std::int64_t Last) {
  std::get<std::vector<std::int64_t>>(Reply.Fields.at(Index).second).back() = Last;
  return Reply;
}

struct TNarrowCase {
  const char* Command;
  TLinkReply Reply;
  int Field;  // the field number a varint Sent is appended for; 0: none
  std::int64_t Sent;
  void (*Read)(const TLinkReply&, const std::string&);
  const char* Named;  // the field refused; null: read back whole
};

void ExpectReadOrRefused(const TNarrowCase& Case) {
  const std::string Row = std::string(Case.Command) + " " + std::to_string(Case.Sent);
  const auto Read = [&] {
    Case.Read(
        wire::LinkReplyOf(Case.Command, Arriving(Case.Command, Case.Reply, Case.Field, Case.Sent)),
        Case.Command);
  };
  if (Case.Named == nullptr) {
    EXPECT_NO_THROW(Read()) << Row;
    return;
  }
  try {
    Read();
    ADD_FAILURE() << Row << " was read";
  } catch (const ECommandError& E) {
    EXPECT_STREQ(E.what(), FieldOutOfRange(Case.Command, Case.Named, Case.Sent).what()) << Row;
  }
}

// A number beyond what its field holds is refused as the command layer refuses a
// bad reply, naming command and field, whether the contract's type is narrower
// than the number sent (protobuf would keep its low bits) or the field holds
// 32-bit values in 64-bit wire integers. Numbers within range read back whole.
TEST(Wire, ANumberBeyondItsFieldIsRefusedNeverNarrowed) {
  constexpr std::int64_t Beyond32 = std::int64_t{1} << 32;
  constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
  const TLinkReply HotPixels = ToLinkReply(THotPixelSearchReply{12, 0});
  const auto Wells = [](std::int64_t Last) {
    return WithLastOfList(ToLinkReply(Sample<TImageResultReply>()), 1, Last);
  };
  const auto Supply = [](std::int64_t Last) {
    return WithLastOfList(ToLinkReply(Sample<TInternalStateReply>()), 0, Last);
  };
  const std::string Search = "TCtrlRawdataReduction.SearchHotPixelsAsync";
  const std::string ImageRead = "TCtrlRawdataReduction.GetResult";
  const std::vector<TNarrowCase> Cases = {
      {Search.c_str(), HotPixels, 1, Beyond32 + 42, ReadAs<THotPixelSearchReply>, "HotPixels"},
      {Search.c_str(), HotPixels, 2, Int32Max + 1, ReadAs<THotPixelSearchReply>, "HotPixelError"},
      {"TCtrlBlockThermoCycler.GetCoverTemp", ToLinkReply(TCoverTempReply{10480}), 1, Int32Min - 1,
       ReadAs<TCoverTempReply>, "CoverTemp"},
      {ImageRead.c_str(), Wells(Int32Max + 1), 0, Int32Max + 1, ReadAs<TImageResultReply>, "Wells"},
      {ImageRead.c_str(), Wells(-Beyond32), 0, -Beyond32, ReadAs<TImageResultReply>, "Wells"},
      {"TCtrlBlockThermoCycler.GetInternalState", Supply(Beyond32), 0, Beyond32,
       ReadAs<TInternalStateReply>, "SupplyVoltages"},
      {Search.c_str(), HotPixels, 1, Int32Max, ReadAs<THotPixelSearchReply>, nullptr},
      {"TCtrlRawdataReduction.MeasureDarkValuesAsync", ToLinkReply(TDarkValueReply{5}), 1, Int32Min,
       ReadAs<TDarkValueReply>, nullptr},
      {ImageRead.c_str(), Wells(Int32Min), 0, Int32Min, ReadAs<TImageResultReply>, nullptr},
  };
  for (const auto& Case : Cases) {
    ExpectReadOrRefused(Case);
  }
}

TEST(Wire, TheClientRefusesAReplyOfAnotherCommandNamingBoth) {
  const v1::Answer Sent =
      wire::AnswerOf("TCtrlBlockThermoCycler.GetCoverTemp", ToLinkReply(TCoverTempReply{1}));
  for (const std::string Command : {"TCtrlDcMotors.GetPosition", "TModuleLamp.SwitchOff"}) {
    try {
      wire::LinkReplyOf(Command, Sent);
      ADD_FAILURE() << "a cover temperature was read as the answer of " << Command;
    } catch (const ECommandError& E) {
      EXPECT_THAT(E.what(), HasSubstr("\"" + Command + "\""));
      EXPECT_THAT(E.what(), HasSubstr("CoverTempReply"));
    }
  }
}

}  // namespace
}  // namespace solvane::test
