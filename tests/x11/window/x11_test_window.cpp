// A small X program for the desktop tests: opens one titled window and logs
// the pointer, button and key events it receives, one line each, with root
// coordinates, so that a test can check what our input layer sent.
//
//   x11_test_window [--title T] [--maximized] [--minimized]
//                   [--geometry WxH+X+Y] [--picture FILE] [--log PATH]
//
// The title defaults to the program's own file name, so a copy under
// another name is found by that name. The log defaults to the file named by
// $X11_TEST_WINDOW_LOG (none when unset). --geometry makes an unmanaged
// window at exactly that place that takes the keyboard focus itself.
// --picture shows an image file (PNG, ...) as the window's content, from its
// top left corner; without --geometry the window takes the picture's size.
//
// Log lines:
//   ready <window id>
//   motion <x> <y>
//   press <button> <x> <y>
//   release <button> <x> <y>
//   key <keysym name> <modifier state>
//   text <UTF-8 character>       (after a key line whose symbol is a character)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <opencv2/imgcodecs.hpp>

namespace {

FILE* g_log = nullptr;

void Log(const std::string& line) {
  if (g_log == nullptr) return;
  std::fputs((line + "\n").c_str(), g_log);
  std::fflush(g_log);
}

std::string OwnName() {
  char path[4096] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "x11_test_window";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(s.rfind('/') + 1);
}

// The character a key symbol stands for, or 0.
unsigned long CodePoint(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return sym;
  if ((sym & 0xFF000000ul) == 0x01000000ul) return sym & 0x00FFFFFFul;
  if (sym == XK_EuroSign) return 0x20AC;
  return 0;
}

std::string Utf8(unsigned long cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void SetText(Display* d, Window w, const char* property, const char* type, const std::string& text) {
  XChangeProperty(d, w, XInternAtom(d, property, False), XInternAtom(d, type, False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// The value of one colour channel (0..255) under a visual's channel mask.
unsigned long Channel(unsigned long mask, unsigned value) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1ul) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return ((static_cast<unsigned long>(value) * max + 127) / 255) << shift;
}

// The picture as a pixmap of the screen's visual; 0 when it cannot be read.
Pixmap PicturePixmap(Display* d, int screen, const cv::Mat& bgr) {
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(bgr.cols), static_cast<unsigned>(bgr.rows), 32, 0);
  if (image == nullptr) return 0;
  image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * bgr.rows, 1));
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
      XPutPixel(image, x, y,
                Channel(visual->red_mask, p[2]) | Channel(visual->green_mask, p[1]) | Channel(visual->blue_mask, p[0]));
    }
  }
  Pixmap pixmap = XCreatePixmap(d, RootWindow(d, screen), static_cast<unsigned>(bgr.cols),
                                static_cast<unsigned>(bgr.rows), static_cast<unsigned>(depth));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(bgr.cols), static_cast<unsigned>(bgr.rows));
  XFreeGC(d, gc);
  XDestroyImage(image);
  return pixmap;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = OwnName();
  std::string log_path;
  if (const char* env = std::getenv("X11_TEST_WINDOW_LOG")) log_path = env;
  std::string picture_path;
  bool maximized = false, minimized = false, fixed = false;
  int gx = 0, gy = 0;
  unsigned gw = 400, gh = 300;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (arg == "--log" && i + 1 < argc) {
      log_path = argv[++i];
    } else if (arg == "--picture" && i + 1 < argc) {
      picture_path = argv[++i];
    } else if (arg == "--maximized") {
      maximized = true;
    } else if (arg == "--minimized") {
      minimized = true;
    } else if (arg == "--geometry" && i + 1 < argc) {
      fixed = std::sscanf(argv[++i], "%ux%u+%d+%d", &gw, &gh, &gx, &gy) == 4;
      if (!fixed) return 2;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (!log_path.empty()) g_log = std::fopen(log_path.c_str(), "a");

  cv::Mat picture;
  if (!picture_path.empty()) {
    picture = cv::imread(picture_path, cv::IMREAD_COLOR);
    if (picture.empty()) {
      std::fprintf(stderr, "cannot read the picture %s\n", picture_path.c_str());
      return 2;
    }
    if (!fixed) {
      gw = static_cast<unsigned>(picture.cols);
      gh = static_cast<unsigned>(picture.rows);
    }
  }

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 3;
  int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(d, screen);
  attrs.override_redirect = fixed ? True : False;
  attrs.event_mask =
      KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), gx, gy, gw, gh, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
  if (!picture.empty()) {
    // The server paints the window from it whenever it shows.
    Pixmap pixmap = PicturePixmap(d, screen, picture);
    if (pixmap == 0) return 3;
    XSetWindowBackgroundPixmap(d, w, pixmap);
    XFreePixmap(d, pixmap);
  }
  SetText(d, w, "WM_NAME", "STRING", title);
  SetText(d, w, "_NET_WM_NAME", "UTF8_STRING", title);
  std::string wm_class = std::string("x11_test_window") + '\0' + "X11TestWindow" + '\0';
  SetText(d, w, "WM_CLASS", "STRING", wm_class);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &delete_window, 1);
  if (maximized) {
    Atom states[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                      XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
  }
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = minimized ? IconicState : NormalState;
  XSetWMHints(d, w, hints);
  XFree(hints);
  XMapRaised(d, w);
  XSync(d, False);
  if (minimized) Log("ready " + std::to_string(w));

  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case MapNotify:
        if (fixed) {
          XSetInputFocus(d, w, RevertToParent, CurrentTime);
          XSync(d, False);  // focused before anyone reads "ready"
        }
        if (!minimized) Log("ready " + std::to_string(w));
        break;
      case MotionNotify:
        Log("motion " + std::to_string(ev.xmotion.x_root) + " " + std::to_string(ev.xmotion.y_root));
        break;
      case ButtonPress:
      case ButtonRelease:
        Log(std::string(ev.type == ButtonPress ? "press " : "release ") + std::to_string(ev.xbutton.button) + " " +
            std::to_string(ev.xbutton.x_root) + " " + std::to_string(ev.xbutton.y_root));
        break;
      case KeyPress: {
        char buf[32];
        KeySym sym = NoSymbol;
        XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
        const char* name = XKeysymToString(sym);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", sym);
        Log(std::string("key ") + (name != nullptr ? name : hex) + " " + std::to_string(ev.xkey.state));
        if (unsigned long cp = CodePoint(sym)) Log("text " + Utf8(cp));
        break;
      }
      case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == delete_window) return 0;
        break;
      default:
        break;
    }
  }
}
