#include "internal/platform/desktop/x11/keyboard.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/keysyms.h"
#include "internal/platform/desktop/x11/settings.h"
#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

constexpr int kTapHoldMs = 3;

struct Stroke {
  KeyCode code = 0;
  bool shift = false;
};

// The core keyboard mapping: per key code, its symbols by column (column 0
// plain, column 1 with Shift, in the first group).
class KeyMap {
 public:
  static base::Result<KeyMap> Read(Connection& c) {
    KeyMap map;
    XDisplayKeycodes(c.display(), &map.min_, &map.max_);
    int count = map.max_ - map.min_ + 1;
    ErrorTrap trap(c);
    KeySym* syms = XGetKeyboardMapping(c.display(), static_cast<KeyCode>(map.min_), count, &map.per_);
    if (auto synced = trap.Sync(); !synced || syms == nullptr) {
      if (syms != nullptr) XFree(syms);
      return base::Fail(synced ? base::Error("cannot read the keyboard mapping") : synced.error());
    }
    map.syms_.assign(syms, syms + static_cast<size_t>(count) * map.per_);
    XFree(syms);
    return map;
  }

  // Where `sym` sits unshifted, else shifted; the lowest key code wins.
  std::optional<Stroke> Find(KeySym sym) const {
    for (int column = 0; column < std::min(per_, 2); ++column) {
      for (int code = min_; code <= max_; ++code) {
        if (At(code, column) == sym) return Stroke{static_cast<KeyCode>(code), column == 1};
      }
    }
    return std::nullopt;
  }

  // Key codes without any symbol.
  std::vector<KeyCode> Spare() const {
    std::vector<KeyCode> out;
    for (int code = min_; code <= max_; ++code) {
      bool empty = true;
      for (int column = 0; column < per_ && empty; ++column) empty = At(code, column) == NoSymbol;
      if (empty) out.push_back(static_cast<KeyCode>(code));
    }
    return out;
  }

 private:
  KeySym At(int code, int column) const { return syms_[static_cast<size_t>(code - min_) * per_ + column]; }

  int min_ = 0;
  int max_ = 0;
  int per_ = 0;
  std::vector<KeySym> syms_;
};

// Spare key codes bound to symbols for one batch; unbound on Restore. Only
// spare codes are written, one request per run of adjacent ones: a code
// that has symbols keeps its full keyboard description untouched, and
// every request makes every client (the window manager too) reload its
// mapping, so fewer are better.
class Binding {
 public:
  explicit Binding(Connection& c) : c_(c) {}
  ~Binding() { (void)Restore(); }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  void Add(KeySym sym, KeyCode code) { bound_.emplace(sym, code); }
  bool Has(KeySym sym) const { return bound_.contains(sym); }
  size_t Size() const { return bound_.size(); }
  KeyCode CodeOf(KeySym sym) const { return bound_.at(sym); }

  base::Status Apply() {
    if (bound_.empty()) return base::Ok();
    applied_ = true;
    return Write(true);
  }

  base::Status Restore() {
    if (!applied_) {
      bound_.clear();
      return base::Ok();
    }
    applied_ = false;
    auto written = Write(false);
    bound_.clear();
    return written;
  }

 private:
  // Each bound code gets its symbol in both columns (`bind`) or none.
  base::Status Write(bool bind) {
    std::map<KeyCode, KeySym> by_code;
    for (const auto& [sym, code] : bound_) by_code.emplace(code, sym);
    ErrorTrap trap(c_);
    auto it = by_code.begin();
    while (it != by_code.end()) {
      KeyCode first = it->first;
      std::vector<KeySym> syms;
      KeyCode next = first;
      for (; it != by_code.end() && it->first == next; ++it, ++next) {
        KeySym sym = bind ? it->second : NoSymbol;
        syms.push_back(sym);
        syms.push_back(sym);
      }
      XChangeKeyboardMapping(c_.display(), first, 2, syms.data(), static_cast<int>(syms.size() / 2));
    }
    return trap.Sync();
  }

  Connection& c_;
  std::map<KeySym, KeyCode> bound_;
  bool applied_ = false;
};

void SendKey(Connection& c, KeyCode code, bool down) {
  XTestFakeKeyEvent(c.display(), code, down ? True : False, CurrentTime);
}

std::optional<KeyCode> ShiftCode(const KeyMap& map) {
  for (KeySym sym : {XK_Shift_L, XK_Shift_R}) {
    auto stroke = map.Find(sym);
    if (stroke && !stroke->shift) return stroke->code;
  }
  return std::nullopt;
}

// The stroke that types `sym` with the layout as it is, if any.
std::optional<Stroke> LayoutStroke(const KeyMap& map, std::optional<KeyCode> shift, KeySym sym) {
  auto stroke = map.Find(sym);
  if (!stroke || (stroke->shift && !shift)) return std::nullopt;
  return stroke;
}

base::Status NoSpareCode(KeySym sym) {
  return base::Fail(base::Errorf("no spare key code to type key symbol 0x{:x}", sym));
}

}  // namespace

base::Status TypeText(std::string_view text) {
  std::vector<KeySym> syms;
  for (uint32_t cp : DecodeUtf8(text)) syms.push_back(KeysymForCodePoint(cp));
  if (syms.empty()) {
    SleepMs(KeyPause());
    return base::Ok();
  }

  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (!c.has_xtest()) return base::Fail("the X server has no XTest extension");
  auto map = KeyMap::Read(c);
  if (!map) return base::Fail(map.error());
  std::optional<KeyCode> shift = ShiftCode(*map);
  std::vector<std::optional<Stroke>> strokes;
  for (KeySym sym : syms) strokes.push_back(LayoutStroke(*map, shift, sym));
  std::vector<KeyCode> spare = map->Spare();

  size_t i = 0;
  while (i < syms.size()) {
    Binding binding(c);
    size_t end = i;
    for (; end < syms.size(); ++end) {
      if (strokes[end] || binding.Has(syms[end])) continue;
      if (binding.Size() == spare.size()) break;
      binding.Add(syms[end], spare[binding.Size()]);
    }
    if (end == i) return NoSpareCode(syms[i]);
    if (auto applied = binding.Apply(); !applied) return applied;

    ErrorTrap trap(c);
    for (size_t k = i; k < end; ++k) {
      Stroke stroke = strokes[k] ? *strokes[k] : Stroke{binding.CodeOf(syms[k]), false};
      if (stroke.shift) SendKey(c, *shift, true);
      SendKey(c, stroke.code, true);
      SendKey(c, stroke.code, false);
      if (stroke.shift) SendKey(c, *shift, false);
    }
    if (auto synced = trap.Sync(); !synced) return synced;
    bool last = end == syms.size();
    if (last || binding.Size() > 0) SleepMs(KeyPause());
    if (auto restored = binding.Restore(); !restored) return restored;
    i = end;
  }
  return base::Ok();
}

base::Status TapKey(std::string_view name) {
  auto key = KeyForName(name);
  if (!key) return base::Fail(base::Errorf("unknown key name \"{}\"", name));

  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (!c.has_xtest()) return base::Fail("the X server has no XTest extension");
  auto map = KeyMap::Read(c);
  if (!map) return base::Fail(map.error());
  std::optional<KeyCode> shift = ShiftCode(*map);
  bool with_shift = key->shift;

  Binding binding(c);
  KeyCode code = 0;
  if (auto stroke = LayoutStroke(*map, shift, key->symbol)) {
    code = stroke->code;
    with_shift = with_shift || stroke->shift;
  } else {
    std::vector<KeyCode> spare = map->Spare();
    if (spare.empty()) return NoSpareCode(key->symbol);
    code = spare.front();
    binding.Add(key->symbol, code);
    if (auto applied = binding.Apply(); !applied) return applied;
  }
  if (with_shift && !shift) return base::Fail("the keyboard has no Shift key");

  ErrorTrap trap(c);
  if (with_shift) SendKey(c, *shift, true);
  SendKey(c, code, true);
  if (auto synced = trap.Sync(); !synced) return synced;
  SleepMs(kTapHoldMs);
  if (with_shift) SendKey(c, *shift, false);
  SendKey(c, code, false);
  if (auto synced = trap.Sync(); !synced) return synced;
  SleepMs(KeyPause());
  return binding.Restore();
}

}  // namespace platform::desktop::x11
