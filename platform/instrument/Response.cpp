#include "platform/instrument/Response.h"

#include <sstream>
#include <utility>

namespace solvane {

TLinkReply& TLinkReply::Set(const std::string& Name, TLinkValue Value) {
  for (auto& [N, V] : Fields) {
    if (N == Name) {
      V = std::move(Value);
      return *this;
    }
  }
  Fields.emplace_back(Name, std::move(Value));
  return *this;
}

std::string LinkValueToText(const TLinkValue& Value) {
  struct TVisitor {
    std::string operator()(bool B) const { return B ? "true" : "false"; }
    std::string operator()(std::int64_t I) const { return std::to_string(I); }
    std::string operator()(double D) const {
      std::ostringstream Out;
      Out << D;
      return Out.str();
    }
    std::string operator()(const std::string& S) const { return "\"" + S + "\""; }
    std::string operator()(const std::vector<std::int64_t>& V) const {
      std::string Out = "[";
      for (std::size_t I = 0; I < V.size(); ++I) {
        Out += (I ? "," : "") + std::to_string(V[I]);
      }
      return Out + "]";
    }
  };
  return std::visit(TVisitor{}, Value);
}

void TResponseObject::Assign(const std::string& Command, TLinkReply Reply) {
  FCommand = Command;
  Common = std::move(Reply.Common);
  FFields = std::move(Reply.Fields);
  FObject.reset();
}

void TResponseObject::Clear() {
  FCommand.clear();
  Common = {};
  FFields.clear();
  FObject.reset();
}

bool TResponseObject::Has(const std::string& Name) const {
  for (const auto& [N, V] : FFields) {
    if (N == Name) {
      return true;
    }
  }
  return false;
}

const TLinkValue& TResponseObject::Field(const std::string& Name) const {
  for (const auto& [N, V] : FFields) {
    if (N == Name) {
      return V;
    }
  }
  throw ECommandError("the response of \"" + FCommand + "\" carries no field \"" + Name + "\"");
}

namespace {
template <class T>
const T& As(const TLinkValue& V, const std::string& Command, const std::string& Name,
            const char* Kind) {
  if (const T* P = std::get_if<T>(&V)) {
    return *P;
  }
  throw ECommandError("field \"" + Name + "\" of the response of \"" + Command + "\" is not " +
                      Kind);
}
}  // namespace

std::int64_t TResponseObject::Int(const std::string& Name) const {
  return As<std::int64_t>(Field(Name), FCommand, Name, "an integer");
}

bool TResponseObject::Bool(const std::string& Name) const {
  return As<bool>(Field(Name), FCommand, Name, "a Boolean");
}

double TResponseObject::Real(const std::string& Name) const {
  const TLinkValue& V = Field(Name);
  if (const auto* I = std::get_if<std::int64_t>(&V)) {
    return static_cast<double>(*I);
  }
  return As<double>(V, FCommand, Name, "a number");
}

const std::string& TResponseObject::Text(const std::string& Name) const {
  return As<std::string>(Field(Name), FCommand, Name, "a text");
}

const std::vector<std::int64_t>& TResponseObject::Ints(const std::string& Name) const {
  return As<std::vector<std::int64_t>>(Field(Name), FCommand, Name, "a list of integers");
}

std::int64_t TResponseObject::IntAt(std::size_t Index) const {
  if (Index >= FFields.size()) {
    throw ECommandError("the response of \"" + FCommand + "\" has no result field " +
                        std::to_string(Index + 1));
  }
  return As<std::int64_t>(FFields[Index].second, FCommand, FFields[Index].first, "an integer");
}

}  // namespace solvane
