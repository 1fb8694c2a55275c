// The framework's message box: a small modal dialog sized to its text and
// buttons, with a system icon and sound by style, up to five buttons in a row
// at the bottom right and, when asked, an automatic close after some seconds.
//
// The geometry is a pure function (LayOutAlert) of the box and of a text
// measurer, so it is tested without windows; the Windows build shows a real
// dialog placed by it, the Linux build asks on the terminal (standard error)
// and, with no terminal on standard input, takes the box's default answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace kx::framework {

// ---- Styles ------------------------------------------------------------------

// The system icon (by its standard identifier) and the message-beep type of a
// style. A style outside 1 to 4 counts as 1. Style and sound do not follow the
// same order: style 1 (stop) plays the exclamation beep (48), style 3
// (exclamation) the asterisk beep (64).
struct AlertStyleInfo {
  int style = 1;
  int icon_id = 32513;
  unsigned sound = 48;
};
AlertStyleInfo AlertStyle(int style);

// ---- The box -----------------------------------------------------------------

// A box as it is shown: every default applied, the text with its breaks made.
struct AlertBox {
  std::string title;                  // Windows-1252
  std::string text;                   // Windows-1252, lines broken by CR LF
  std::vector<std::string> captions;  // at most five; "&" marks the accelerator
  int style = 1;                      // 1 to 4
  int seconds = 0;                    // > 0: closes by itself after that time
  bool touch = false;                 // the touch-screen mode (taller buttons)
};

// The message text with its breaks: every line feed + carriage return pair
// becomes carriage return + line feed, and every ";" becomes carriage return +
// line feed.
std::string AlertText(const std::string& message);

// A caption as shown: each "&" that marks an accelerator removed ("&&" shows
// one "&"). AcceleratorOf gives the marked letter, 0 when there is none.
std::string CaptionShown(const std::string& caption);
char AcceleratorOf(const std::string& caption);

// The message as lines for measuring: split at CR LF (a lone CR or LF breaks
// too), each line cut into pieces of at most 254 characters, each piece
// trimmed of trailing blanks.
std::vector<std::string> AlertMeasureLines(const std::string& text);

// ---- Layout ------------------------------------------------------------------

// Measures text in the box font, in pixels.
class AlertMeasurer {
 public:
  virtual ~AlertMeasurer() = default;
  // Width of one line drawn on its own.
  virtual int LineWidth(const std::string& line) const = 0;
  // Height of `text` word-wrapped into a rectangle `width` pixels wide.
  virtual int WrappedHeight(const std::string& text, int width) const = 0;
};

struct AlertRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const AlertRect&) const = default;
};

struct AlertButtonPlace {
  std::string caption;  // as given, with its "&"
  AlertRect rect;       // client pixels
};

struct AlertLayout {
  int button_height = 0;  // h: the font height + 3 (+ 21 in touch-screen mode)
  int text_width = 0;     // w: the widest measured line + 10, at most 375
  int button_width = 0;   // b: the widest caption + 40
  int text_height = 0;    // t: the wrapped height of the text + 15
  int client_width = 0;   // W
  int client_height = 0;  // H
  int window_width = 0;   // W + 8
  int window_height = 0;  // H + the caption height
  int window_left = 0;    // centred on the screen
  int window_top = 0;
  AlertRect text_rect;
  int icon_left = 18;
  int icon_top = 0;       // h
  std::vector<AlertButtonPlace> buttons;  // in caption order; the last is rightmost
};

constexpr int kAlertTextLimit = 375;

// Lays out `box` with text measured by `measure`. `font_height` is the box
// font's height in pixels (the magnitude of its height value), `caption_height`
// the system's caption height, `screen_width` and `screen_height` the screen's
// size for centring.
AlertLayout LayOutAlert(const AlertBox& box, const AlertMeasurer& measure, int font_height, int caption_height,
                        int screen_width, int screen_height);

// The layout the system's box uses for `box`: on Windows measured in the box
// font on the screen, with the system's caption height and screen size; on
// Linux one unit a character and a line.
AlertLayout SystemAlertLayout(const AlertBox& box);

// ---- Showing -----------------------------------------------------------------

// Shows a box and answers the number of the button pressed (1 for the first),
// 0 when the box closed otherwise (its close box, Escape, its timer) or had
// no button.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual int Show(const AlertBox& box) = 0;
};

// The system's presenter: the Win32 dialog on Windows, the terminal on Linux.
AlertPresenter* SystemAlertPresenter();
// Installs `presenter` (null: the system's) and returns the previous one
// (null when it was the system's). Tests install one that answers for the user.
AlertPresenter* SetAlertPresenter(AlertPresenter* presenter);

// The box, as the framework shows its short messages and questions.
//   message: default one blank.
//   buttons: a list of captions (the first five are used), or a number n of
//            seconds: the single button "&Aceptar" and an automatic close
//            after n seconds; default (no value) the single "&Aceptar".
//   title:   default "Atención".
//   style:   1 to 4; default 2 when more than one caption is given, else 1;
//            any other value counts as 1.
// Returns the number of the button pressed, 0 when the box was closed
// otherwise or no buttons were given. (The name has no leading underscore: in
// C++ that spelling is reserved.)
int ALERT(const std::string& message = " ", const Value& buttons = Value(),
          const std::optional<std::string>& title = std::nullopt, const std::optional<int>& style = std::nullopt);

// The wrappers turn any value into its display text first (DisplayText).
int MSGSTOP(const Value& value, const std::string& title = "Información");   // "Aceptar", style 1
int MSGALERT(const Value& value, const std::string& title = "Información");  // "Aceptar", style 3
void MSGINFO(const Value& value = Value::Text(""), const std::string& title = "Información");  // style 4
// True when "&Sí" was pressed; buttons "&Sí", "&No", style 2.
bool MSGYESNO(const Value& value, const std::string& title = "Información");
// True when "&Reintentar" was pressed; buttons "&Reintentar", "Cancelar", style 2.
bool MSGRETRYCANCEL(const Value& value, const std::string& title = "Atención");
// Buttons "&No", "&Sí", style 2; true when the first button ("&No") was pressed.
bool MSGNOYES(const Value& value, const std::string& title = "Atención");

}  // namespace kx::framework
