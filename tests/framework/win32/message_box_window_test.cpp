// The message box as a real Win32 dialog: a watcher thread finds the open box,
// reads its geometry, captions and focus back through Win32, keeps a
// screenshot (alert_*.bmp in the build folder), then answers it; the result
// of the call and the geometry are checked against the pure layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1252.h"
#include "framework/message_box.h"
#include "tests/support/paths.h"
#include "tests/support/win32_window_reading.h"

namespace kx::framework {
namespace {

// Forwards to the system's box and keeps what it was asked to show.
class Recording : public AlertPresenter {
 public:
  int Show(const AlertBox& box) override {
    boxes.push_back(box);
    return SystemAlertPresenter()->Show(box);
  }
  std::vector<AlertBox> boxes;
};

struct ReadButton {
  std::wstring caption;
  RECT rect;  // client pixels of the box
  HWND hwnd;
};

struct ReadBox {
  bool found = false;
  RECT window{};
  std::vector<ReadButton> buttons;
  HWND focus = nullptr;
};

BOOL CALLBACK CollectButton(HWND child, LPARAM lp) {
  auto* read = reinterpret_cast<std::pair<HWND, ReadBox*>*>(lp);
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (_wcsicmp(cls, L"Button") != 0) return TRUE;
  ReadButton b;
  wchar_t text[128] = {};
  GetWindowTextW(child, text, 128);
  b.caption = text;
  GetWindowRect(child, &b.rect);
  MapWindowPoints(nullptr, read->first, reinterpret_cast<POINT*>(&b.rect), 2);
  b.hwnd = child;
  read->second->buttons.push_back(b);
  return TRUE;
}

enum class Answer { Button, CloseBox, Enter, Nothing };

// Waits for the box titled `title`, reads it, takes its picture and answers.
std::thread Watch(const std::string& title, const std::string& shot, Answer answer, int button, ReadBox* read) {
  return std::thread([=] {
    std::wstring wtitle = Cp1252ToWide(title);
    HWND box = nullptr;
    for (int i = 0; i < 400 && !box; ++i) {
      box = FindWindowW(L"#32770", wtitle.c_str());
      if (!box) Sleep(25);
    }
    if (!box) return;
    Sleep(400);  // let it paint
    read->found = true;
    GetWindowRect(box, &read->window);
    std::pair<HWND, ReadBox*> ctx{box, read};
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&ctx));
    GUITHREADINFO gti{};
    gti.cbSize = sizeof gti;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gti)) read->focus = gti.hwndFocus;
    test::SaveWindowShot(box, test::BinaryPath("alert_" + shot + ".bmp"));
    if (answer == Answer::Button && button >= 1 && button <= static_cast<int>(read->buttons.size())) {
      HWND b = read->buttons[button - 1].hwnd;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b), BN_CLICKED), reinterpret_cast<LPARAM>(b));
    } else if (answer == Answer::CloseBox) {
      PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (answer == Answer::Enter) {
      // As the keyboard does: the key goes to the control with the focus
      // (no focus: the box is closed, and the answer is 0).
      if (read->focus) {
        PostMessageW(read->focus, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(read->focus, WM_KEYUP, VK_RETURN, 0xC0000001);
      }
      // A box the key did not answer would stay open: it is closed then, so
      // that the test fails on its answer instead of hanging.
      for (int i = 0; i < 400 && IsWindow(box); ++i) Sleep(25);
      if (IsWindow(box)) PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  });
}

void ExpectLaidOut(const ReadBox& read, const AlertBox& box) {
  ASSERT_TRUE(read.found);
  AlertLayout l = SystemAlertLayout(box);
  EXPECT_EQ(read.window.left, l.window_left);
  EXPECT_EQ(read.window.top, l.window_top);
  EXPECT_EQ(read.window.right - read.window.left, l.window_width);
  EXPECT_EQ(read.window.bottom - read.window.top, l.window_height);
  ASSERT_EQ(read.buttons.size(), l.buttons.size());
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    const AlertRect& want = l.buttons[i].rect;
    const RECT& got = read.buttons[i].rect;
    EXPECT_EQ(got.left, want.left) << i;
    EXPECT_EQ(got.top, want.top) << i;
    EXPECT_EQ(got.right, want.right) << i;
    EXPECT_EQ(got.bottom, want.bottom) << i;
    EXPECT_EQ(read.buttons[i].caption, Cp1252ToWide(box.captions[i])) << i;
  }
  if (l.buttons.size() == 1) {
    EXPECT_EQ(read.focus, read.buttons[0].hwnd);
  }
}

class AlertWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAlertPresenter(&rec_); }
  void TearDown() override { SetAlertPresenter(nullptr); }
  Recording rec_;
};

TEST_F(AlertWindowTest, ShortStopBoxTwoLinesAnsweredWithItsButton) {
  ReadBox read;
  std::thread w = Watch("Caja corta", "short", Answer::Button, 1, &read);
  int result = MSGSTOP(Value::Text("a;b"), "Caja corta");
  w.join();
  EXPECT_EQ(result, 1);
  ASSERT_EQ(rec_.boxes.size(), 1u);
  ExpectLaidOut(read, rec_.boxes[0]);
}

TEST_F(AlertWindowTest, LongMessageWrapsWithinTheTextLimit) {
  ReadBox read;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Esta es una frase larga del mensaje que no cabe en una sola línea. ";
  std::thread w = Watch("Caja larga", "long", Answer::Button, 1, &read);
  int result = MSGALERT(Value::Text(text), "Caja larga");
  w.join();
  EXPECT_EQ(result, 1);
  ASSERT_EQ(rec_.boxes.size(), 1u);
  ExpectLaidOut(read, rec_.boxes[0]);
  AlertLayout l = SystemAlertLayout(rec_.boxes[0]);
  EXPECT_EQ(l.text_width, kAlertTextLimit);
  EXPECT_EQ(l.client_width, 70 + kAlertTextLimit + 50);
}

TEST_F(AlertWindowTest, FiveButtonsTheFifthAnswersFive) {
  ReadBox read;
  ValueList captions;
  for (const char* c : {"&Uno", "&Dos", "&Tres", "&Cuatro", "C&inco", "&Seis"}) captions.push_back(Value::Text(c));
  std::thread w = Watch("Cinco botones", "five", Answer::Button, 5, &read);
  int result = ALERT("¿Cuál?", Value::List(captions), std::string("Cinco botones"));
  w.join();
  EXPECT_EQ(result, 5);
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_EQ(rec_.boxes[0].captions.size(), 5u);
  ExpectLaidOut(read, rec_.boxes[0]);
}

// Enter answers with the button that has the focus: the first one, in a box
// of one button as in a question.
TEST_F(AlertWindowTest, EnterPressesTheFocusedFirstButton) {
  {
    SCOPED_TRACE("one button");
    ReadBox read;
    std::thread w = Watch("Aviso", "enter_one", Answer::Enter, 0, &read);
    int result = MSGSTOP(Value::Text("Aviso"), "Aviso");
    w.join();
    EXPECT_EQ(result, 1);
  }
  {
    SCOPED_TRACE("question");
    ReadBox read;
    std::thread w = Watch("Pregunta con Intro", "enter_yesno", Answer::Enter, 0, &read);
    bool yes = MSGYESNO(Value::Text("¿Desea continuar?"), "Pregunta con Intro");
    w.join();
    ASSERT_EQ(read.buttons.size(), 2u);
    EXPECT_EQ(read.focus, read.buttons[0].hwnd);
    EXPECT_TRUE(yes);
  }
}

TEST_F(AlertWindowTest, TheCloseBoxAnswersZero) {
  ReadBox read;
  std::thread w = Watch("Pregunta", "yesno", Answer::CloseBox, 0, &read);
  bool yes = MSGYESNO(Value::Text("¿Desea continuar?"), "Pregunta");
  w.join();
  EXPECT_FALSE(yes);
  ASSERT_TRUE(read.found);
  ASSERT_EQ(read.buttons.size(), 2u);
  EXPECT_GT(read.buttons[1].rect.left, read.buttons[0].rect.left);  // "&No" rightmost
}

TEST_F(AlertWindowTest, SelfClosingBoxClosesByItselfWithZero) {
  ReadBox read;
  std::thread w = Watch("Se cierra sola", "timed", Answer::Nothing, 0, &read);
  int result = ALERT("Esta caja se cierra sola.", Value::Number(2), std::string("Se cierra sola"));
  w.join();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(read.found);
  ASSERT_EQ(read.buttons.size(), 1u);
  EXPECT_EQ(read.buttons[0].caption, L"&Aceptar");
}

}  // namespace
}  // namespace kx::framework
