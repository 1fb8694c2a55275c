/*
 * Covers the message box code in four parts: preparing the text (AlertText turns separators into
 * "\r\n", AlertMeasureLines splits it for measuring), captions and their "&" accelerators, the
 * style table, and LayOutAlert's pixel layout. The layout tests use FixedMeasurer, so every width
 * and height can be worked out by hand. The call tests swap in a presenter that records each
 * AlertBox built by ALERT and the MSG wrappers and answers a fixed button. AlertCallTest's
 * TearDown clears that presenter and LISTACTIL after every test.
 */
#include "framework/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/date.h"
#include "framework/shared_tables.h"

namespace kx::framework {
namespace {

// Every character 6 pixels wide, 13 pixels a line; wrapping breaks a line
// into as many lines as its width needs.
class FixedMeasurer : public AlertMeasurer {
 public:
  int LineWidth(const std::string& line) const override { return 6 * static_cast<int>(line.size()); }
  int WrappedHeight(const std::string& text, int width) const override {
    int lines = 0;
    for (const std::string& l : AlertMeasureLines(text)) {
      int px = LineWidth(l);
      // Ceiling division: 720 px in a 375 px width gives (720 + 374) / 375 = 2 lines.
      lines += px <= width ? 1 : (px + width - 1) / width;
    }
    return 13 * lines;
  }
};

TEST(AlertText, BreaksAtSemicolonsAndAtLineFeedCarriageReturn) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a;b", "a\r\nb"},
      {"a\n\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},  // already a break: kept
      {";;", "\r\n\r\n"},
      {"sin cortes", "sin cortes"},
      {"x\n\r;y", "x\r\n\r\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(AlertText(c.in), c.out) << c.in;
}

TEST(AlertText, MeasureLinesAreCutAt254AndTrimmed) {
  std::string long_line(300, 'x');
  // Lines are split at "\r\n" and trailing spaces trimmed. A 300-character line is cut into 254 +
  // 46, and the closing break leaves a last empty line.
  auto lines = AlertMeasureLines("uno   \r\n" + long_line + "\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "uno");
  EXPECT_EQ(lines[1].size(), 254u);
  EXPECT_EQ(lines[2].size(), 46u);
  EXPECT_EQ(lines[3], "");
}

TEST(AlertCaption, AmpersandMarksTheAcceleratorAndIsNotShown) {
  EXPECT_EQ(CaptionShown("&Sí"), "Sí");
  EXPECT_EQ(AcceleratorOf("&Reintentar"), 'R');
  // "&&" shows as a single "&" and marks no accelerator.
  EXPECT_EQ(CaptionShown("A && B"), "A & B");
  EXPECT_EQ(AcceleratorOf("A && B"), 0);
  EXPECT_EQ(AcceleratorOf("Cancelar"), 0);
}

TEST(AlertStyleTable, IconsAndSoundsByStyle) {
  struct Case {
    int style, icon;
    unsigned sound;
    int taken;
  } cases[] = {{1, 32513, 48, 1}, {2, 32514, 32, 2}, {3, 32515, 64, 3}, {4, 32516, 0, 4},
               {0, 32513, 48, 1}, {5, 32513, 48, 1}, {-3, 32513, 48, 1}};
  for (const Case& c : cases) {
    AlertStyleInfo s = AlertStyle(c.style);
    EXPECT_EQ(s.icon_id, c.icon) << c.style;
    EXPECT_EQ(s.sound, c.sound) << c.style;
    EXPECT_EQ(s.style, c.taken) << c.style;
  }
}

// Titled "Atención", with the text already passed through AlertText as the wrappers do.
AlertBox Box(std::string text, std::vector<std::string> captions, bool touch = false) {
  AlertBox b;
  b.title = "Atención";
  b.text = AlertText(text);
  b.captions = std::move(captions);
  b.touch = touch;
  return b;
}

TEST(AlertLayoutTest, ShortMessageWithOneButton) {
  // "a;b": lines "a" and "b", 6 px each.
  AlertLayout l = LayOutAlert(Box("a;b", {"Aceptar"}), FixedMeasurer(), 11, 19, 1024, 768);
  EXPECT_EQ(l.button_height, 14);
  EXPECT_EQ(l.text_width, 16);
  // Button width is the widest caption's pixels plus 40: "Aceptar" is 7 × 6 = 42, so 82.
  EXPECT_EQ(l.button_width, 7 * 6 + 40);
  // W = max(70 + 16 + 50, (82 + 10) * 1 + 80) = max(136, 172)
  EXPECT_EQ(l.client_width, 172);
  EXPECT_EQ(l.window_width, 180);
  // Text height is lines × 13 + 15: two lines give 41.
  EXPECT_EQ(l.text_height, 2 * 13 + 15);
  // H = 3h + t + 4 + (h + 8)
  EXPECT_EQ(l.client_height, 42 + 41 + 4 + 22);
  EXPECT_EQ(l.window_height, 109 + 19);
  // The window is centred on the 1024 × 768 screen: (1024 - 180) / 2 = 422.
  EXPECT_EQ(l.window_left, (1024 - 180) / 2);
  EXPECT_EQ(l.window_top, (768 - 128) / 2);
  EXPECT_EQ(l.text_rect, (AlertRect{70, 28, 86, 28 + 41}));
  EXPECT_EQ(l.icon_left, 18);
  EXPECT_EQ(l.icon_top, 14);
  ASSERT_EQ(l.buttons.size(), 1u);
  // The button's left is 172 - (82 + 10) = 80 and its top is 109 - 14 - 22 = 73. Its height is 22,
  // button height plus 8.
  EXPECT_EQ(l.buttons[0].rect, (AlertRect{172 - 92, 109 - 14 - 22, 172 - 92 + 82, 109 - 14 - 22 + 22}));
}

TEST(AlertLayoutTest, LongMessageIsNoWiderThanTheLimitAndWrapsTaller) {
  std::string one_line(120, 'x');  // 720 px on one line
  AlertLayout shortl = LayOutAlert(Box("x", {"&Aceptar"}), FixedMeasurer(), 11, 19, 1024, 768);
  AlertLayout l = LayOutAlert(Box(one_line, {"&Aceptar"}), FixedMeasurer(), 11, 19, 1024, 768);
  // The text width stops at kAlertTextLimit, however long the line.
  EXPECT_EQ(l.text_width, kAlertTextLimit);
  EXPECT_EQ(l.text_rect.width(), kAlertTextLimit);
  EXPECT_EQ(l.client_width, 70 + 375 + 50);
  EXPECT_EQ(l.text_height, 2 * 13 + 15);  // 720 px in 375 px: two lines
  // The wrapped second line adds exactly one 13-pixel line to the height.
  EXPECT_EQ(l.client_height - shortl.client_height, 13);
}

TEST(AlertLayoutTest, ButtonsRunRightToLeftWithTheLastRightmost) {
  std::vector<std::string> five = {"&Uno", "&Dos", "&Tres", "&Cuatro", "&Cinco"};
  AlertLayout l = LayOutAlert(Box("?", five), FixedMeasurer(), 11, 19, 1024, 768);
  const int b = 6 * 6 + 40;  // "Cuatro", the widest, shown without "&"
  EXPECT_EQ(l.button_width, b);
  EXPECT_EQ(l.client_width, (b + 10) * 5 + 80);  // the row is wider than the text
  ASSERT_EQ(l.buttons.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(l.buttons[i].caption, five[i]);
    // Button i's left is the client width less (b + 10) for it and for each button after it. The
    // last button therefore ends 10 px from the right edge.
    EXPECT_EQ(l.buttons[i].rect.left, l.client_width - (b + 10) * (5 - i)) << i;
    EXPECT_EQ(l.buttons[i].rect.width(), b);
    EXPECT_EQ(l.buttons[i].rect.height(), l.button_height + 8);
    EXPECT_EQ(l.buttons[i].rect.top, l.client_height - 2 * l.button_height - 8);
  }
  AlertLayout two = LayOutAlert(Box("?", {"&Sí", "&No"}), FixedMeasurer(), 11, 19, 1024, 768);
  EXPECT_GT(two.buttons[1].rect.left, two.buttons[0].rect.left);
  EXPECT_EQ(two.buttons[1].rect.right, two.client_width - 10);
}

TEST(AlertLayoutTest, TouchScreenModeMakesButtonsTaller) {
  AlertLayout l = LayOutAlert(Box("a", {"Aceptar"}, true), FixedMeasurer(), 11, 19, 1024, 768);
  // With touch set the buttons are 32 high (40 with the margin) instead of 14, and the text
  // rectangle moves down to 64.
  EXPECT_EQ(l.button_height, 32);
  EXPECT_EQ(l.buttons[0].rect.height(), 40);
  EXPECT_EQ(l.text_rect.top, 64);
}

// Answers for the user and keeps the boxes it was shown.
class Answering : public AlertPresenter {
 public:
  explicit Answering(int answer) : answer_(answer) {}
  int Show(const AlertBox& box) override {
    boxes.push_back(box);
    return answer_;
  }
  std::vector<AlertBox> boxes;

 private:
  int answer_;
};

class AlertCallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The presenter is a local of the finished test, and one test turns LISTACTIL on, so both are
    // cleared.
    SetAlertPresenter(nullptr);
    LISTACTIL(false);
  }
};

TEST_F(AlertCallTest, MsgStopShowsTwoLinesTitledInformacionAndAnswersOne) {
  Answering user(1);
  SetAlertPresenter(&user);
  // MSGSTOP answers whatever the presenter returned.
  EXPECT_EQ(MSGSTOP(Value::Text("a;b")), 1);
  ASSERT_EQ(user.boxes.size(), 1u);
  const AlertBox& b = user.boxes[0];
  EXPECT_EQ(b.text, "a\r\nb");
  EXPECT_EQ(b.title, "Información");
  EXPECT_EQ(b.captions, std::vector<std::string>{"Aceptar"});
  EXPECT_EQ(b.style, 1);
  EXPECT_EQ(AlertStyle(b.style).sound, 48u);
  EXPECT_EQ(b.seconds, 0);
}

TEST_F(AlertCallTest, DefaultsOfTheBox) {
  Answering user(0);
  SetAlertPresenter(&user);
  // With no arguments the box has text " ", title "Atención", one "&Aceptar" button and style 1.
  EXPECT_EQ(ALERT(), 0);
  EXPECT_EQ(ALERT("x", Value::Number(3)), 0);  // closed by its timer
  ValueList seven;
  // Of seven captions only five are kept, and several buttons make style 2. The one-button call's
  // style 9 falls back to 1, and only the call made after LISTACTIL(true) has touch set.
  for (int i = 1; i <= 7; ++i) seven.push_back(Value::Text("B" + std::to_string(i)));
  ALERT("x", Value::List(seven));
  ALERT("x", Value::List({Value::Text("Solo")}), std::string("T"), 9);
  LISTACTIL(true);
  ALERT("x", Value::List({Value::Text("A"), Value::Text("B")}), std::nullopt, 4);
  ASSERT_EQ(user.boxes.size(), 5u);
  EXPECT_EQ(user.boxes[0].text, " ");
  EXPECT_EQ(user.boxes[0].title, "Atención");
  EXPECT_EQ(user.boxes[0].captions, std::vector<std::string>{"&Aceptar"});
  EXPECT_EQ(user.boxes[0].style, 1);
  EXPECT_EQ(user.boxes[1].captions, std::vector<std::string>{"&Aceptar"});
  EXPECT_EQ(user.boxes[1].seconds, 3);
  EXPECT_EQ(user.boxes[2].captions.size(), 5u);
  EXPECT_EQ(user.boxes[2].captions[4], "B5");
  EXPECT_EQ(user.boxes[2].style, 2);
  EXPECT_EQ(user.boxes[3].title, "T");
  EXPECT_EQ(user.boxes[3].style, 1);
  EXPECT_FALSE(user.boxes[3].touch);
  EXPECT_EQ(user.boxes[4].style, 4);
  EXPECT_TRUE(user.boxes[4].touch);
}

TEST_F(AlertCallTest, NoButtonsAnswersZeroWhateverIsPressed) {
  Answering user(1);
  SetAlertPresenter(&user);
  // No buttons gives 0 even though the presenter answered 1. Answer 4 is beyond two buttons and
  // also gives 0.
  EXPECT_EQ(ALERT("x", Value::List({})), 0);
  Answering beyond(4);
  SetAlertPresenter(&beyond);
  EXPECT_EQ(ALERT("x", Value::List({Value::Text("A"), Value::Text("B")})), 0);
}

TEST_F(AlertCallTest, WrappersButtonsStylesAndAnswers) {
  struct Case {
    std::function<bool()> call;
    int answer;
    bool result;
    std::vector<std::string> captions;
    int style;
    const char* title;
  } cases[] = {
      {[] { return MSGYESNO(Value::Text("q")); }, 1, true, {"&Sí", "&No"}, 2, "Información"},
      {[] { return MSGYESNO(Value::Text("q")); }, 2, false, {"&Sí", "&No"}, 2, "Información"},
      {[] { return MSGYESNO(Value::Text("q")); }, 0, false, {"&Sí", "&No"}, 2, "Información"},
      {[] { return MSGRETRYCANCEL(Value::Text("q")); }, 1, true, {"&Reintentar", "Cancelar"}, 2, "Atención"},
      {[] { return MSGRETRYCANCEL(Value::Text("q")); }, 2, false, {"&Reintentar", "Cancelar"}, 2, "Atención"},
      {[] { return MSGNOYES(Value::Text("q")); }, 1, true, {"&No", "&Sí"}, 2, "Atención"},
      {[] { return MSGNOYES(Value::Text("q")); }, 2, false, {"&No", "&Sí"}, 2, "Atención"},
      {[] { return MSGALERT(Value::Text("q")) == 1; }, 1, true, {"Aceptar"}, 3, "Información"},
      {[] { MSGINFO(); return true; }, 1, true, {"Aceptar"}, 4, "Información"},
  };
  for (const Case& c : cases) {
    Answering user(c.answer);
    SetAlertPresenter(&user);
    EXPECT_EQ(c.call(), c.result) << c.captions[0] << " " << c.answer;
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].captions, c.captions);
    EXPECT_EQ(user.boxes[0].style, c.style);
    EXPECT_EQ(user.boxes[0].title, c.title);
  }
}

TEST_F(AlertCallTest, WrappersShowAnyValueAsItsDisplayText) {
  Answering user(1);
  SetAlertPresenter(&user);
  MSGINFO(Value::Logical(true));
  MSGINFO(Value::Logical(false));
  MSGINFO(Value::Number(12.5, 2));
  MSGINFO(Value::Number(-3));
  MSGINFO(Value::List({Value::Number(1), Value::Text("a")}));
  MSGINFO(Value::Text("x;y"));
  ASSERT_EQ(user.boxes.size(), 6u);
  // Logicals show as .t./.f., numbers keep their decimals, a list begins with "{" and text still
  // goes through AlertText.
  EXPECT_EQ(user.boxes[0].text, ".t.");
  EXPECT_EQ(user.boxes[1].text, ".f.");
  EXPECT_EQ(user.boxes[2].text, "12.50");
  EXPECT_EQ(user.boxes[3].text, "-3");
  EXPECT_EQ(user.boxes[4].text.front(), '{');
  EXPECT_EQ(user.boxes[5].text, "x\r\ny");
}

}  // namespace
}  // namespace kx::framework
