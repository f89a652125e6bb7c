#include "platform/jobs/NearNames.h"

#include <algorithm>
#include <cctype>

namespace solvane {

namespace {
std::string Lower(std::string S) {
  for (auto& C : S) {
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  return S;
}

std::size_t EditDistance(const std::string& A, const std::string& B) {
  std::vector<std::size_t> Row(B.size() + 1);
  for (std::size_t J = 0; J <= B.size(); ++J) {
    Row[J] = J;
  }
  for (std::size_t I = 1; I <= A.size(); ++I) {
    std::size_t Diagonal = Row[0];
    Row[0] = I;
    for (std::size_t J = 1; J <= B.size(); ++J) {
      const std::size_t Above = Row[J];
      Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (A[I - 1] == B[J - 1] ? 0 : 1)});
      Diagonal = Above;
    }
  }
  return Row[B.size()];
}
}  // namespace

std::vector<std::string> NearNames(const std::string& Wanted,
                                   const std::vector<std::string>& Candidates, std::size_t Max) {
  const std::string Key = Lower(Wanted);
  const std::size_t Allowed = std::max<std::size_t>(3, Key.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> Scored;
  for (const auto& Candidate : Candidates) {
    const std::string Name = Lower(Candidate);
    // A unit-qualified name also matches on its class part alone.
    const auto Dot = Name.find('.');
    std::size_t Score = EditDistance(Key, Name);
    if (Dot != std::string::npos) {
      Score = std::min(Score, EditDistance(Key, Name.substr(Dot + 1)));
    }
    if (!Key.empty() && Name.find(Key) != std::string::npos) {
      Score = 0;
    }
    if (Score <= Allowed) {
      Scored.emplace_back(Score, Candidate);
    }
  }
  std::stable_sort(Scored.begin(), Scored.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::string> Names;
  for (std::size_t I = 0; I < Scored.size() && I < Max; ++I) {
    Names.push_back(Scored[I].second);
  }
  return Names;
}

}  // namespace solvane
