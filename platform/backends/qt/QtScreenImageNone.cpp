#include "platform/backends/qt/QtScreenImage.h"

namespace widgetset {

// Built where there is no window system whose memory a paint area can draw in.
std::unique_ptr<QtScreenImage> AttachScreenImage(QWidget&, std::int32_t, std::int32_t) {
  return nullptr;
}

}  // namespace widgetset
