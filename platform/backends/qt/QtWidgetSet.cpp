#include "platform/backends/qt/QtWidgetSet.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Forms.h"
#include "platform/backends/qt/QtScreenImage.h"

namespace widgetset {

namespace {

QColor ToQColor(TGraphicsColor rgb) {
  return QColor::fromRgb(PixelOf(rgb));
}

// The X protocol's DestroyNotify event, as XCB hands it over (xcb_destroy_notify_event_t): code,
// padding, sequence number, the window it is reported to, the window destroyed.
constexpr std::uint8_t kX11DestroyNotify = 17;
struct X11DestroyNotify {
  std::uint8_t responseType;
  std::uint8_t pad;
  std::uint16_t sequence;
  std::uint32_t event;
  std::uint32_t window;
};

// Whether `message`, an event of Qt's native event filter, says that the X window `window` was
// destroyed.
bool IsX11DestroyOf(const QByteArray& eventType, const void* message, WId window) {
  if (window == 0 || eventType != "xcb_generic_event_t") return false;
  X11DestroyNotify event;
  std::memcpy(&event, message, sizeof event);
  // The top bit marks an event sent by another client rather than by the server.
  return (event.responseType & 0x7F) == kX11DestroyNotify && event.window == window;
}

class QtWindow : public QWidget, public WindowHandle, public QAbstractNativeEventFilter {
 public:
  QtWindow(TForm& form, TGraphicsColor background) : form_(form) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    setWindowTitle(QString::fromStdString(form.Caption));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(background));
    setPalette(palette);
    setAutoFillBackground(true);
    resize(form.Width, form.Height);
    move(form.Left, form.Top);
  }

  void Show() override {
    show();
    raise();
    activateWindow();
  }

  // Workaround(Qt 6.4 xcb): a window that another X client destroys (xdotool windowclose,
  // XDestroyWindow) is gone for Qt without a word: the program went on ticking with no window for
  // ever. Its DestroyNotify ends the program, in one line.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    if (!IsX11DestroyOf(eventType, message, internalWinId())) return false;
    std::fputs("fourbars: another X client destroyed the window, so the program ends\n", stderr);
    std::fflush(stderr);
    form_.WindowLost();
    return true;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    form_.UserClosed();
  }

 private:
  TForm& form_;
};

QWidget& WidgetOf(WindowHandle& window) {
  return static_cast<QtWindow&>(window);
}

class QtButton : public QPushButton, public ControlHandle {
 public:
  QtButton(QWidget& parent, TButton& button)
      : QPushButton(QString::fromStdString(button.Caption), &parent) {
    setGeometry(button.Left, button.Top, button.Width, button.Height);
    connect(this, &QPushButton::clicked, [&button] { button.Click(); });
  }

 protected:
  // Workaround(Qt): a QPushButton outside a dialog ignores Enter (press it on the focused button
  // without this handler: nothing happens). Enter and the keypad's Enter press the button as
  // Space does, once each time the key goes down: a key held down repeats far faster than anyone
  // clicks.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
      QPushButton::keyPressEvent(event);
    } else if (!event->isAutoRepeat()) {
      click();
    }
  }
};

class QtPaintBox : public QWidget, public PaintBoxHandle {
 public:
  QtPaintBox(QWidget& parent, TPaintBox& paintBox)
      : QWidget(&parent), pixels_(paintBox.Canvas.Image()) {
    setAccessibleName(QString::fromStdString(paintBox.AccessibleName));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(paintBox.Left, paintBox.Top, paintBox.Width, paintBox.Height);
    screen_ = AttachScreenImage(*this, paintBox.Width, paintBox.Height);
  }

  std::span<Pixel> Storage() override { return screen_ ? screen_->Pixels() : std::span<Pixel>(); }

  void Present(std::span<const TRect> damage) override {
    if (screen_) {
      screen_->Put(damage);
      return;
    }
    // Building Qt's exact region of a frame's scattered bars costs more than repainting the
    // bounding rectangle around them.
    QRect bounds;
    for (const TRect& r : damage)
      bounds |= QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    repaint(bounds);
  }

  // Drawn on screen without Qt's painter, the widget has no paint engine.
  QPaintEngine* paintEngine() const override { return screen_ ? nullptr : QWidget::paintEngine(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (screen_) {
      exposed_.clear();
      for (const QRect& r : event->region())
        exposed_.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
      screen_->Put(exposed_);
      return;
    }
    const QImage image = ImageOf(pixels_);
    QPainter painter(this);
    for (const QRect& rect : event->region()) painter.drawImage(rect, image, rect);
  }

 private:
  // Shares the canvas's pixels; nothing is copied.
  static QImage ImageOf(const Bitmap& pixels) {
    return QImage(reinterpret_cast<const uchar*>(pixels.Row(0)), pixels.Width(), pixels.Height(),
                  pixels.Width() * static_cast<qsizetype>(sizeof(Pixel)), QImage::Format_RGB32);
  }

  const Bitmap& pixels_;
  std::unique_ptr<QtScreenImage> screen_;
  std::vector<TRect> exposed_;
};

// What a screen reader is told the window and the paint area are. Qt's default for a plain widget
// is a filler (AT-SPI "filler"), which a screen reader passes over: the window would not be
// announced as one, nor the paint area at all. A button keeps Qt's own interface, a push button
// with its Press action.
QAccessibleInterface* AccessibleOf(const QString& /*className*/, QObject* object) {
  if (auto* window = dynamic_cast<QtWindow*>(object)) {
    // Named by its title, as Qt names every top-level widget.
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  if (auto* paintBox = dynamic_cast<QtPaintBox*>(object)) {
    return new QAccessibleWidget(paintBox, QAccessible::Animation);
  }
  return nullptr;
}

}  // namespace

void QtWidgetSet::Initialize() {
  QAccessible::installFactory(AccessibleOf);
  QApplication::setQuitOnLastWindowClosed(false);
  // The Wayland app id, by which the compositor finds the desktop entry and with it the icon, and
  // on X11 the hints some desktops read besides WM_CLASS ("fourbars", the program's name, which
  // the entry's StartupWMClass names).
  QGuiApplication::setDesktopFileName(QStringLiteral(FOURBARS_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

std::unique_ptr<WindowHandle> QtWidgetSet::CreateWindow(TForm& form, TGraphicsColor background) {
  return std::make_unique<QtWindow>(form, background);
}

std::unique_ptr<ControlHandle> QtWidgetSet::CreateButton(WindowHandle& parent, TButton& button) {
  return std::make_unique<QtButton>(WidgetOf(parent), button);
}

std::unique_ptr<PaintBoxHandle> QtWidgetSet::CreatePaintBox(WindowHandle& parent,
                                                            TPaintBox& paintBox) {
  return std::make_unique<QtPaintBox>(WidgetOf(parent), paintBox);
}

void QtWidgetSet::RunLoop() {
  QApplication::exec();
}

void QtWidgetSet::QuitLoop() {
  QApplication::exit(0);
}

ErrorChoice QtWidgetSet::ShowError(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                  QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
  box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
  QPushButton* end = box.addButton(QStringLiteral("End program"), QMessageBox::RejectRole);
  box.exec();
  return box.clickedButton() == end ? ErrorChoice::EndProgram : ErrorChoice::Continue;
}

}  // namespace widgetset
