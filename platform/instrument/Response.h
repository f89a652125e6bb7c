#pragma once

// The response object a check passes by reference to every command. Its first
// field is the common status that CheckResponse judges; the result fields follow
// in the order the command delivers them. A command empties it before it is
// sent, so a command that raises leaves nothing of an earlier answer behind.
// Instead of an answer, a response may refer to an object (the engineer's edited
// filter set, say): it is then of the reference type.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/jobs/Subject.h"

namespace solvane {

class TResponseObject : public TObject {
 public:
  TResponseObject() = default;
  // A response that refers to Object.
  explicit TResponseObject(std::shared_ptr<TObject> Object) : FObject(std::move(Object)) {}

  std::string ClassName() const override { return "TResponseObject"; }

  TCommonResp Common;

  // Takes over the answer of a command.
  void Assign(const std::string& Command, TLinkReply Reply);
  void Clear();

  // The command whose answer the response holds ("" when empty).
  const std::string& Command() const { return FCommand; }
  // The response refers to an object rather than carrying plain values.
  bool IsReferenceType() const { return FObject != nullptr; }
  // The object referred to; null when the response is not of the reference type.
  const std::shared_ptr<TObject>& Object() const { return FObject; }
  // Makes the response refer to an object the caller keeps alive while the
  // response is used (the user interface hands an edited object back this way).
  void ReferTo(TObject& Kept) {
    FObject = std::shared_ptr<TObject>(std::shared_ptr<TObject>(), &Kept);
  }
  // The same, as a TClass; null when it is none.
  template <class TClass>
  std::shared_ptr<TClass> ObjectAs() const {
    return std::dynamic_pointer_cast<TClass>(FObject);
  }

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
  std::shared_ptr<TObject> FObject;
};

}  // namespace solvane
