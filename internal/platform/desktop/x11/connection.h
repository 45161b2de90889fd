// Connections to the X server. Every X call of the desktop layer goes
// through one: it carries our error handlers, so that neither a failed
// request nor a lost server ever ends the process (Xlib's defaults exit).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"

struct _XDisplay;

namespace platform::desktop::x11 {

// An X resource id (a window).
using WindowId = unsigned long;

class Connection {
 public:
  // Opens the display named by $DISPLAY.
  static base::Result<std::unique_ptr<Connection>> Open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* display() const { return display_; }
  WindowId root() const { return root_; }
  int screen() const { return screen_; }
  // The display name it was opened with.
  const std::string& name() const { return name_; }
  // The server connection was lost; every later call fails.
  bool broken() const { return broken_.load(); }
  // Whether the XTest extension is there (pointer and key events).
  bool has_xtest() const { return has_xtest_; }

  // The atom of `name`, interned once per connection.
  unsigned long Atom(const char* name);

 private:
  friend struct ConnectionAccess;
  Connection() = default;

  _XDisplay* display_ = nullptr;
  WindowId root_ = 0;
  int screen_ = 0;
  std::string name_;
  bool has_xtest_ = false;
  std::atomic<bool> broken_{false};
  std::map<std::string, unsigned long> atoms_;
};

// Collects the X errors that requests made on this thread raise on
// `connection` until Sync. Traps nest; the innermost one collects.
class ErrorTrap {
 public:
  explicit ErrorTrap(Connection& connection);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; then the
  // first error they raised, or the lost connection.
  base::Status Sync();
  // The first error so far without waiting.
  base::Status Check() const;

  // Used by the error handler.
  _XDisplay* display() const { return connection_.display(); }
  void Record(std::string text);

 private:
  Connection& connection_;
  ErrorTrap* outer_;
  std::string first_error_;
};

// The process-wide connection for input, capture and windows, held by one
// user at a time. Opened on first use and opened afresh after the server
// was lost or $DISPLAY changed.
class Lease {
 public:
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_; }

 private:
  friend base::Result<Lease> LockShared();
  Lease(Connection* connection, std::unique_lock<std::mutex> lock) : connection_(connection), lock_(std::move(lock)) {}
  Connection* connection_;
  std::unique_lock<std::mutex> lock_;
};

base::Result<Lease> LockShared();

}  // namespace platform::desktop::x11
