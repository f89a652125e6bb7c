#pragma once

// The response object a check passes by reference to every command. Its first
// field is the common status that CheckResponse judges; the result fields follow
// in the order the command delivers them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/jobs/Subject.h"

namespace solvane {

class TResponseObject {
 public:
  TCommonResp Common;

  // Takes over the answer of a command.
  void Assign(const std::string& Command, TLinkReply Reply);
  void Clear();

  // The command whose answer the response holds ("" when empty).
  const std::string& Command() const { return FCommand; }
  // The response refers to an object rather than carrying plain values (the
  // user interface hands an edited object back this way).
  bool IsReferenceType() const { return FReferenced != nullptr; }
  // The object referred to (not owned; it must outlive the response's use).
  void ReferTo(TObject* Object) { FReferenced = Object; }
  TObject* Referenced() const { return FReferenced; }

  bool Has(const std::string& Name) const;
  std::int64_t Int(const std::string& Name) const;
  bool Bool(const std::string& Name) const;
  double Real(const std::string& Name) const;
  const std::string& Text(const std::string& Name) const;
  const std::vector<std::int64_t>& Ints(const std::string& Name) const;
  // The N-th result field (0 = first), as an integer.
  std::int64_t IntAt(std::size_t Index) const;
  const std::vector<std::pair<std::string, TLinkValue>>& Fields() const { return FFields; }

 private:
  const TLinkValue& Field(const std::string& Name) const;

  std::string FCommand;
  std::vector<std::pair<std::string, TLinkValue>> FFields;
  TObject* FReferenced = nullptr;
};

}  // namespace solvane
