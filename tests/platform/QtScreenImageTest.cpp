// The paint area's shared image on real X servers: taken where the server can read our pixels,
// and where it cannot, refused with the widget left as it was.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/backends/qt/QtScreenImage.h"
#include "tests/platform/CaseName.h"
#include "tools/xdriver/XDriver.h"

namespace {

struct Server {
  const char* name;
  std::string screen;
  std::vector<std::string> options;
  bool shared;
};

void PrintTo(const Server& server, std::ostream* out) {
  *out << server.name;
}

class SharedImageTest : public testing::TestWithParam<Server> {};

TEST_P(SharedImageTest, IsTakenOnlyWhereTheServerReadsOurPixels) {
  const xdriver::PrivateXServer server(GetParam().screen, GetParam().options);
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "qt_screen_image_tests";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  QWidget window;
  window.resize(100, 100);
  QWidget paintArea(&window);
  paintArea.setGeometry(0, 0, 40, 30);

  const auto image = widgetset::AttachScreenImage(paintArea, 40, 30);
  EXPECT_EQ(image != nullptr, GetParam().shared);
  EXPECT_EQ(paintArea.testAttribute(Qt::WA_NativeWindow), GetParam().shared);
  EXPECT_EQ(paintArea.testAttribute(Qt::WA_PaintOnScreen), GetParam().shared);
  if (image) {
    EXPECT_EQ(image->Pixels().size(), 40u * 30u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    X11, SharedImageTest,
    testing::Values(Server{"TrueColor24", "640x480x24", {}, true},
                    Server{"WithoutSharedMemory", "640x480x24", {"-extension", "MIT-SHM"}, false},
                    Server{"SixteenBitPixels", "640x480x16", {}, false}),
    testing_support::CaseName());

}  // namespace
