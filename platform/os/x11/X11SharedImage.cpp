#include "platform/os/x11/X11SharedImage.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace x11 {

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

bool X11SharedImage::Offered(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
  return shm != nullptr && shm->present && IsLocal(connection);
}

std::unique_ptr<X11SharedImage> X11SharedImage::Create(xcb_connection_t* connection,
                                                       std::uint32_t window, std::int32_t width,
                                                       std::int32_t height) {
  // The protocol counts an image's sides in 16 bits.
  constexpr std::int32_t kSideLimit = UINT16_MAX;
  if (width <= 0 || height <= 0 || width > kSideLimit || height > kSideLimit) return nullptr;
  const auto geometry =
      Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  auto segment = std::make_unique<Segment>(Segment{connection});
  if (!geometry || !TakesOurPixels(connection, window, geometry->depth) ||
      !segment->Share(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                      sizeof(Pixel))) {
    return nullptr;
  }
  segment->depth = geometry->depth;
  segment->gc = xcb_generate_id(connection);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection, segment->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return std::unique_ptr<X11SharedImage>(
      new X11SharedImage(width, height, connection, std::move(segment)));
}

X11SharedImage::X11SharedImage(std::int32_t width, std::int32_t height,
                               xcb_connection_t* connection, std::unique_ptr<Segment> segment)
    : width_(width), height_(height), connection_(connection), segment_(std::move(segment)) {}

X11SharedImage::~X11SharedImage() = default;

std::span<Pixel> X11SharedImage::Pixels() {
  return {static_cast<Pixel*>(segment_->memory),
          static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)};
}

void X11SharedImage::Put(std::uint32_t window, std::span<const TRect> rects) {
  if (window == 0) return;
  for (const TRect& area : rects) {
    // Clipped by comparing before subtracting, so no coordinate overflows.
    const std::int32_t left = std::max(area.Left, 0), top = std::max(area.Top, 0);
    const std::int32_t right = std::min(area.Right, width_),
                       bottom = std::min(area.Bottom, height_);
    if (right <= left || bottom <= top) continue;
    const auto x = static_cast<std::int16_t>(left), y = static_cast<std::int16_t>(top);
    xcb_shm_put_image(connection_, window, segment_->gc, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(left),
                      static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(right - left),
                      static_cast<std::uint16_t>(bottom - top), x, y, segment_->depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, segment_->id, 0);
  }
  xcb_flush(connection_);
}

}  // namespace x11
