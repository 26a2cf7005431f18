#include "platform/qt/X11SharedImage.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <bit>
#include <cstdlib>

namespace widgetset {

namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  return {reply, &std::free};
}

// The server can only read our memory when it runs on this machine, which a Unix socket shows.
bool IsLocal(xcb_connection_t* connection) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                     &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// Whether the window's pixels are 32 bits of 0x??RRGGBB in this machine's byte order.
bool TakesOurPixels(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth) {
  const auto attributes = Owned(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  if (!attributes) return false;

  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto hostOrder = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                    : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != hostOrder) return false;

  bool thirtyTwoBits = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if (f.data->depth == depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
  }
  if (!thirtyTwoBits) return false;

  for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != attributes->visual) continue;
        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
               v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
      }
    }
  }
  return false;
}

}  // namespace

struct X11SharedImage::Segment {
  xcb_connection_t* connection;
  xcb_shm_seg_t id = 0;
  void* memory = nullptr;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 0;

  ~Segment() {
    if (gc != 0) xcb_free_gc(connection, gc);
    if (id != 0) xcb_shm_detach(connection, id);
    if (memory != nullptr) shmdt(memory);
    xcb_flush(connection);
  }

  // Memory of `size` bytes, attached to the server for reading; false when the server refuses.
  bool Share(std::size_t size) {
    const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    memory = shmat(shmId, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) memory = nullptr;
    if (memory != nullptr) {
      const xcb_shm_seg_t seg = xcb_generate_id(connection);
      if (const auto error = Owned(xcb_request_check(
              connection, xcb_shm_attach_checked(connection, seg, shmId, /*read_only=*/1)));
          !error) {
        id = seg;
      }
    }
    // Freed once both sides have let go of it, also should this process end abruptly.
    shmctl(shmId, IPC_RMID, nullptr);
    return id != 0;
  }
};

std::unique_ptr<X11SharedImage> X11SharedImage::Attach(QWidget& widget, std::int32_t width,
                                                       std::int32_t height) {
  // Other platforms may answer for X11 too, as the offscreen one does, without a connection.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || connection == nullptr ||
      width <= 0 || height <= 0 || widget.devicePixelRatioF() != 1.0) {
    return nullptr;
  }
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
  if (shm == nullptr || !shm->present || !IsLocal(connection)) return nullptr;

  auto segment = std::make_unique<Segment>(Segment{connection});
  if (!segment->Share(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                      sizeof(Pixel))) {
    return nullptr;
  }

  // Painted on screen, the widget is left out of the backing store: Qt sends it a paint event
  // for every part of its window the server exposes, and nothing else draws there. Its pixel
  // layout is known only once it has a window of its own.
  widget.setAttribute(Qt::WA_NativeWindow);
  widget.setAttribute(Qt::WA_PaintOnScreen);
  const auto window = static_cast<xcb_window_t>(widget.winId());
  const auto geometry =
      Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry || !TakesOurPixels(connection, window, geometry->depth)) {
    widget.setAttribute(Qt::WA_PaintOnScreen, false);
    widget.setAttribute(Qt::WA_NativeWindow, false);
    return nullptr;
  }
  segment->depth = geometry->depth;
  segment->gc = xcb_generate_id(connection);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection, segment->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return std::unique_ptr<X11SharedImage>(
      new X11SharedImage(widget, QSize(width, height), connection, std::move(segment)));
}

X11SharedImage::X11SharedImage(QWidget& widget, QSize size, xcb_connection_t* connection,
                               std::unique_ptr<Segment> segment)
    : widget_(widget), size_(size), connection_(connection), segment_(std::move(segment)) {}

X11SharedImage::~X11SharedImage() = default;

std::span<Pixel> X11SharedImage::Pixels() {
  return {static_cast<Pixel*>(segment_->memory),
          static_cast<std::size_t>(size_.width()) * static_cast<std::size_t>(size_.height())};
}

void X11SharedImage::Send(const QRect& area) {
  const QRect rect = area & QRect(QPoint(0, 0), size_);
  const auto window = static_cast<xcb_window_t>(widget_.internalWinId());
  if (rect.isEmpty() || window == 0) return;

  xcb_shm_put_image(connection_, window, segment_->gc, size_.width(), size_.height(), rect.x(),
                    rect.y(), rect.width(), rect.height(), rect.x(), rect.y(), segment_->depth,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, segment_->id, 0);
}

void X11SharedImage::Flush() {
  xcb_flush(connection_);
}

}  // namespace widgetset
