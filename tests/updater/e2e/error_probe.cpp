// Watches a running updater.exe from another process for its error dialog,
// reads it through Win32 and checks it against the progress dialog it shows
// over, the dialog's layout and the Error.log the handler wrote before
// showing it; keeps a screenshot of the screen; then answers it.
//   updater_error_probe LOG WAIT_SECONDS ANSWER ERROR_LOG SHOT_BMP [FROM TO]
// ANSWER is how the dialog is answered: Reintentar, Salir or Defecto (the
// button), Escape (the key) or Cerrar (the close box). FROM and TO are
// folders: before answering, every file of FROM is moved into TO (the
// technician puts back what was missing before "&Reintentar").
// After the answer the probe stays until the progress dialog has gone; an
// error dialog shown again meanwhile is logged ("shown again") and answered
// "&Defecto", so that a fault cannot hang the run.
// The log is UTF-8: "ok: ..." and "FAIL: ..." lines, "description ...",
// "call ..." (the list's lines), "answered ANSWER", "shown again ...",
// "closed". Exit code 0 when every check passed, 1 otherwise (also when no
// error dialog was shown within WAIT_SECONDS).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "errors/error_dialog_layout.h"
#include "resources/updater_ids.h"
#include "tests/support/win32_window_reading.h"

namespace {

using kx::ErrorDialogControl;
using kx::ErrorDialogItem;
using kx::ErrorDialogLayout;

const wchar_t kTitle[] = L"KX Rivoroderod Uzizarirero: Librer\u00eda para Windows";

FILE* out = nullptr;
int failures = 0;

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

void Check(bool good, const std::string& what) {
  std::fprintf(out, "%s: %s\n", good ? "ok" : "FAIL", what.c_str());
  std::fflush(out);
  if (!good) ++failures;
}

// The progress dialog: a top-level dialog whose control 110 is a company list.
HWND FindProgressDialog() {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    HWND list = GetDlgItem(w, IDC_COMPANY_LIST);
    if (list && _wcsicmp(kx::test::ClassOf(list).c_str(), L"" KX_LIST_CLASS) == 0) return w;
  }
  return nullptr;
}

// Error.log as lines (Windows-1252, CR LF, a final 0x1A); empty when missing.
std::vector<std::string> ReportLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(text.substr(start, pos - start));
  return lines;
}

// Checks the dialog `dlg` as it shows (with or without "&Reintentar").
void CheckDialog(HWND dlg, const std::string& report_path) {
  Check(kx::test::TextOf(dlg) == kTitle, "title");
  // Over the progress dialog, owned by it.
  HWND progress = FindProgressDialog();
  Check(progress && IsWindowVisible(progress), "the progress dialog is on screen");
  Check(progress && GetWindow(dlg, GW_OWNER) == progress, "the error dialog is owned by the progress dialog");
  int above = kx::test::StackingPosition(dlg), below = kx::test::StackingPosition(progress);
  Check(above >= 0 && below >= 0 && above < below,
        "the error dialog is above the progress dialog (" + std::to_string(above) + " < " + std::to_string(below) + ")");
  RECT win{}, client{};
  GetWindowRect(dlg, &win);
  GetClientRect(dlg, &client);
  Check(std::abs(win.left + win.right - GetSystemMetrics(SM_CXSCREEN)) <= 1 &&
            std::abs(win.top + win.bottom - GetSystemMetrics(SM_CYSCREEN)) <= 1,
        "centred on the screen: " + kx::test::Show(win));

  // What the handler wrote before showing the dialog.
  std::vector<std::string> report = ReportLines(report_path);
  Check(!report.empty(), "Error.log written before the dialog: " + report_path);
  std::string description;
  std::vector<std::string> calls;
  for (const std::string& l : report) {
    if (description.empty() && l.rfind(" Descripci\xF3n del error: ", 0) == 0) description = l;
    if (l.rfind(" Llamado desde ", 0) == 0) calls.push_back(l);
  }
  std::fprintf(out, "description %s\n", Utf8(kx::Cp1252ToWide(description)).c_str());
  Check(!description.empty() && !calls.empty(), "Error.log has the description and the call sequence");

  bool retry = kx::test::ChildByText(dlg, L"&Reintentar") != nullptr;
  ErrorDialogLayout want = kx::LayOutErrorDialog(true, retry, description);
  Check(client.right == want.client_width && client.bottom == want.client_height,
        "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
  std::vector<kx::test::ShownControl> shown = kx::test::ShownControls(dlg);
  Check(shown.size() == want.controls.size(), "number of controls: " + std::to_string(shown.size()));
  for (size_t i = 0; i < shown.size() && i < want.controls.size(); ++i) {
    const ErrorDialogControl& w = want.controls[i];
    const kx::test::ShownControl& s = shown[i];
    bool list = w.item == ErrorDialogItem::CallList;
    std::wstring cls = list ? L"ListBox" : (w.width > 0 && w.item != ErrorDialogItem::Description ? L"Button" : L"Static");
    bool good = s.cls == cls && (list || s.text == kx::Cp1252ToWide(w.text)) && s.rect.left == w.x && s.rect.top == w.y;
    if (w.width > 0) good = good && s.rect.right - s.rect.left == w.width && s.rect.bottom - s.rect.top == w.height;
    if (s.cls == L"Button") good = good && ((s.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) == w.default_button;
    Check(good, "control " + std::to_string(i) + " " + Utf8(s.cls) + " \"" + Utf8(s.text) + "\" at " + kx::test::Show(s.rect));
  }
  HWND list = kx::test::ChildByClass(dlg, L"ListBox");
  std::vector<std::wstring> lines = list ? kx::test::ListLines(list) : std::vector<std::wstring>{};
  for (const std::wstring& l : lines) std::fprintf(out, "call %s\n", Utf8(l).c_str());
  bool same = lines.size() == calls.size();
  for (size_t i = 0; same && i < lines.size(); ++i) same = lines[i] == kx::Cp1252ToWide(calls[i]);
  Check(same, "the list shows the call sequence of Error.log, innermost first");
  Check(list && kx::test::Ask(list, LB_GETCURSEL) == 0, "the first call line is selected");
}

void MoveFiles(const std::string& from, const std::string& to) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string a = from + "\\" + fd.cFileName, b = to + "\\" + fd.cFileName;
    Check(MoveFileA(a.c_str(), b.c_str()) != 0, std::string("put back ") + fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

void Answer(HWND dlg, const std::string& how) {
  if (how == "Escape") {
    // The dialog manager turns the key into IDCANCEL wherever the focus is.
    PostMessageW(dlg, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(dlg, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  } else if (how == "Cerrar") {
    PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    HWND b = kx::test::ChildByText(dlg, kx::Cp1252ToWide("&" + how));
    Check(b != nullptr, "button &" + how);
    if (b) PostMessageW(b, BM_CLICK, 0, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr, "usage: updater_error_probe LOG WAIT_SECONDS ANSWER ERROR_LOG SHOT_BMP [FROM TO]\n");
    return 2;
  }
  out = std::fopen(argv[1], "w");
  if (!out) return 2;
  const DWORD wait_ms = static_cast<DWORD>(std::atoi(argv[2])) * 1000;
  const std::string answer = argv[3], report = argv[4], shot = argv[5];
  const DWORD start = GetTickCount();

  HWND dlg = nullptr;
  while (!dlg && GetTickCount() - start < wait_ms) {
    dlg = kx::test::FindShownWindow(L"#32770", kTitle);
    if (!dlg) Sleep(20);
  }
  if (!dlg) {
    Check(false, "no error dialog within " + std::string(argv[2]) + " s");
    std::fclose(out);
    return 1;
  }
  Sleep(300);  // let it paint
  CheckDialog(dlg, report);
  Check(kx::test::SaveWindowShot(GetDesktopWindow(), shot), "screenshot " + shot);
  if (argc == 8) MoveFiles(argv[6], argv[7]);
  Answer(dlg, answer);
  std::fprintf(out, "answered %s\n", answer.c_str());
  std::fflush(out);

  // Until the run is over: the dialog of this error must go, and any later
  // one is noted and answered "&Defecto".
  HWND progress = FindProgressDialog();
  while (GetTickCount() - start < wait_ms) {
    HWND again = kx::test::FindShownWindow(L"#32770", kTitle);
    if (again && again != dlg) {
      Sleep(300);
      std::vector<std::string> lines = ReportLines(report);
      std::string d;
      for (const std::string& l : lines)
        if (l.rfind(" Descripci\xF3n del error: ", 0) == 0) d = l;
      std::fprintf(out, "shown again %s\n", Utf8(kx::Cp1252ToWide(d)).c_str());
      std::fflush(out);
      Answer(again, "Defecto");
      dlg = again;
    }
    if (!again && !IsWindow(dlg)) dlg = nullptr;
    if (!(progress && IsWindow(progress)) && !again) break;
    Sleep(50);
  }
  std::fprintf(out, "closed t=%lu\n", GetTickCount() - start);
  std::fclose(out);
  return failures == 0 ? 0 : 1;
}
