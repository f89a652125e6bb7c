// The station page spells the shared names in TypeScript; these tests hold its
// copies to platform/instrument/Vocabulary.h, so a name changed on one side only
// fails here instead of in the engineer's hands.

#include "platform/instrument/Vocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace solvane {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

std::string PageSource(const std::string& File) {
  std::ifstream In(std::string(SOLVANE_SOURCE_DIR) + "/web/src/" + File);
  EXPECT_TRUE(In) << File;
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The text from Start to the first "];" after it.
std::string ArrayAfter(const std::string& Source, const std::string& Start) {
  const auto From = Source.find(Start);
  EXPECT_NE(From, std::string::npos) << Start;
  if (From == std::string::npos) {
    return "";
  }
  return Source.substr(From, Source.find("];", From) - From);
}

// Every match of Pattern's first group, in order.
std::vector<std::string> Matches(const std::string& Text, const std::string& Pattern) {
  std::vector<std::string> Out;
  const std::regex Re(Pattern);
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Re); It != std::sregex_iterator();
       ++It) {
    Out.push_back((*It)[1]);
  }
  return Out;
}

// A filter's fields in the order the terminal's table shows them.
std::vector<std::string> FilterFields() {
  std::vector<std::string> Fields(FilterFieldName::OfEveryFilter.begin(),
                                  FilterFieldName::OfEveryFilter.end());
  for (int I = 1; I <= FilterFieldName::FlatFieldParams; ++I) {
    Fields.push_back(FilterFieldName::FlatFieldParam + std::to_string(I));
  }
  Fields.push_back(FilterFieldName::RefChannelFactor);
  return Fields;
}

// The page lays a filter set out from the fields the run sends; it names the
// fields only for its columns, and the edit targets for the tokens it sends.
TEST(Vocabulary, ThePageEditsAndShowsTheFilterFieldsByTheSharedNames) {
  const std::string Objects = PageSource("objects.tsx");
  EXPECT_THAT(Matches(ArrayAfter(Objects, "const Columns:"), "\\[\"(\\w+)\", \""),
              ElementsAreArray(FilterFields()));
  for (const char* Wheel : {FilterFieldName::Excitation, FilterFieldName::Emission}) {
    EXPECT_THAT(Objects, HasSubstr(std::string("map((r) => [\"") + Wheel + "\", r]"));
  }
  EXPECT_THAT(Objects, HasSubstr(std::string("at=\"") + FilterFieldName::Set + "\""));
}

TEST(Vocabulary, ThePageKnowsTheDisplayFieldsByTheSharedNames) {
  EXPECT_THAT(PageSource("model.ts"), HasSubstr(std::string("/^(") + DisplayFieldName::Output +
                                                "|" + DisplayFieldName::Failed + ")([1-" +
                                                std::to_string(DisplayFieldName::Count) + "])$/"));
}

}  // namespace
}  // namespace solvane
