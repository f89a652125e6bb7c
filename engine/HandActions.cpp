#include "engine/HandActions.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "sim/SimDrawer.h"
#include "sim/SimScanner.h"
#include "sim/SimSystem.h"

namespace solvane::engine {

namespace {
// "scanner:Q": a reading quality in percent, 0 to 100.
double ScannerQuality(const std::string& Argument) {
  std::size_t Used = 0;
  double Quality = -1;
  try {
    Quality = std::stod(Argument, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used == 0 || Used != Argument.size() || !std::isfinite(Quality) || Quality < 0 ||
      Quality > 100) {
    throw std::invalid_argument("expected a reading quality of 0 to 100 %, e.g. scanner:90");
  }
  return Quality;
}

// "plate:CODE": the barcode a plate carries; printable, without blanks, empty for none.
std::string PlateBarcode(const std::string& Argument) {
  constexpr std::size_t MaxLength = 64;
  for (const char C : Argument) {
    if (C <= ' ' || C > '~') {
      throw std::invalid_argument("a barcode is printed without blanks, e.g. plate:$$Z");
    }
  }
  if (Argument.size() > MaxLength) {
    throw std::invalid_argument("a barcode has at most 64 characters");
  }
  return Argument;
}

// "zscrew:N", "xscrew:N": a signed number of increments the screw shifts the barrier by.
std::int64_t ScrewTurn(const std::string& Argument) {
  constexpr long long MaxTurn = 100000;
  std::size_t Used = 0;
  long long Turn = 0;
  try {
    Turn = std::stoll(Argument, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used == 0 || Used != Argument.size() || Turn < -MaxTurn || Turn > MaxTurn) {
    throw std::invalid_argument(
        "expected a signed number of increments up to 100000, e.g. zscrew:-250");
  }
  return Turn;
}

// "loadbutton:down|up", "door:open|closed": one of two words.
bool OneOf(const std::string& Argument, const char* Yes, const char* No) {
  if (Argument == Yes) {
    return true;
  }
  if (Argument != No) {
    throw std::invalid_argument(std::string("expected ") + Yes + " or " + No);
  }
  return false;
}

// "block:N": the type code of the thermal block put in, 0 to 255.
std::uint8_t BlockTypeCode(const std::string& Argument) {
  std::size_t Used = 0;
  long Code = -1;
  try {
    Code = std::stol(Argument, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used == 0 || Used != Argument.size() || Code < 0 || Code > 255) {
    throw std::invalid_argument("expected a block type code of 0 to 255, e.g. block:4");
  }
  return static_cast<std::uint8_t>(Code);
}

// Performs Action on the drawer under the simulator's lock.
template <class F>
void OnDrawer(TSimInstrument* Sim, F&& Action) {
  if (Sim != nullptr) {
    const auto Lock = Sim->Lock();
    Action(Sim->Model<TSimDrawer>());
  }
}
}  // namespace

const std::vector<THandAction>& HandActions() {
  static const std::vector<THandAction> Actions = {
      {"scanner:", "scanner:Q", "scanner",
       "align the barcode scanner so that its readings rate about Q % (scanner:90)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const double Quality = ScannerQuality(Argument);
         if (Sim != nullptr) {
           const auto Lock = Sim->Lock();
           Sim->Model<TSimScanner>().Align(Quality);
         }
       }},
      {"plate:", "plate:CODE", "plate",
       "insert a plate carrying barcode CODE into the opened drawer (plate: for none)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const std::string Barcode = PlateBarcode(Argument);
         OnDrawer(Sim, [&](TSimDrawer& D) { D.InsertPlate(Barcode); });
       }},
      {"noplate", "noplate", "plate", "take the plate out of the drawer",
       [](const std::string& /*Argument*/, TSimInstrument* Sim) {
         OnDrawer(Sim, [](TSimDrawer& D) { D.RemovePlate(); });
       }},
      {"loadbutton:", "loadbutton:down|up", "drawer",
       "press and hold the drawer's load button (down) or let it go (up)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const bool Down = OneOf(Argument, "down", "up");
         OnDrawer(Sim, [&](TSimDrawer& D) { D.LoadButton = Down ? 1 : 0; });
       }},
      {"door:", "door:open|closed", "door",
       "open or close the instrument door (door:open, door:closed)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const bool Open = OneOf(Argument, "open", "closed");
         OnDrawer(Sim, [&](TSimDrawer& D) { D.DoorSwitch = Open ? 0 : 1; });
       }},
      {"zscrew:", "zscrew:N", "drawer",
       "turn the Z light barrier's adjustment screw by N increments (zscrew:-250)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const std::int64_t Turn = ScrewTurn(Argument);
         OnDrawer(Sim, [&](TSimDrawer& D) { D.TurnZScrew(Turn); });
       }},
      {"xscrew:", "xscrew:N", "drawer",
       "turn the X light barrier's adjustment screw by N increments (xscrew:30)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const std::int64_t Turn = ScrewTurn(Argument);
         OnDrawer(Sim, [&](TSimDrawer& D) { D.TurnXScrew(Turn); });
       }},
      {"block:", "block:N", "block",
       "exchange the thermal block for one of type code N (block:4; 0 unknown)",
       [](const std::string& Argument, TSimInstrument* Sim) {
         const std::uint8_t Code = BlockTypeCode(Argument);
         if (Sim != nullptr) {
           const auto Lock = Sim->Lock();
           Sim->Model<TSimSystem>().BlockType = Code;
         }
       }},
  };
  return Actions;
}

namespace {
// What the engineer did, by the action's token and its argument ("*" any, "" none);
// "{}" stands for the argument.
struct TDonePhrase {
  std::string_view Token;
  std::string_view Argument;
  std::string_view Done;
};

constexpr TDonePhrase DonePhrases[] = {
    {"scanner:", "*", "aligned the scanner to read {} %"},
    {"plate:", "", "inserted a plate without a barcode"},
    {"plate:", "*", "inserted a plate with barcode {}"},
    {"noplate", "", "took the plate out of the drawer"},
    {"loadbutton:", "down", "pressed and held the load button"},
    {"loadbutton:", "up", "let go of the load button"},
    {"door:", "open", "opened the door"},
    {"door:", "closed", "closed the door"},
    {"zscrew:", "*", "turned the Z light barrier's adjustment screw by {} increments"},
    {"xscrew:", "*", "turned the X light barrier's adjustment screw by {} increments"},
    {"block:", "*", "exchanged the thermal block for one of type code {}"},
};
}  // namespace

std::string HandActionDone(const std::string& Token) {
  std::string Argument;
  const THandAction* Action = FindHandAction(Token, Argument);
  if (Action == nullptr) {
    return "";
  }
  for (const auto& P : DonePhrases) {
    if (P.Token == Action->Token &&
        (P.Argument == "*" ? !Argument.empty() : P.Argument == Argument)) {
      std::string Done(P.Done);
      if (const auto At = Done.find("{}"); At != std::string::npos) {
        Done.replace(At, 2, Argument);
      }
      return Done;
    }
  }
  return "";
}

const THandAction* FindHandAction(const std::string& Token, std::string& Argument) {
  for (const auto& A : HandActions()) {
    if (A.Token.back() == ':' ? Token.rfind(A.Token, 0) == 0 : Token == A.Token) {
      Argument = A.Token.back() == ':' ? Token.substr(A.Token.size()) : "";
      return &A;
    }
  }
  return nullptr;
}

}  // namespace solvane::engine
