// The Win32 toolkit: modal dialogs from the program's dialog resources and
// the custom controls their templates name.
#include "gui/win32/win32_toolkit.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "framework/browse_look.h"
#include "framework/copy_data.h"
#include "gui/win32/paint.h"
#include "gui/win32/control_classes.h"

namespace kx::gui::win32 {

namespace {

// Lies in the WM_APP range, apart from the WM_USER-based messages of win32_toolkit.h. The dialog
// procedure posts it to itself after the first WM_PAINT so that the start action runs from the
// dialog's own message loop.
constexpr UINT kMsgStartAction = WM_APP + 0x51;
// Each custom control keeps the font handle it is given by WM_SETFONT as a window property under
// this name. The property is removed when the window goes, but the control never deletes the font.
const wchar_t kFontProperty[] = L"KxFont";

// A null module stands for the executable itself, so NewToolkit() and
// RegisterControlClasses(nullptr) work on the program's own resources.
HINSTANCE ModuleOf(void* module) {
  return module ? static_cast<HINSTANCE>(module) : GetModuleHandleW(nullptr);
}

// Null when the control has had no WM_SETFONT, or had one with a null font.
HFONT FontOf(HWND hwnd) { return static_cast<HFONT>(GetPropW(hwnd, kFontProperty)); }

// Paints through a memory bitmap so that frequent repaints do not flicker.
template <class F>
void BufferedPaint(HWND hwnd, F paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // An empty client area gets no memory bitmap, since one of zero width or height cannot be made.
  // EndPaint below still runs, so the update region is validated either way.
  if (rc.right > 0 && rc.bottom > 0) {
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The background is filled before the control paints. A control that draws nothing, such as an
    // unattached one or a picture with no bitmap, then shows the button face instead of the
    // uninitialised bitmap.
    FillRect(mem, &rc, GetSysColorBrush(COLOR_BTNFACE));
    paint(mem, rc);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    // The old bitmap goes back into the memory DC before `bmp` is deleted, because a bitmap still
    // selected into a DC must not be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
}

// A null window is ignored, so controls can call this before they are attached. The text goes from
// Windows-1252 to UTF-16 for the system.
void PutText(HWND hwnd, const std::string& cp1252) {
  if (hwnd) SetWindowTextW(hwnd, Cp1252ToWide(cp1252).c_str());
}

// The buffer holds one more character for the terminator. It is then cut to the count
// GetWindowTextW really copied, which can be less than the length reported first. Example: "abc"
// gives n = 3, a buffer of 4, 3 copied, resized to 3. std::max keeps a failing call from giving a
// negative size.
std::string GetText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd, w.data(), n + 1);
  w.resize(static_cast<size_t>(std::max(n, 0)));
  return WideToCp1252(w);
}

// Invalidates without erasing, because the controls erase in their own paint. With `now`,
// UpdateWindow sends WM_PAINT at once instead of waiting for the queue, so the change shows even
// while the caller keeps the thread busy.
void Redraw(HWND hwnd, bool now) {
  if (!hwnd) return;
  InvalidateRect(hwnd, nullptr, FALSE);
  if (now) UpdateWindow(hwnd);
}

// Messages every custom control handles alike; true when handled.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_SETFONT:
      // The handle is only stored, not owned. LOWORD(lp) is WM_SETFONT's redraw flag.
      SetPropW(hwnd, kFontProperty, reinterpret_cast<HANDLE>(wp));
      if (LOWORD(lp)) Redraw(hwnd, false);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(FontOf(hwnd));
      return true;
    case WM_ERASEBKGND:
      *result = 1;  // the paint covers the whole control
      return true;
    // Returns false so that WM_NCDESTROY still reaches the control's own handling and
    // DefWindowProcW after the property is removed.
    case WM_NCDESTROY:
      RemovePropW(hwnd, kFontProperty);
      return false;
    default:
      return false;
  }
}

class Win32Dialog;

// What the custom controls share: the window a control is attached to (and
// finds it again from, through the window's user data), the messages every
// one answers alike and the buffered paint. `Self` paints with
// Paint(HDC, const RECT&) while attached, and answers its own messages with
// a static Answer(self, hwnd, msg, &result), true when answered; `self` is
// null while no control is attached.
template <class Self>
class ControlWindow {
 public:
  // One procedure serves each control class. The object comes back from GWLP_USERDATA, which is 0
  // before Bind and after Unbind, so messages sent before Attach or after Detach arrive with a
  // null `self`. Common messages go first, then paint, then the class's own Answer, then the
  // default.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Self*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
    if (msg == WM_PAINT) {
      BufferedPaint(hwnd, [&](HDC dc, const RECT& rc) {
        // Without an attached object only the button-face fill of BufferedPaint shows.
        if (self) self->Paint(dc, rc);
      });
      return 0;
    }
    // Answer gets `self` possibly null and must check it itself.
    if (Self::Answer(self, hwnd, msg, &result)) return result;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

 protected:
  void Bind(HWND hwnd) {
    hwnd_ = hwnd;
    // The static_cast matters because Self derives from two bases. It stores the address of the
    // whole Self object, which is what Proc reinterprets the user data as; the address of the
    // ControlWindow base could differ.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<Self*>(this)));
  }
  void Unbind() {
    // Clearing the user data makes later messages from the window see a null object instead of one
    // that may be gone.
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
  }

  HWND hwnd_ = nullptr;
};

// Bitmaps of the program's resources, loaded once by name and released with
// their owner.
class BitmapCache {
 public:
  explicit BitmapCache(HINSTANCE module) : module_(module) {}
  ~BitmapCache() { Clear(); }
  // A failed load is cached as null too, so a missing name is searched once and returns null from
  // then on. Bitmaps are loaded as DIB sections by resource name.
  HBITMAP Get(const std::string& name) {
    auto it = bitmaps_.find(name);
    if (it != bitmaps_.end()) return it->second;
    HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(module_, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    bitmaps_[name] = bmp;
    return bmp;
  }
  // Called from each owner's Detach and from the destructor, so the loaded bitmaps do not outlive
  // the control's window.
  void Clear() {
    for (auto& [name, bmp] : bitmaps_)
      if (bmp) DeleteObject(bmp);
    bitmaps_.clear();
  }

 private:
  HINSTANCE module_;
  std::map<std::string, HBITMAP> bitmaps_;
};

// ---------------------------------------------------------------- meter

class Win32Meter : public Meter, public ControlWindow<Win32Meter> {
 public:
  void SetTotal(int64_t total) override {
    total_ = total;
    // A new total repaints lazily; only SetValue forces an immediate paint.
    Changed(false);
  }
  int64_t Total() const override { return total_; }
  void SetValue(int64_t value) override {
    // std::clamp needs lo <= hi, which std::max guarantees. Examples: with a total of 100, a value
    // of 150 becomes 100 and -5 becomes 0; with a total of -3, every value becomes 0.
    value_ = std::clamp<int64_t>(value, 0, std::max<int64_t>(total_, 0));
    Changed(true);
  }
  int64_t Value() const override { return value_; }
  void SetText(const std::string& text) override {
    text_ = text;
    Changed(false);
  }
  std::string Text() const override { return text_; }
  void SetFont(const FontSpec& font) override {
    spec_ = font;
    has_spec_ = true;
    // The spec is kept either way, so an unattached meter builds the font in Attach.
    if (hwnd_) MakeOwnFont();
  }
  void SetColors(const MeterColors& colors) override {
    colors_ = colors;
    Redraw(hwnd_, false);
  }
  void Repaint() override { Redraw(hwnd_, true); }

  // Bind comes first so that MakeOwnFont and PutText find hwnd_. The window text receives the
  // caption so that other code, such as a test, can read it.
  void Attach(HWND hwnd) {
    Bind(hwnd);
    if (has_spec_) MakeOwnFont();
    PutText(hwnd_, Caption());
    Redraw(hwnd_, false);
  }
  void Detach() {
    Unbind();
    // Only the meter's own font is deleted. The dialog's font, read through FontOf, belongs to the
    // dialog.
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }
  ~Win32Meter() override { Detach(); }

  void Paint(HDC dc, const RECT& rc) {
    // The meter's own font wins over the one the dialog gave by WM_SETFONT.
    PaintMeter(dc, rc, font_ ? font_ : FontOf(hwnd_), Caption(), value_, total_, colors_);
  }
  // Uses the current client width, and 0 when unattached. Example: a 200-pixel meter at value 25
  // of total 100 has a 50-pixel bar.
  int BarWidth() const {
    RECT rc{};
    if (hwnd_) GetClientRect(hwnd_, &rc);
    return MeterBarWidth(rc.right, value_, total_);
  }

  // All four queries answer 0 while no meter is attached.
  static bool Answer(Win32Meter* self, HWND, UINT msg, LRESULT* result) {
    switch (msg) {
      case kMsgMeterValue:
        *result = self ? static_cast<LRESULT>(self->value_) : 0;
        return true;
      case kMsgMeterTotal:
        *result = self ? static_cast<LRESULT>(self->total_) : 0;
        return true;
      case kMsgMeterPercent:
        *result = self ? self->Percentage() : 0;
        return true;
      case kMsgMeterBarWidth:
        *result = self ? self->BarWidth() : 0;
        return true;
      default:
        return false;
    }
  }

 private:
  void Changed(bool now) {
    // The window text follows every change of the caption, not only the paint.
    PutText(hwnd_, Caption());
    Redraw(hwnd_, now);
  }
  void MakeOwnFont() {
    // Frees the previous own font before making the new one, so repeated SetFont calls do not pile
    // up fonts.
    if (font_) DeleteObject(font_);
    font_ = MakeFont(spec_);
    Redraw(hwnd_, false);
  }

  int64_t value_ = 0, total_ = 100;
  std::string text_;
  FontSpec spec_;
  bool has_spec_ = false;
  HFONT font_ = nullptr;
  MeterColors colors_;
};

// ---------------------------------------------------------------- list

class Win32List : public TableList, public ControlWindow<Win32List> {
 public:
  explicit Win32List(HINSTANCE module) : bitmaps_(module) {}
  ~Win32List() override { Detach(); }

  void SetColumns(const std::vector<ListColumn>& columns) override {
    columns_ = columns;
    Redraw(hwnd_, false);
  }
  // The source is only pointed to, not owned. No rows are read until the next Repaint or first
  // paint.
  void SetSource(ListSource* source) override { source_ = source; }
  void SetLook(const ListLook& look) override {
    own_ = look;
    // Only an attached list can make the header font now; an unattached one makes it in Attach.
    if (hwnd_) MakeHeaderFont();
    Redraw(hwnd_, false);
  }
  void Enable(bool enabled) override {
    // The state is stored so that Attach can apply it to a window that is attached later.
    enabled_ = enabled;
    if (hwnd_) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
    Redraw(hwnd_, false);
  }
  bool Enabled() const override { return enabled_; }
  void Repaint() override {
    // Repaint, besides the first paint, is what reads rows from the source. The synchronous redraw
    // then shows them at once.
    Fetch();
    Redraw(hwnd_, true);
  }
  std::vector<ListRow> ShownRows() const override { return shown_; }

  void Attach(HWND hwnd) {
    Bind(hwnd);
    // The framework's list takes its look from the settings when it is made.
    look_ = framework::CurrentBrowseLook();
    EnableWindow(hwnd_, enabled_ ? TRUE : FALSE);
    MakeHeaderFont();
    Redraw(hwnd_, false);
  }
  void Detach() {
    // Unbinding first keeps messages that arrive during the rest of teardown away from the object.
    Unbind();
    if (header_font_) DeleteObject(header_font_);
    header_font_ = nullptr;
    bitmaps_.Clear();
  }

  static bool Answer(Win32List* self, HWND hwnd, UINT msg, LRESULT* result) {
    *result = 0;
    switch (msg) {
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        // Focus changes repaint because the selected row is drawn according to the `focused` flag
        // of Spec.
        Redraw(hwnd, false);
        return true;
      case WM_LBUTTONDOWN:
        // A click only takes the focus; it does not choose a row.
        SetFocus(hwnd);
        return true;
      case kMsgListRowCount:
        if (self) *result = static_cast<LRESULT>(self->shown_.size());
        return true;
      case kMsgListRowHeight:
        if (self) *result = self->RowHeight();
        return true;
      case kMsgListVisibleRows:
        if (self) *result = self->VisibleRows();
        return true;
      default:
        return false;
    }
  }

 private:
  // Needed because ControlWindow::Proc calls the private Paint from inside its paint lambda.
  friend class ControlWindow<Win32List>;

  // Builds everything for a paint except the rows. The header falls back to the row font, the
  // dialog's, when the list has no header font of its own. The bitmap callback captures `this`, so
  // the result must not outlive the list.
  ListPaint Spec() {
    ListPaint p;
    p.columns = columns_;
    p.look = look_;
    p.own = own_;
    p.row_font = FontOf(hwnd_);
    p.header_font = header_font_ ? header_font_ : p.row_font;
    p.focused = hwnd_ && GetFocus() == hwnd_;
    p.first_position = first_position_;
    p.bitmap = [this](const std::string& name) { return bitmaps_.Get(name); };
    return p;
  }
  int RowHeight() {
    if (!hwnd_) return 0;
    // A window DC is taken only to measure the fonts and is released at once.
    HDC dc = GetDC(hwnd_);
    int rh = ListRowHeight(dc, Spec());
    ReleaseDC(hwnd_, dc);
    return rh;
  }
  int VisibleRows() {
    if (!hwnd_) return 0;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    return ListVisibleRows(rc.bottom, RowHeight());
  }
  void Fetch() {
    fetched_ = true;
    // At least one row is asked for, even when the list is too low to show one; without a window,
    // 6.
    size_t rows = hwnd_ ? static_cast<size_t>(std::max(VisibleRows(), 1)) : 6;
    shown_ = source_ ? source_->RowsFromCurrent(rows) : std::vector<ListRow>{};
    first_position_ = source_ ? source_->CurrentPosition() : 0;
    std::string text;
    // Makes the window text in the form win32_toolkit.h describes. Example: rows {"A", "B"} and
    // {bitmap "OK"} give "A\tB\r\nOK\r\n".
    for (const ListRow& row : shown_) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) text += '\t';
        text += row[c].bitmap.empty() ? row[c].text : row[c].bitmap;
      }
      text += "\r\n";
    }
    PutText(hwnd_, text);
  }
  void Paint(HDC dc, const RECT& rc) {
    // The rows come from the source when the list is repainted on purpose;
    // other paints (the window uncovered) show the rows of the last one.
    if (!fetched_) Fetch();
    ListPaint p = Spec();
    // The shown rows are copied into the paint description.
    p.rows = shown_;
    PaintList(dc, rc, p);
  }
  void MakeHeaderFont() {
    if (header_font_) DeleteObject(header_font_);
    // An empty face name means no header font of its own; Spec then uses the row font.
    header_font_ = own_.header_font.face.empty() ? nullptr : MakeFont(own_.header_font);
  }

  std::vector<ListColumn> columns_;
  ListSource* source_ = nullptr;
  ListLook own_;
  // Also read at construction; Attach reads it again.
  framework::BrowseLook look_ = framework::CurrentBrowseLook();
  bool enabled_ = true;
  // Stays false until the first fetch. After that, paints reuse `shown_` until Repaint fetches
  // again.
  bool fetched_ = false;
  std::vector<ListRow> shown_;
  int64_t first_position_ = 0;  // of the first shown row, fetched with the rows
  HFONT header_font_ = nullptr;
  BitmapCache bitmaps_;
};

// ---------------------------------------------------------------- picture

class Win32Picture : public Picture, public ControlWindow<Win32Picture> {
 public:
  explicit Win32Picture(HINSTANCE module) : module_(module), bitmaps_(module) {}
  ~Win32Picture() override { Detach(); }

  bool ShowBitmap(const std::string& name) override {
    // A name with no bitmap resource is refused and the previous picture stays.
    if (!FindResourceA(module_, name.c_str(), MAKEINTRESOURCEA(2))) return false;  // RT_BITMAP
    name_ = name;
    // The window text carries the bitmap's name so it can be read from outside.
    PutText(hwnd_, name_);
    Redraw(hwnd_, true);
    return true;
  }
  std::string BitmapName() const override { return name_; }
  void SetTransparent(bool transparent) override {
    transparent_ = transparent;
    Redraw(hwnd_, false);
  }
  void Repaint() override { Redraw(hwnd_, true); }

  void Attach(HWND hwnd) {
    Bind(hwnd);
    PutText(hwnd_, name_);
    Redraw(hwnd_, false);
  }
  void Detach() {
    Unbind();
    bitmaps_.Clear();
  }

  void Paint(HDC dc, const RECT& rc) {
    // The bitmap is loaded through the cache on the first paint that needs it.
    if (!name_.empty()) DrawBitmapCentred(dc, rc, bitmaps_.Get(name_), transparent_);
  }
  static bool Answer(Win32Picture* self, HWND, UINT msg, LRESULT* result) {
    switch (msg) {
      case kMsgPictureTransparent:
        *result = self && self->transparent_ ? 1 : 0;
        return true;
      case kMsgPictureBitmapSize: {
        BITMAP bm{};
        HBITMAP bmp = self && !self->name_.empty() ? self->bitmaps_.Get(self->name_) : nullptr;
        *result = bmp && GetObjectW(bmp, sizeof bm, &bm) ? MAKELONG(bm.bmWidth, bm.bmHeight) : 0;
        return true;
      }
      default:
        return false;
    }
  }

 private:
  HINSTANCE module_;
  std::string name_;
  bool transparent_ = false;
  BitmapCache bitmaps_;
};

// ---------------------------------------------------------------- label

class Win32Label : public Label {
 public:
  // A label sits on an ordinary static control, not a custom class. `has_text_` records that the
  // program set a text, so Attach writes it over the template's.
  void SetText(const std::string& text) override {
    text_ = text;
    has_text_ = true;
    PutText(hwnd_, text);
  }
  std::string Text() const override { return text_; }
  void SetTextColor(Color color) override {
    color_ = color;
    has_color_ = true;
    // The colour takes effect through the dialog's WM_CTLCOLORSTATIC handling.
    Redraw(hwnd_, false);
  }

  void Attach(HWND hwnd) {
    hwnd_ = hwnd;
    if (has_text_) {
      PutText(hwnd_, text_);
    } else {
      // With no text set by the program, the template's text is taken in, so Text() reports what
      // the dialog shows.
      text_ = GetText(hwnd_);
    }
  }
  // `text_` and the colour survive detaching.
  void Detach() { hwnd_ = nullptr; }
  bool has_color() const { return has_color_; }
  Color color() const { return color_; }

 private:
  HWND hwnd_ = nullptr;
  std::string text_;
  bool has_text_ = false;
  Color color_;
  bool has_color_ = false;
};

// ---------------------------------------------------------------- toolkit

class Win32Toolkit : public Toolkit {
 public:
  // The classes are registered before any dialog loads, so that templates naming them can create
  // their controls.
  explicit Win32Toolkit(HINSTANCE module) : module_(module) { RegisterControlClasses(module); }

  std::unique_ptr<Dialog> LoadDialog(const std::string& resource_name, Dialog* parent) override;
  void ProcessPendingMessages() override;
  bool HasBitmap(const std::string& resource_name) override {
    return FindResourceA(module_, resource_name.c_str(), MAKEINTRESOURCEA(2)) != nullptr;  // RT_BITMAP
  }

  HINSTANCE module() const { return module_; }
  // Dialogs on screen, innermost last (for the keyboard of the dialogs).
  std::vector<HWND> open_dialogs;

 private:
  HINSTANCE module_;
};

// ---------------------------------------------------------------- dialog


// Gives a child control the font (0 for none); EnumChildWindows callback, so
// it must be a stdcall function, not a lambda.
BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
  // The redraw flag is set only when a font is given. Taking the font away at teardown does not
  // repaint.
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), font != 0);
  return TRUE;
}

class Win32Dialog : public Dialog {
 public:
  Win32Dialog(Win32Toolkit* toolkit, std::string name, Dialog* parent)
      : toolkit_(toolkit), name_(std::move(name)), parent_(parent) {}
  // Only a dialog whose window still exists has one to destroy.
  ~Win32Dialog() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }

  // Each id gets one object for the dialog's lifetime, and repeated calls return the same pointer.
  // Binding can happen before RunModal; the control is then attached in OnInit.
  Meter* BindMeter(int id) override { return Bind(meters_, id, [] { return std::make_unique<Win32Meter>(); }); }
  TableList* BindList(int id) override {
    return Bind(lists_, id, [this] { return std::make_unique<Win32List>(toolkit_->module()); });
  }
  Picture* BindPicture(int id) override {
    return Bind(pictures_, id, [this] { return std::make_unique<Win32Picture>(toolkit_->module()); });
  }
  Label* BindLabel(int id) override { return Bind(labels_, id, [] { return std::make_unique<Win32Label>(); }); }

  void SetFont(const FontSpec& font) override {
    font_spec_ = font;
    has_font_ = true;
    if (hwnd_) ApplyFont();
  }
  void SetIconResource(int resource_id) override {
    icon_id_ = resource_id;
    // An icon id of 0 means none; OnInit applies the icon only when it is nonzero.
    if (hwnd_) ApplyIcon();
  }
  void SetInitAction(std::function<void()> action) override { init_ = std::move(action); }
  void SetStartAction(std::function<void()> action) override { start_ = std::move(action); }

  // A dialog runs at most once; later calls return at once. DialogBoxParamA blocks in its own
  // message loop until EndDialog. `this` reaches Proc as the lParam of WM_INITDIALOG. The owner is
  // the parent's window, or none when the parent has no window.
  void RunModal(bool centred) override {
    if (ran_) return;
    ran_ = true;
    open_ = true;
    centred_ = centred;
    HWND owner = parent_ ? static_cast<HWND>(parent_->NativeHandle()) : nullptr;
    DialogBoxParamA(toolkit_->module(), name_.c_str(), owner, &Win32Dialog::Proc, reinterpret_cast<LPARAM>(this));
    open_ = false;
    // An exception of an action (the program ending from the error handler)
    // was held while the system's dialog loop ran: C++ exceptions must not
    // unwind through the system's frames. It goes on from here.
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  }
  void Close() override {
    close_requested_ = true;
    // Inside an action only the request is recorded. OnInit and OnStart end the dialog after the
    // action returns. Before the window exists, the flag makes OnInit end it at once.
    if (hwnd_ && !in_action_) EndDialog(hwnd_, 0);
  }
  bool IsOpen() const override { return open_; }
  void Repaint() override {
    // Repaints the dialog and all its children synchronously, erasing first.
    if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // Null while the dialog is not on screen.
  void* NativeHandle() const override { return hwnd_; }

 private:
  template <class T, class Make>
  T* Bind(std::map<int, std::unique_ptr<T>>& m, int id, Make make) {
    // The control is attached now only when the dialog is already open and has a child with that
    // id. Otherwise OnInit attaches it, and a control with no matching child stays unattached and
    // only stores its state.
    auto& slot = m[id];
    if (!slot) {
      slot = make();
      if (hwnd_) {
        if (HWND child = GetDlgItem(hwnd_, id)) slot->Attach(child);
      }
    }
    return slot.get();
  }

  // The user cannot close the dialog while its start action has still to run
  // or is running: the run behind it must not be cut short.
  bool UserMayClose() const { return !start_ || start_done_; }

  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // DWLP_USER holds the dialog object. Messages before WM_INITDIALOG find it null and get the
    // default handling.
    auto* self = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
      self = reinterpret_cast<Win32Dialog*>(lp);
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      self->OnInit(hwnd);
      // Returning FALSE means the system does not set the default focus.
      return FALSE;
    }
    if (!self) return FALSE;
    switch (msg) {
      case WM_PAINT:
        if (!self->start_posted_) {
          // The start action runs once the first paint has been handled.
          self->start_posted_ = true;
          // Posting instead of calling puts the start action behind the messages already queued,
          // and it runs from the dialog's own loop.
          PostMessageW(hwnd, kMsgStartAction, 0, 0);
        }
        return FALSE;
      case kMsgStartAction:
        self->OnStart();
        return TRUE;
      case WM_COMMAND:
        // OK and Cancel, also from Enter and Esc, close only when allowed and are swallowed
        // otherwise.
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
          if (self->UserMayClose()) self->Close();
          return TRUE;
        }
        return FALSE;
      case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam, so they are masked. Answering TRUE with
        // result 0 stops the title-bar close while the start action is pending.
        if ((wp & 0xFFF0) == SC_CLOSE && !self->UserMayClose()) {
          SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        if (self->UserMayClose()) self->Close();
        return TRUE;
      case WM_COPYDATA:
        // The framework hands the block to a service that runs (the updater
        // runs none) and answers 0.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, kx::framework::AnswerCopyData(static_cast<uintptr_t>(lp)));
        return TRUE;
      case WM_CTLCOLORSTATIC: {
        auto it = self->labels_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
        // Only labels with a colour of their own are coloured; other statics keep the default.
        if (it == self->labels_.end() || !it->second->has_color()) return FALSE;
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ToColorRef(it->second->color()));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // The returned brush paints the background. It is a system brush and is never deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      case WM_DESTROY:
        self->OnDestroy();
        return FALSE;
      default:
        return FALSE;
    }
  }

  void OnInit(HWND hwnd) {
    hwnd_ = hwnd;
    // Registering the window before the actions run lets ProcessPendingMessages route keyboard
    // input to it.
    toolkit_->open_dialogs.push_back(hwnd);
    // The font is applied before attaching, so the controls already hold the dialog font when they
    // are attached.
    if (has_font_) ApplyFont();
    for (auto& [id, c] : meters_) AttachTo(id, c.get());
    for (auto& [id, c] : lists_) AttachTo(id, c.get());
    for (auto& [id, c] : pictures_) AttachTo(id, c.get());
    for (auto& [id, c] : labels_) AttachTo(id, c.get());
    if (icon_id_) ApplyIcon();
    if (centred_) Centre();
    if (init_) RunAction(init_);
    // A close requested before the run or by the init action ends the dialog at once.
    if (close_requested_) EndDialog(hwnd_, 0);
  }

  template <class T>
  void AttachTo(int id, T* control) {
    if (HWND child = GetDlgItem(hwnd_, id)) control->Attach(child);
  }

  void OnStart() {
    // Let every control finish its first paint before the action takes over.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The start action is skipped when a close is already pending, for example after the init
    // action threw. `start_done_` is set in every case, so the user may close afterward.
    if (start_ && !close_requested_) RunAction(start_);
    start_done_ = true;
    // Completes a Close that was deferred because it came during the action.
    if (close_requested_ && hwnd_) EndDialog(hwnd_, 0);
  }

  // Runs an action of the dialog; an exception it lets out closes the dialog
  // and is raised again once the dialog loop has returned.
  void RunAction(const std::function<void()>& action) {
    // While set, Close only records the request, so the action is not cut short.
    in_action_ = true;
    try {
      action();
    } catch (...) {
      pending_ = std::current_exception();
      close_requested_ = true;
    }
    in_action_ = false;
  }

  void OnDestroy() {
    // The controls are detached first, so their windows, which outlive this message, stop reaching
    // the objects.
    for (auto& [id, c] : meters_) c->Detach();
    for (auto& [id, c] : lists_) c->Detach();
    for (auto& [id, c] : pictures_) c->Detach();
    for (auto& [id, c] : labels_) c->Detach();
    auto& open = toolkit_->open_dialogs;
    open.erase(std::remove(open.begin(), open.end(), hwnd_), open.end());
    // The icons are taken off the window before they are destroyed, so the window never holds a
    // destroyed icon.
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, 0);
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, 0);
    if (icon_big_) DestroyIcon(icon_big_);
    if (icon_small_) DestroyIcon(icon_small_);
    icon_big_ = icon_small_ = nullptr;
    // The controls are destroyed after their parent's WM_DESTROY: they must
    // not keep the font that is deleted here.
    EnumChildWindows(hwnd_, SetChildFont, 0);
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    // From here on NativeHandle answers null and the destructor has nothing to destroy.
    hwnd_ = nullptr;
  }

  void ApplyFont() {
    // The new font reaches the children and the dialog before the old one is deleted, so no window
    // keeps a deleted font.
    HFONT old = font_;
    font_ = MakeFont(font_spec_);
    EnumChildWindows(hwnd_, SetChildFont, reinterpret_cast<LPARAM>(font_));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (old) DeleteObject(old);
  }

  void ApplyIcon() {
    HINSTANCE module = toolkit_->module();
    // One icon is loaded at each system size. A failed load gives null, which clears that icon of
    // the window.
    HICON big = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(icon_id_), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    HICON small = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(icon_id_), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The new icons are set before the old ones are destroyed.
    if (icon_big_) DestroyIcon(icon_big_);
    if (icon_small_) DestroyIcon(icon_small_);
    icon_big_ = big;
    icon_small_ = small;
  }

  // Centres the dialog in the work area of the screen it is on.
  void Centre() {
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    RECT area;
    // When the monitor's information cannot be read, the primary work area is used instead.
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi)) {
      area = mi.rcWork;
    } else {
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Example: a work area of 0,0 to 1920,1040 and a 400 by 300 dialog give x = 760 and y = 370.
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Not owned; it must outlive the dialog.
  Win32Toolkit* toolkit_;
  std::string name_;
  Dialog* parent_;
  HWND hwnd_ = nullptr;
  std::map<int, std::unique_ptr<Win32Meter>> meters_;
  std::map<int, std::unique_ptr<Win32List>> lists_;
  std::map<int, std::unique_ptr<Win32Picture>> pictures_;
  std::map<int, std::unique_ptr<Win32Label>> labels_;
  FontSpec font_spec_;
  bool has_font_ = false;
  HFONT font_ = nullptr;
  int icon_id_ = 0;
  HICON icon_big_ = nullptr, icon_small_ = nullptr;
  std::function<void()> init_, start_;
  bool ran_ = false, open_ = false, centred_ = false;
  // `start_posted_` makes only the first WM_PAINT post the start action.
  bool start_posted_ = false, start_done_ = false, in_action_ = false, close_requested_ = false;
  // Holds an exception from an action until RunModal rethrows it.
  std::exception_ptr pending_;
};

std::unique_ptr<Dialog> Win32Toolkit::LoadDialog(const std::string& resource_name, Dialog* parent) {
  // Null when the module has no such dialog; otherwise nothing is created until RunModal.
  if (!FindResourceA(module_, resource_name.c_str(), MAKEINTRESOURCEA(5))) return nullptr;  // RT_DIALOG
  return std::make_unique<Win32Dialog>(this, resource_name, parent);
}

void Win32Toolkit::ProcessPendingMessages() {
  MSG msg;
  // Drains the queue without waiting, so a long action can keep its dialogs responsive.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit for the loop that waits for it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // The innermost dialog gets the keyboard handling, such as Tab, Enter and Esc, of a dialog
    // box.
    if (!open_dialogs.empty() && IsDialogMessageW(open_dialogs.back(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool RegisterControlClasses(void* module) {
  HINSTANCE instance = ModuleOf(module);
  struct Class {
    const char* name;
    WNDPROC proc;
  };
  const Class classes[] = {
      {KX_METER_CLASS, &Win32Meter::Proc},
      {KX_LIST_CLASS, &Win32List::Proc},
      {KX_PICTURE_CLASS, &Win32Picture::Proc},
  };
  bool ok = true;
  for (const Class& c : classes) {
    std::wstring name = Cp1252ToWide(c.name);
    WNDCLASSEXW wc{};
    // A class that is already registered is skipped and counts as success.
    if (GetClassInfoExW(instance, name.c_str(), &wc)) continue;
    wc.cbSize = sizeof wc;
    // CS_HREDRAW and CS_VREDRAW repaint the whole control on resize, matching a paint that covers
    // the whole client area.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = c.proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = name.c_str();
    // A failure marks the result but the remaining classes are still tried.
    if (!RegisterClassExW(&wc)) ok = false;
  }
  return ok;
}

std::unique_ptr<Toolkit> NewToolkit(void* module) {
  // Construction registers the control classes for that module.
  return std::make_unique<Win32Toolkit>(ModuleOf(module));
}

}  // namespace kx::gui::win32
