// Drives paneltool's technician windows from another process, through Win32
// only, one command per run:
//   paneltool_probe wait TITLE SECONDS       waits for a top-level window of that exact title
//   paneltool_probe gone TITLE SECONDS       waits until no such window is visible
//   paneltool_probe dump TITLE               what the window's controls show (below)
//   paneltool_probe settext TITLE ID TEXT    sets a control's text
//   paneltool_probe click TITLE ID           clicks a button or check box (BM_CLICK)
//   paneltool_probe command TITLE ID         posts the button's WM_COMMAND to the window
//   paneltool_probe select TITLE ID INDEX    picks a combo item as the user would
//   paneltool_probe dblclick TITLE TEXT      double-clicks the first tree node whose text holds TEXT
//   paneltool_probe point TITLE TEXT         screen point of that node's text (for xdotool)
//   paneltool_probe close TITLE              asks the window to close
// dump writes UTF-8 lines:
//   window title= x= y= w= h= cw= ch= style= exstyle= owner=TITLE visible=
//   c id= cls= x= y= w= h= en= vis= chk= text=
//   tip id= text=                            hint of a control (tooltip of its form)
//   combo id= sel= item=TEXT                 one line per item
//   row n= img= text=                        list view rows
//   node depth= img= bold= text=             tree items, in display order
//   tree indent=
// Control positions are in the window's client pixels. Exit code 0 on
// success, 1 when the window or the control isn't there.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Texto(HWND h) {
  wchar_t buf[8192] = L"";
  GetWindowTextW(h, buf, 8192);
  return Utf8(buf);
}

std::string ClaseDe(HWND h) {
  wchar_t buf[256] = L"";
  GetClassNameW(h, buf, 256);
  return Utf8(buf);
}

struct Busqueda {
  std::wstring titulo;
  HWND encontrada = nullptr;
};

BOOL CALLBACK BuscarVentana(HWND h, LPARAM lp) {
  auto* b = reinterpret_cast<Busqueda*>(lp);
  wchar_t buf[1024] = L"";
  GetWindowTextW(h, buf, 1024);
  if (IsWindowVisible(h) && b->titulo == buf) {
    b->encontrada = h;
    return FALSE;
  }
  return TRUE;
}

HWND Ventana(const std::string& titulo) {
  Busqueda b;
  b.titulo = Wide(titulo);
  EnumWindows(BuscarVentana, reinterpret_cast<LPARAM>(&b));
  return b.encontrada;
}

// Memory inside the other process for the messages that carry a pointer.
class MemoriaRemota {
 public:
  MemoriaRemota(HWND h, size_t tamano) : tamano_(tamano) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    proceso_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (proceso_) base_ = static_cast<char*>(VirtualAllocEx(proceso_, nullptr, tamano, MEM_COMMIT, PAGE_READWRITE));
  }
  ~MemoriaRemota() {
    if (base_) VirtualFreeEx(proceso_, base_, 0, MEM_RELEASE);
    if (proceso_) CloseHandle(proceso_);
  }
  char* base() const { return base_; }
  void Escribir(size_t offset, const void* datos, size_t n) {
    WriteProcessMemory(proceso_, base_ + offset, datos, n, nullptr);
  }
  void Leer(size_t offset, void* datos, size_t n) { ReadProcessMemory(proceso_, base_ + offset, datos, n, nullptr); }

 private:
  HANDLE proceso_ = nullptr;
  char* base_ = nullptr;
  size_t tamano_;
};

// An item's image index; "none" for I_IMAGENONE and "callback" for
// I_IMAGECALLBACK (the list or tree asks its parent).
std::string Imagen(int i) {
  if (i == I_IMAGENONE) return "none";
  if (i == I_IMAGECALLBACK) return "callback";
  return std::to_string(i);
}

constexpr size_t kTextoRemoto = 1024, kLargoTexto = 4096;

void Escapar(std::string* s) {
  std::string o;
  for (char c : *s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\r') o += "\\r";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  *s = o;
}

void Linea(const char* formato, const std::string& texto) {
  std::string t = texto;
  Escapar(&t);
  std::printf(formato, t.c_str());
}

void VolcarLista(HWND lv) {
  MemoriaRemota m(lv, kTextoRemoto + kLargoTexto * sizeof(wchar_t));
  int n = static_cast<int>(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = i;
    item.pszText = reinterpret_cast<wchar_t*>(m.base() + kTextoRemoto);
    item.cchTextMax = kLargoTexto;
    m.Escribir(0, &item, sizeof item);
    SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m.base()));
    m.Leer(0, &item, sizeof item);
    std::wstring w(kLargoTexto, L'\0');
    m.Leer(kTextoRemoto, w.data(), kLargoTexto * sizeof(wchar_t));
    w.resize(wcslen(w.c_str()));
    std::printf("row n=%d img=%s ", i, Imagen(item.iImage).c_str());
    Linea("text=%s\n", Utf8(w));
  }
}

struct NodoLeido {
  std::string texto;
  int imagen = 0;
  bool negrita = false;
};

NodoLeido LeerNodo(HWND tv, HTREEITEM h, MemoriaRemota& m) {
  TVITEMW item = {};
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE | TVIF_HANDLE;
  item.hItem = h;
  item.stateMask = TVIS_BOLD;
  item.pszText = reinterpret_cast<wchar_t*>(m.base() + kTextoRemoto);
  item.cchTextMax = kLargoTexto;
  m.Escribir(0, &item, sizeof item);
  SendMessageW(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m.base()));
  m.Leer(0, &item, sizeof item);
  std::wstring w(kLargoTexto, L'\0');
  m.Leer(kTextoRemoto, w.data(), kLargoTexto * sizeof(wchar_t));
  w.resize(wcslen(w.c_str()));
  return {Utf8(w), item.iImage, (item.state & TVIS_BOLD) != 0};
}

template <typename F>
void RecorrerArbol(HWND tv, HTREEITEM h, int nivel, F&& f) {
  for (; h; h = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
    if (!f(h, nivel)) return;
    RecorrerArbol(tv, reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(h))),
                  nivel + 1, f);
  }
}

void VolcarArbol(HWND tv) {
  MemoriaRemota m(tv, kTextoRemoto + kLargoTexto * sizeof(wchar_t));
  std::printf("tree indent=%d\n", static_cast<int>(SendMessageW(tv, TVM_GETINDENT, 0, 0)));
  HTREEITEM raiz = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  RecorrerArbol(tv, raiz, 0, [&](HTREEITEM h, int nivel) {
    NodoLeido n = LeerNodo(tv, h, m);
    std::printf("node depth=%d img=%s bold=%d ", nivel, Imagen(n.imagen).c_str(), n.negrita ? 1 : 0);
    Linea("text=%s\n", n.texto);
    return true;
  });
}

void VolcarCombo(HWND cb, int id) {
  int n = static_cast<int>(SendMessageW(cb, CB_GETCOUNT, 0, 0));
  int sel = static_cast<int>(SendMessageW(cb, CB_GETCURSEL, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t buf[2048] = L"";
    SendMessageW(cb, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    std::printf("combo id=%d sel=%d ", id, sel == i ? 1 : 0);
    Linea("item=%s\n", Utf8(buf));
  }
}

struct Sugerencias {
  HWND forma;
  std::vector<HWND> ventanas;
};

BOOL CALLBACK BuscarSugerencias(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Sugerencias*>(lp);
  if (ClaseDe(h) == "tooltips_class32" && GetWindow(h, GW_OWNER) == s->forma) s->ventanas.push_back(h);
  return TRUE;
}

void VolcarSugerencias(HWND forma) {
  Sugerencias s{forma, {}};
  DWORD pid = 0;
  DWORD hilo = GetWindowThreadProcessId(forma, &pid);
  EnumThreadWindows(hilo, BuscarSugerencias, reinterpret_cast<LPARAM>(&s));
  for (HWND tt : s.ventanas) {
    MemoriaRemota m(tt, kTextoRemoto + kLargoTexto * sizeof(wchar_t));
    int n = static_cast<int>(SendMessageW(tt, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TTTOOLINFOW ti = {};
      ti.cbSize = sizeof ti;
      ti.lpszText = reinterpret_cast<wchar_t*>(m.base() + kTextoRemoto);
      std::wstring vacio(kLargoTexto, L'\0');
      m.Escribir(kTextoRemoto, vacio.data(), kLargoTexto * sizeof(wchar_t));
      m.Escribir(0, &ti, sizeof ti);
      if (!SendMessageW(tt, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(m.base()))) continue;
      m.Leer(0, &ti, sizeof ti);
      std::wstring w(kLargoTexto, L'\0');
      m.Leer(kTextoRemoto, w.data(), kLargoTexto * sizeof(wchar_t));
      w.resize(wcslen(w.c_str()));
      HWND control = (ti.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(ti.uId) : nullptr;
      std::printf("tip id=%d ", control ? GetDlgCtrlID(control) : -1);
      Linea("text=%s\n", Utf8(w));
    }
  }
}

int Volcar(HWND v) {
  RECT r, c;
  GetWindowRect(v, &r);
  GetClientRect(v, &c);
  HWND dueno = GetWindow(v, GW_OWNER);
  std::printf("window x=%ld y=%ld w=%ld h=%ld cw=%ld ch=%ld style=%08lX exstyle=%08lX visible=%d ", r.left, r.top,
              r.right - r.left, r.bottom - r.top, c.right, c.bottom, static_cast<unsigned long>(GetWindowLongW(v, GWL_STYLE)),
              static_cast<unsigned long>(GetWindowLongW(v, GWL_EXSTYLE)), IsWindowVisible(v) ? 1 : 0);
  Linea("owner=%s ", dueno ? Texto(dueno) : std::string());
  Linea("title=%s\n", Texto(v));
  for (HWND h = GetWindow(v, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    RECT cr;
    GetWindowRect(h, &cr);
    MapWindowPoints(nullptr, v, reinterpret_cast<POINT*>(&cr), 2);
    int id = GetDlgCtrlID(h);
    std::string cls = ClaseDe(h);
    int chk = -1;
    if (cls == "Button") chk = static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0));
    std::printf("c id=%d cls=%s x=%ld y=%ld w=%ld h=%ld en=%d vis=%d chk=%d style=%08lX ", id, cls.c_str(), cr.left,
                cr.top, cr.right - cr.left, cr.bottom - cr.top, IsWindowEnabled(h) ? 1 : 0, IsWindowVisible(h) ? 1 : 0,
                chk, static_cast<unsigned long>(GetWindowLongW(h, GWL_STYLE)));
    if (cls == "Edit")
      std::printf("pwchar=%d ", static_cast<int>(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0)));
    Linea("text=%s\n", Texto(h));
    if (cls == "ComboBox") VolcarCombo(h, id);
    if (cls == "SysListView32") VolcarLista(h);
    if (cls == "SysTreeView32") VolcarArbol(h);
  }
  VolcarSugerencias(v);
  return 0;
}

void Pulsar(int x, int y, int veces) {
  SetCursorPos(x, y);
  Sleep(200);
  INPUT mover = {};
  mover.type = INPUT_MOUSE;
  mover.mi.dwFlags = MOUSEEVENTF_MOVE;
  mover.mi.dx = 1;
  SendInput(1, &mover, sizeof mover);
  Sleep(100);
  mover.mi.dx = -1;
  SendInput(1, &mover, sizeof mover);
  Sleep(300);
  for (int i = 0; i < veces; ++i) {
    INPUT p[2] = {};
    p[0].type = p[1].type = INPUT_MOUSE;
    p[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    p[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, p, sizeof(INPUT));
    Sleep(60);
  }
}

int DobleClick(HWND v, const std::string& texto, bool pulsar) {
  HWND tv = FindWindowExW(v, nullptr, L"SysTreeView32", nullptr);
  if (!tv) return 1;
  MemoriaRemota m(tv, kTextoRemoto + kLargoTexto * sizeof(wchar_t));
  HTREEITEM elegido = nullptr;
  HTREEITEM raiz = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  RecorrerArbol(tv, raiz, 0, [&](HTREEITEM h, int) {
    if (LeerNodo(tv, h, m).texto.find(texto) != std::string::npos) {
      elegido = h;
      return false;
    }
    return true;
  });
  if (!elegido) return 1;
  // TVM_GETITEMRECT takes the item's handle in the rectangle it fills.
  RECT r = {};
  std::memcpy(&r, &elegido, sizeof elegido);
  m.Escribir(0, &r, sizeof r);
  SendMessageW(tv, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(m.base()));
  m.Leer(0, &r, sizeof r);
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tv, &p);
  if (!pulsar) {
    std::printf("%ld %ld\n", p.x, p.y);
    return 0;
  }
  SetForegroundWindow(v);
  Pulsar(p.x, p.y, 2);
  return 0;
}

}  // namespace

int main(int, char**) {
  // The arguments as UTF-8, from the wide command line: the narrow ones are
  // in the ANSI code page, which would lose a title such as "Confirmación".
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!wargv) return 2;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(wargv[i]));
  LocalFree(wargv);
  std::vector<char*> punteros;
  for (std::string& a : args) punteros.push_back(a.data());
  char** argv = punteros.data();
  if (argc < 3) return 2;
  std::string orden = argv[1], titulo = argv[2];
  if (orden == "wait" || orden == "gone") {
    double segundos = argc > 3 ? std::atof(argv[3]) : 30;
    for (int i = 0; i < segundos * 10; ++i) {
      HWND v = Ventana(titulo);
      if (orden == "wait" && v) return 0;
      if (orden == "gone" && !v) return 0;
      Sleep(100);
    }
    return 1;
  }
  HWND v = Ventana(titulo);
  if (!v) {
    std::fprintf(stderr, "no window %s\n", titulo.c_str());
    return 1;
  }
  if (orden == "dump") return Volcar(v);
  if (orden == "close") {
    PostMessageW(v, WM_CLOSE, 0, 0);
    return 0;
  }
  if (orden == "dblclick" && argc > 3) return DobleClick(v, argv[3], true);
  if (orden == "point" && argc > 3) return DobleClick(v, argv[3], false);
  if (argc < 4) return 2;
  int id = std::atoi(argv[3]);
  HWND c = GetDlgItem(v, id);
  if (!c) return 1;
  if (orden == "settext" && argc > 4) {
    SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(argv[4]).c_str()));
    return 0;
  }
  if (orden == "click") {
    PostMessageW(c, BM_CLICK, 0, 0);
    return 0;
  }
  if (orden == "command") {
    PostMessageW(v, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (orden == "select" && argc > 4) {
    SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[4])), 0);
    PostMessageW(v, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  return 2;
}
