#include <QGuiApplication>
#include <QWidget>

#include "platform/backends/qt/QtScreenImage.h"
#include "platform/os/x11/X11SharedImage.h"

namespace widgetset {

namespace {

class X11ScreenImage : public QtScreenImage {
 public:
  X11ScreenImage(QWidget& widget, std::unique_ptr<x11::X11SharedImage> image)
      : widget_(widget), image_(std::move(image)) {}

  std::span<Pixel> Pixels() override { return image_->Pixels(); }
  // Workaround(Qt): Qt does not promise a widget one native window for its life and may have made
  // it a new one since, with the same format, so the window is asked for at every put
  // (QWidget::internalWinId) instead of kept from the start.
  void Put(std::span<const TRect> rects) override {
    image_->Put(static_cast<std::uint32_t>(widget_.internalWinId()), rects);
  }

 private:
  QWidget& widget_;
  std::unique_ptr<x11::X11SharedImage> image_;
};

}  // namespace

std::unique_ptr<QtScreenImage> AttachScreenImage(QWidget& widget, std::int32_t width,
                                                 std::int32_t height) {
  // Workaround(Qt): other platforms may answer for X11 too without a connection, as the offscreen
  // one does (QT_QPA_PLATFORM=offscreen gives a QX11Application with a null connection).
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || connection == nullptr ||
      widget.devicePixelRatioF() != 1.0 || !x11::X11SharedImage::Offered(connection)) {
    return nullptr;
  }

  // Painted on screen, the widget is left out of the backing store: Qt sends it a paint event
  // for every part of its window the server exposes, and nothing else draws there.
  widget.setAttribute(Qt::WA_NativeWindow);
  widget.setAttribute(Qt::WA_PaintOnScreen);
  auto image = x11::X11SharedImage::Create(connection, static_cast<std::uint32_t>(widget.winId()),
                                           width, height);
  if (!image) {
    widget.setAttribute(Qt::WA_PaintOnScreen, false);
    widget.setAttribute(Qt::WA_NativeWindow, false);
    return nullptr;
  }
  return std::make_unique<X11ScreenImage>(widget, std::move(image));
}

}  // namespace widgetset
