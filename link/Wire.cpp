#include "link/Wire.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "platform/instrument/Reply.h"

namespace solvane::wire {

namespace {

namespace pb = ::google::protobuf;

template <class... F>
struct TOverload : F... {
  using F::operator()...;
};

// Command -> the message that answers it, read once from the contract's options.
const std::map<std::string, const pb::Descriptor*>& ContractTable() {
  static const std::map<std::string, const pb::Descriptor*> Table = [] {
    std::map<std::string, const pb::Descriptor*> Out;
    const pb::FileDescriptor& File = *v1::StatusOnly::descriptor()->file();
    for (int M = 0; M < File.message_type_count(); ++M) {
      const pb::Descriptor* Message = File.message_type(M);
      const pb::MessageOptions& Options = Message->options();
      for (int I = 0; I < Options.ExtensionSize(v1::answers); ++I) {
        Out.emplace(Options.GetExtension(v1::answers, I), Message);
      }
    }
    return Out;
  }();
  return Table;
}

bool IsStatusOnly(const pb::Descriptor& Message) {
  return &Message == v1::StatusOnly::descriptor();
}

// A reply the check reads and judges whatever the error flag says.
bool ValuesWithErrorFlag(const pb::Descriptor& Message) {
  return Message.options().GetExtension(v1::values_with_error_flag);
}

// Protobuf takes a number too wide for an int32 field and keeps its low 32 bits
// without a word. The reply's bytes are read once more, field by field, so that
// such a number is refused as the command layer refuses any field out of range.
void RefuseNarrowed(const std::string& Command, const pb::Descriptor& Message,
                    const std::string& Bytes) {
  pb::UnknownFieldSet Raw;
  if (!Raw.ParseFromString(Bytes)) {
    throw ECommandError("the instrument's " + Message.full_name() + " for \"" + Command +
                        "\" is unreadable");
  }
  for (int I = 0; I < Raw.field_count(); ++I) {
    const pb::UnknownField& Sent = Raw.field(I);
    const pb::FieldDescriptor* Field = Message.FindFieldByNumber(Sent.number());
    if (Sent.type() != pb::UnknownField::TYPE_VARINT || Field == nullptr ||
        Field->cpp_type() != pb::FieldDescriptor::CPPTYPE_INT32) {
      continue;
    }
    // An int32 travels sign-extended to 64 bits, so a negative one reads back whole.
    const auto Value = static_cast<std::int64_t>(Sent.varint());
    if (!std::in_range<std::int32_t>(Value)) {
      throw FieldOutOfRange(Command, Field->name(), Value);
    }
  }
}

std::unique_ptr<pb::Message> NewMessage(const pb::Descriptor& Message) {
  return std::unique_ptr<pb::Message>(
      pb::MessageFactory::generated_factory()->GetPrototype(&Message)->New());
}

// The answer of Command does not fit the contract.
ECommandError Misfit(const std::string& Command, const std::string& What) {
  return ECommandError("the answer of \"" + Command +
                       "\" does not fit the instrument contract: " + What);
}

std::string TypeOf(const pb::FieldDescriptor& Field) {
  return std::string(Field.is_repeated() ? "repeated " : "") + Field.type_name();
}

// Puts Value into Field of Message; false when the value does not fit its type.
bool PutField(pb::Message& Message, const pb::FieldDescriptor& Field, const TLinkValue& Value) {
  const pb::Reflection& R = *Message.GetReflection();
  using Cpp = pb::FieldDescriptor::CppType;
  if (Field.is_repeated()) {
    const auto* List = std::get_if<std::vector<std::int64_t>>(&Value);
    if (List == nullptr || Field.cpp_type() != Cpp::CPPTYPE_INT64) {
      return false;
    }
    for (const std::int64_t V : *List) {
      R.AddInt64(&Message, &Field, V);
    }
    return true;
  }
  const auto* Whole = std::get_if<std::int64_t>(&Value);
  switch (Field.cpp_type()) {
    case Cpp::CPPTYPE_INT32:
      if (Whole == nullptr || !std::in_range<std::int32_t>(*Whole)) {
        return false;
      }
      R.SetInt32(&Message, &Field, static_cast<std::int32_t>(*Whole));
      return true;
    case Cpp::CPPTYPE_INT64:
      if (Whole != nullptr) {
        R.SetInt64(&Message, &Field, *Whole);
      }
      return Whole != nullptr;
    case Cpp::CPPTYPE_BOOL:
      if (const auto* B = std::get_if<bool>(&Value)) {
        R.SetBool(&Message, &Field, *B);
        return true;
      }
      return false;
    case Cpp::CPPTYPE_DOUBLE:
      if (const auto* D = std::get_if<double>(&Value)) {
        R.SetDouble(&Message, &Field, *D);
        return true;
      }
      return false;
    case Cpp::CPPTYPE_STRING:
      if (const auto* S = std::get_if<std::string>(&Value)) {
        R.SetString(&Message, &Field, *S);
        return true;
      }
      return false;
    default:
      return false;
  }
}

TLinkValue FieldValue(const pb::Message& Message, const pb::FieldDescriptor& Field) {
  const pb::Reflection& R = *Message.GetReflection();
  using Cpp = pb::FieldDescriptor::CppType;
  if (Field.is_repeated()) {
    const auto Values = R.GetRepeatedFieldRef<std::int64_t>(Message, &Field);
    return std::vector<std::int64_t>(Values.begin(), Values.end());
  }
  switch (Field.cpp_type()) {
    case Cpp::CPPTYPE_INT32:
      return std::int64_t{R.GetInt32(Message, &Field)};
    case Cpp::CPPTYPE_INT64:
      return R.GetInt64(Message, &Field);
    case Cpp::CPPTYPE_BOOL:
      return R.GetBool(Message, &Field);
    case Cpp::CPPTYPE_DOUBLE:
      return R.GetDouble(Message, &Field);
    default:
      return R.GetString(Message, &Field);
  }
}

const TLinkValue* FindField(const TLinkReply& Reply, const std::string& Name) {
  for (const auto& [FieldName, Value] : Reply.Fields) {
    if (FieldName == Name) {
      return &Value;
    }
  }
  return nullptr;
}

// The device's fields as the contract's message; throws when they do not fit it.
std::unique_ptr<pb::Message> TypedReply(const std::string& Command, const pb::Descriptor& Message,
                                        const TLinkReply& Reply) {
  auto Typed = NewMessage(Message);
  for (int I = 0; I < Message.field_count(); ++I) {
    const pb::FieldDescriptor& Field = *Message.field(I);
    const TLinkValue* Value = FindField(Reply, Field.name());
    if (Value == nullptr) {
      throw Misfit(Command, "the field \"" + Field.name() + "\" is missing");
    }
    if (!PutField(*Typed, Field, *Value)) {
      throw Misfit(Command, "the field \"" + Field.name() + "\" holds " + LinkValueToText(*Value) +
                                ", which is no " + TypeOf(Field));
    }
  }
  for (const auto& [Name, Value] : Reply.Fields) {
    if (Message.FindFieldByName(Name) == nullptr) {
      throw Misfit(Command, "the contract's " + Message.name() + " has no field \"" + Name + "\"");
    }
  }
  return Typed;
}

}  // namespace

void PutValue(const TLinkValue& Value, v1::Value& Out) {
  std::visit(
      TOverload{[&](bool V) { Out.set_flag(V); }, [&](std::int64_t V) { Out.set_whole(V); },
                [&](double V) { Out.set_real(V); }, [&](const std::string& V) { Out.set_text(V); },
                [&](const std::vector<std::int64_t>& V) {
                  Out.mutable_wholes()->mutable_values()->Add(V.begin(), V.end());
                }},
      Value);
}

TLinkValue ValueOf(const v1::Value& Value) {
  switch (Value.kind_case()) {
    case v1::Value::kFlag:
      return Value.flag();
    case v1::Value::kWhole:
      return Value.whole();
    case v1::Value::kReal:
      return Value.real();
    case v1::Value::kText:
      return Value.text();
    case v1::Value::kWholes:
      return std::vector<std::int64_t>(Value.wholes().values().begin(),
                                       Value.wholes().values().end());
    default:
      throw ECommandError("a value on the instrument link carries nothing");
  }
}

std::vector<std::string> ContractCommands() {
  std::vector<std::string> Out;
  for (const auto& [Command, Message] : ContractTable()) {
    Out.push_back(Command);
  }
  return Out;
}

bool Offered(const std::vector<std::string>& Offers, const std::string& Command) {
  return Offers.empty() || std::binary_search(Offers.begin(), Offers.end(), Command);
}

const google::protobuf::Descriptor* ReplyMessageOf(const std::string& Command) {
  const auto& Table = ContractTable();
  const auto It = Table.find(Command);
  return It == Table.end() ? nullptr : It->second;
}

v1::Answer AnswerOf(const std::string& Command, const TLinkReply& Reply) {
  const pb::Descriptor* Message = ReplyMessageOf(Command);
  if (Message == nullptr) {
    throw ECommandError("the instrument contract has no command \"" + Command + "\"");
  }
  v1::Answer Out;
  v1::CommonStatus& Status = *Out.mutable_status();
  Status.set_error_flag(Reply.Common.ErrorFlag);
  Status.set_error_code(Reply.Common.ErrorCode);
  Status.set_error_text(Reply.Common.ErrorText);
  // A refusal may come without values, unless the reply carries them with the
  // error flag; a command that answers only its status has none.
  const bool StatusOnly = IsStatusOnly(*Message);
  const bool RefusedWithoutValues = Reply.Common.ErrorFlag && Reply.Fields.empty();
  if (RefusedWithoutValues && ValuesWithErrorFlag(*Message)) {
    throw Misfit(Command, "it carries its values with the error flag too, but carries none");
  }
  if (StatusOnly || RefusedWithoutValues) {
    if (!Reply.Fields.empty()) {
      throw Misfit(Command, "it answers only its status, but carries the field \"" +
                                Reply.Fields.front().first + "\"");
    }
    return Out;
  }
  Out.mutable_reply()->PackFrom(*TypedReply(Command, *Message, Reply));
  return Out;
}

TLinkReply LinkReplyOf(const std::string& Command, const v1::Answer& Answer) {
  TLinkReply Out;
  Out.Common.ErrorFlag = Answer.status().error_flag();
  Out.Common.ErrorCode = Answer.status().error_code();
  Out.Common.ErrorText = Answer.status().error_text();
  const pb::Descriptor* Message = ReplyMessageOf(Command);
  if (!Answer.has_reply()) {
    if (Out.Common.ErrorFlag && Message != nullptr && ValuesWithErrorFlag(*Message)) {
      throw ECommandError("the instrument answered \"" + Command +
                          "\" with its error flag but without the values the instrument "
                          "contract has it carry with the flag");
    }
    return Out;
  }
  const std::string& Url = Answer.reply().type_url();
  const std::string Carried = Url.substr(Url.rfind('/') + 1);
  if (Message == nullptr || IsStatusOnly(*Message) || Carried != Message->full_name()) {
    const std::string Expected = Message == nullptr       ? "no command of that name"
                                 : IsStatusOnly(*Message) ? "only a status"
                                                          : "a " + Message->full_name();
    throw ECommandError("the instrument answered \"" + Command + "\" with a " + Carried +
                        ", where the contract has " + Expected);
  }
  auto Typed = NewMessage(*Message);
  if (!Answer.reply().UnpackTo(Typed.get())) {
    throw ECommandError("the instrument's " + Carried + " for \"" + Command + "\" is unreadable");
  }
  RefuseNarrowed(Command, *Message, Answer.reply().value());
  for (int I = 0; I < Message->field_count(); ++I) {
    Out.Set(Message->field(I)->name(), FieldValue(*Typed, *Message->field(I)));
  }
  return Out;
}

}  // namespace solvane::wire
