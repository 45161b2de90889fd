// Xlib and its extensions, for this layer's sources only: include it after
// every other header. Xlib defines macros named Status, Bool, None and
// Success, which would otherwise rewrite our own names; Status is undone
// here, since base::Status is used beside X calls.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#undef Status
