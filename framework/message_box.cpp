/*
 * Builds and lays out the framework's message boxes. ALERT turns a message and a button value into
 * an AlertBox and hands it to the installed presenter, or to the system one when none is
 * installed. The box carries the text with ';' as line break, at most five captions and a style.
 * The MSG helpers call ALERT with fixed buttons and styles. LayOutAlert derives every size and
 * position from the font height, the measured text and the widest caption; the caption helpers
 * handle '&' accelerator markers.
 */
#include "framework/message_box.h"

#include <algorithm>

#include "base/value_text.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"

namespace kx::framework {

// Any style other than 2, 3 or 4, including 0, falls back to style 1.
AlertStyleInfo AlertStyle(int style) {
  switch (style) {
    case 2: return {2, 32514, 32};
    case 3: return {3, 32515, 64};
    case 4: return {4, 32516, 0};
    default: return {1, 32513, 48};
  }
}

std::string AlertText(const std::string& message) {
  std::string out;
  out.reserve(message.size() + 8);
  for (size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    // A '\n' followed by '\r' becomes one "\r\n", and every ';' becomes a break too, so "a;b"
    // gives "a\r\nb"; a lone '\n' or '\r' is kept.
    if (c == '\n' && i + 1 < message.size() && message[i + 1] == '\r') {
      out += "\r\n";
      ++i;
    } else if (c == ';') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string CaptionShown(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // A single '&' is dropped and "&&" shows one '&': "&Sí" shows "Sí", "A&&B" shows "A&B".
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

char AcceleratorOf(const std::string& caption) {
  // Answers the character after the first single '&', skipping "&&": "&Reintentar" gives 'R'; 0
  // when there is none or '&' is last.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1];
  }
  return 0;
}

std::vector<std::string> AlertMeasureLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  // Cuts the line into 254-character pieces with trailing spaces removed; the do-while pushes one
  // piece even for an empty line, so blank lines are still measured.
  auto flush = [&] {
    size_t pos = 0;
    do {
      std::string piece = line.substr(pos, 254);
      size_t end = piece.find_last_not_of(' ');
      piece.erase(end == std::string::npos ? 0 : end + 1);
      lines.push_back(piece);
      pos += 254;
    } while (pos < line.size());
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // "\r\n" counts as one break, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush();
    } else {
      line += c;
    }
  }
  flush();
  return lines;
}

AlertLayout LayOutAlert(const AlertBox& box, const AlertMeasurer& measure, int font_height, int caption_height,
                        int screen_width, int screen_height) {
  AlertLayout l;
  // Button height is the font height plus 21 on a touch screen, else plus 3: a 13-pixel font gives
  // 34 or 16.
  const int h = font_height + (box.touch ? 21 : 3);
  l.button_height = h;

  int widest = 0;
  for (const std::string& line : AlertMeasureLines(box.text)) widest = std::max(widest, measure.LineWidth(line));
  const int w = std::min(widest + 10, kAlertTextLimit);
  l.text_width = w;

  int widest_caption = 0;
  for (const std::string& c : box.captions) widest_caption = std::max(widest_caption, measure.LineWidth(CaptionShown(c)));
  const int b = widest_caption + 40;
  l.button_width = b;

  const int n = static_cast<int>(box.captions.size());
  const int r = (b + 10) * n;
  const int m = h + 8;
  // The client width fits the wider of icon column plus text plus 50 and the button row plus 80:
  // w=200 and two buttons of b=80 give max(320, 260)=320.
  const int W = std::max(70 + w + 50, r + 80);
  l.client_width = W;
  l.window_width = W + 8;

  const int t = measure.WrappedHeight(box.text, w) + 15;
  l.text_height = t;
  // The height is the text area starting two button heights down, plus 4, plus one button height
  // and margin m: h=16, t=40 gives 48+40+4+24=116.
  const int H = 3 * h + t + 4 + m;
  l.client_height = H;
  l.window_height = H + caption_height;
  l.window_left = (screen_width - l.window_width) / 2;
  l.window_top = (screen_height - l.window_height) / 2;

  l.text_rect = AlertRect{70, 2 * h, 70 + w, 2 * h + t};
  l.icon_left = 18;
  l.icon_top = h;

  const int top = H - h - m;
  for (int i = 0; i < n; ++i) {
    // Buttons are right-aligned, each taking b+10: with W=320, b=80, n=2 the left edges are 140
    // and 230.
    int left = W - (b + 10) * (n - i);
    l.buttons.push_back(AlertButtonPlace{box.captions[i], AlertRect{left, top, left + b, top + h + 8}});
  }
  return l;
}

namespace {
// Null means ALERT falls back to SystemAlertPresenter().
AlertPresenter*& Installed() {
  static AlertPresenter* presenter = nullptr;
  return presenter;
}
}  // namespace

AlertPresenter* SetAlertPresenter(AlertPresenter* presenter) {
  AlertPresenter* previous = Installed();
  Installed() = presenter;
  return previous;
}

int ALERT(const std::string& message, const Value& buttons, const std::optional<std::string>& title,
          const std::optional<int>& style) {
  AlertBox box;
  box.text = AlertText(message);
  box.title = title ? *title : "Atención";
  // given counts the list's entries before the five-caption cap, so it still chooses the default
  // style when captions were cut.
  size_t given = 1;
  if (buttons.type() == Value::Type::Number) {
    box.captions = {"&Aceptar"};
    // A number as buttons means one Aceptar button, with box.seconds taken from that number.
    box.seconds = static_cast<int>(buttons.number());
  } else if (buttons.type() == Value::Type::List) {
    given = buttons.list().size();
    for (const Value& c : buttons.list()) {
      if (box.captions.size() == 5) break;
      box.captions.push_back(DisplayText(c));
    }
  } else {
    box.captions = {"&Aceptar"};
  }
  // Without a style: 2 when more than one button was listed, else 1.
  int s = style ? *style : (given > 1 ? 2 : 1);
  box.style = AlertStyle(s).style;
  box.touch = LISTACTIL();
  AlertPresenter* presenter = Installed() ? Installed() : SystemAlertPresenter();
  int answer = presenter->Show(box);
  // An empty caption list, or an answer below 0 or above the caption count, is reported as 0.
  if (box.captions.empty() || answer < 0 || answer > static_cast<int>(box.captions.size())) return 0;
  return answer;
}

int MSGSTOP(const Value& value, const std::string& title) {
  return ALERT(DisplayText(value), Value::List({Value::Text("Aceptar")}), title, 1);
}

int MSGALERT(const Value& value, const std::string& title) {
  return ALERT(DisplayText(value), Value::List({Value::Text("Aceptar")}), title, 3);
}

void MSGINFO(const Value& value, const std::string& title) {
  ALERT(DisplayText(value), Value::List({Value::Text("Aceptar")}), title, 4);
}

bool MSGYESNO(const Value& value, const std::string& title) {
  // True only for answer 1, the first button.
  return ALERT(DisplayText(value), Value::List({Value::Text("&Sí"), Value::Text("&No")}), title, 2) == 1;
}

bool MSGRETRYCANCEL(const Value& value, const std::string& title) {
  return ALERT(DisplayText(value), Value::List({Value::Text("&Reintentar"), Value::Text("Cancelar")}), title, 2) == 1;
}

bool MSGNOYES(const Value& value, const std::string& title) {
  return ALERT(DisplayText(value), Value::List({Value::Text("&No"), Value::Text("&Sí")}), title, 2) == 1;
}

}  // namespace kx::framework
