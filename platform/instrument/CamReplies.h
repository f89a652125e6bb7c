#pragma once

// Typed replies of the camera and detection commands the camera checks use
// (see Reply.h): the reference channel, the marker detection filter, image
// read-out, the hot-pixel and cover-marker searches.

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/instrument/OpticsReplies.h"
#include "platform/instrument/Reply.h"

namespace solvane {

// TCtrlRawdataReduction.GetResult: one read of the last image, 96 well values,
// each a 32-bit integer.
struct TImageResultReply {
  std::int64_t ImageId = 0;
  std::vector<std::int32_t> Wells;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("ImageId", &TImageResultReply::ImageId),
                      ReplyField("Wells", &TImageResultReply::Wells)};
  }
  bool operator==(const TImageResultReply&) const = default;
};

// TCtrlRawdataReduction.SearchHotPixelsAsync: the count, and non-zero Error when
// the camera could not calculate it.
struct THotPixelSearchReply {
  std::int32_t Count = 0;
  std::int32_t Error = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("HotPixels", &THotPixelSearchReply::Count),
                      ReplyField("HotPixelError", &THotPixelSearchReply::Error)};
  }
  bool operator==(const THotPixelSearchReply&) const = default;
};

// TCtrlRawdataReduction.SearchCoverMarkerAsync: image coordinates of both markers.
struct TCoverMarkerSearchReply {
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  std::int32_t X2 = 0;
  std::int32_t Y2 = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("X1", &TCoverMarkerSearchReply::X1),
                      ReplyField("Y1", &TCoverMarkerSearchReply::Y1),
                      ReplyField("X2", &TCoverMarkerSearchReply::X2),
                      ReplyField("Y2", &TCoverMarkerSearchReply::Y2)};
  }
  bool operator==(const TCoverMarkerSearchReply&) const = default;
};

}  // namespace solvane
