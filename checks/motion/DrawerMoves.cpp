#include "checks/motion/DrawerMoves.h"

#include "platform/instrument/Replies.h"

namespace solvane {

void InitDrawerAxes(TCtrlDcMotors& Motors, TResponseObject& R) {
  Motors.InitMotorLightswitch(AxisZ, R, DefaultTimeOut);
  Motors.InitMotorLightswitch(AxisX, R, DefaultTimeOut);
}

void MoveDrawerX(TCtrlDcMotors& Motors, std::int32_t Position, TResponseObject& R) {
  Motors.MovePosAbsNoVA(AxisX, Position, 0, R, DefaultTimeOut);
}

std::int32_t ReadAxisPosition(TCtrlDcMotors& Motors, TEMotorAxis Axis, TResponseObject& R) {
  Motors.GetPosition(Axis, R, DefaultTimeOut);
  return ReplyOf<TAxisPositionReply>(R).Position;
}

bool LightBarrierOn(TCtrlDcMotors& Motors, std::int64_t Bit, TResponseObject& R) {
  Motors.GetLBPort(R, DefaultTimeOut);
  return (ReplyOf<TLBPortReply>(R).Port & Bit) != 0;
}

}  // namespace solvane
