/*
 * Runs the technician's Win32 windows: the access-code dialog, the main form, the log list and the
 * modal tree viewer. Each dialog procedure stores its state pointer in DWLP_USER from
 * WM_INITDIALOG's lParam and reads it back on later messages. The main form copies
 * FormularioPrincipal's enabled states and option marks onto its controls after each change.
 * Button actions run through Accion, which ignores reentry, defers a close requested mid-action
 * and turns ProgramExit into the code posted with WM_QUIT. The viewer builds its tree before its
 * dialog opens and frees its pictures when the call returns.
 */
#include "paneltool/win32/formularios_win32.h"

#include <windowsx.h>

#include <exception>
#include <memory>
#include <vector>

#include "errors/record/error_record.h"
#include "paneltool/linea_log.h"
#include "paneltool/registro_panel.h"
#include "paneltool/reparar_desinsta.h"
#include "paneltool/reparar_iconos.h"
#include "paneltool/utils.h"
#include "paneltool/win32/lista_imagenes_win32.h"
#include "paneltool/win32/ventanas_win32.h"
#include "resources/paneltool_ids.h"

namespace kx::paneltool {
namespace {

// Colour of the pictures' transparent pixels in the image lists.
constexpr COLORREF kTransparente = RGB(255, 0, 255);

// A control id with its client-area position and size in pixels, as ColocarControles applies them.
struct Posicion {
  int id, x, y, ancho, alto;
};

// Gives a window the client area ancho x alto, at (x, y) when x >= 0.
void TamanoCliente(HWND hwnd, int x, int y, int ancho, int alto) {
  // AdjustWindowRectEx grows the rectangle by the frame and caption of the window's current style,
  // so the outer size passed on yields exactly ancho x alto of client area; FALSE means no menu
  // bar.
  RECT r = {0, 0, ancho, alto};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE)));
  // With x < 0 the window keeps its place through SWP_NOMOVE, and y is ignored as well.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (x < 0 ? SWP_NOMOVE : 0);
  SetWindowPos(hwnd, nullptr, x, y, r.right - r.left, r.bottom - r.top, flags);
}

// Both callers run this during WM_INITDIALOG, so FALSE skips a repaint that the first paint makes
// anyway.
void ColocarControles(HWND dlg, const Posicion* tabla, size_t n) {
  for (size_t i = 0; i < n; ++i)
    MoveWindow(GetDlgItem(dlg, tabla[i].id), tabla[i].x, tabla[i].y, tabla[i].ancho, tabla[i].alto, FALSE);
}

// Centres a window on the screen's work area.
void Centrar(HWND hwnd) {
  RECT area, r;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(hwnd, &r);
  // With a work area 1920 wide starting at 0 and a window 620 wide, x = (1920 - 620) / 2 = 650.
  int x = area.left + (area.right - area.left - (r.right - r.left)) / 2;
  int y = area.top + (area.bottom - area.top - (r.bottom - r.top)) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TextoVentana(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  // The buffer has one extra byte for the terminating null that GetWindowTextA writes; the resize
  // drops it. A 5-character title uses a 6-byte buffer.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// An image list of 16 x 16 pictures taken from bitmap resources.
HIMAGELIST ListaDeImagenes(HINSTANCE instancia, std::initializer_list<int> bitmaps) {
  // Each picture's index is its position in `bitmaps`, which is why the callers list their ids in
  // index order. Pixels of kTransparente become transparent through the mask. The list copies each
  // bitmap, so the loaded bitmap is deleted straight after.
  HIMAGELIST lista = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, static_cast<int>(bitmaps.size()), 16);
  for (int id : bitmaps) {
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(instancia, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    ImageList_AddMasked(lista, b, kTransparente);
    DeleteObject(b);
  }
  return lista;
}

// ---------------------------------------------------------------------------
// frmClave

constexpr int kAnchoClave = 265, kAltoClave = 87;
// Client coordinates inside the kAnchoClave x kAltoClave area set by TamanoCliente.
constexpr Posicion kPosicionesClave[] = {
    {IDC_CLAVE_IMAGEN, 12, 12, 30, 29},   {IDC_CLAVE_ETIQUETA, 52, 12, 80, 14},
    {IDC_CLAVE_EDIT, 52, 30, 201, 21},    {IDOK, 96, 58, 75, 23},
    {IDCANCEL, 178, 58, 75, 23},
};

// Lives on PedirClave's stack; only IDOK fills it.
struct DatosClave {
  std::string texto;
};

INT_PTR CALLBACK ProcClave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Stores the DatosClave pointer so that IDOK can reach it later.
      SetWindowLongPtrA(hwnd, DWLP_USER, lp);
      TamanoCliente(hwnd, -1, -1, kAnchoClave, kAltoClave);
      ColocarControles(hwnd, kPosicionesClave, std::size(kPosicionesClave));
      Centrar(hwnd);
      HWND edit = GetDlgItem(hwnd, IDC_CLAVE_EDIT);
      // Shows each typed character as '*'.
      SendMessageA(edit, EM_SETPASSWORDCHAR, '*', 0);
      SetForegroundWindow(hwnd);
      SetFocus(edit);
      // Returning FALSE stops the dialog manager from moving the focus to its default control,
      // which would undo SetFocus.
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          // The text must be read before EndDialog, because the controls no longer exist once
          // DialogBoxParamA returns.
          auto* datos = reinterpret_cast<DatosClave*>(GetWindowLongPtrA(hwnd, DWLP_USER));
          datos->texto = TextoVentana(GetDlgItem(hwnd, IDC_CLAVE_EDIT));
          EndDialog(hwnd, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          // Escape and the close box also arrive as IDCANCEL, and they leave texto empty.
          EndDialog(hwnd, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// frmLog

constexpr int kXLog = 194, kYLog = 116, kAnchoLog = 592, kAltoLog = 246, kAnchoColumnaLog = 580;

// Keeps no per-window data; its only work is to keep the list filling the whole client area.
INT_PTR CALLBACK ProcLog(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return FALSE;
    case WM_SIZE:
      // For WM_SIZE, LOWORD and HIWORD of lp are the new client width and height.
      MoveWindow(GetDlgItem(hwnd, IDC_LV_LOG), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return TRUE;
    case WM_CLOSE:
      // Hiding it keeps hwnd_ valid, so AnadirLineaLog keeps adding lines and Vaciar can show the
      // window again.
      ShowWindow(hwnd, SW_HIDE);  // the window lives until the program ends
      return TRUE;
  }
  return FALSE;
}

// The current local date in the user's short date format and time in the
// long time format; no time at exactly midnight.
void SelloActual(std::string* fecha, std::string* hora) {
  SYSTEMTIME ahora;
  GetLocalTime(&ahora);
  char buf[128];
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &ahora, nullptr, buf, sizeof buf);
  // The returned length counts the terminating null, so n - 1 drops it; a failed call returns 0
  // and leaves the text empty.
  fecha->assign(buf, n > 0 ? static_cast<size_t>(n - 1) : 0);
  hora->clear();
  if (ahora.wHour == 0 && ahora.wMinute == 0 && ahora.wSecond == 0 && ahora.wMilliseconds == 0) return;
  n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &ahora, nullptr, buf, sizeof buf);
  hora->assign(buf, n > 0 ? static_cast<size_t>(n - 1) : 0);
}

// ---------------------------------------------------------------------------
// frmPrincipal

constexpr int kAnchoPrincipal = 606, kAltoPrincipal = 341;
constexpr int kColumna1 = 138, kColumna2 = 371, kAnchoBoton = 227, kAltoBoton = 26;
// Button rows 26 pixels high with 7 pixels between them: kFila(2) = 168 + 66 = 234.
constexpr int kFila(int i) { return 168 + 33 * i; }

// kColumna2 = kColumna1 + kAnchoBoton + 6 (138 + 227 + 6 = 371), so the two button columns sit 6
// pixels apart.
constexpr Posicion kPosicionesPrincipal[] = {
    {IDC_PNL_IZQUIERDO, 0, 0, 130, kAltoPrincipal},
    {IDC_IMG_TITULO, 47, 12, 36, 260},
    {IDC_IMG_LOGO, 41, 283, 48, 48},
    {IDC_LBL_PANELES, kColumna1, 10, 460, 16},
    {IDC_CBO_PANELES, kColumna1, 28, 460, 200},
    {IDC_GRP_OPCIONES, kColumna1, 60, 460, 96},
    {IDC_CHK_VAVU_INFO, 146, 80, 242, 20},
    {IDC_CHK_SECCIONES, 146, 104, 242, 20},
    {IDC_CHK_SECCIONES_ACTUALES, 146, 128, 242, 20},
    {IDC_CHK_RENUMERAR_PRINCIPAL, 390, 80, 204, 20},
    {IDC_CHK_RENUMERAR_ACCESO, 390, 104, 204, 20},
    {IDC_CHK_DESINSTA, 390, 128, 204, 20},
    {IDC_BTN_REPARAR_ICONOS, kColumna1, kFila(0), kAnchoBoton, kAltoBoton},
    {IDC_BTN_REPARAR_ICONOS_P, kColumna2, kFila(0), kAnchoBoton, kAltoBoton},
    {IDC_BTN_VISUALIZAR_ICONOS, kColumna1, kFila(1), kAnchoBoton, kAltoBoton},
    {IDC_BTN_VISUALIZAR_ICONOS_P, kColumna2, kFila(1), kAnchoBoton, kAltoBoton},
    {IDC_BTN_LANZAR_ICONOS, kColumna1, kFila(2), kAnchoBoton, kAltoBoton},
    {IDC_BTN_LANZAR_ICONOS_P, kColumna2, kFila(2), kAnchoBoton, kAltoBoton},
    {IDC_BTN_REPARAR_DESINSTA, kColumna1, kFila(3), kAnchoBoton, kAltoBoton},
    {IDC_BTN_ACTUALIZAR_VALORES, kColumna2, kFila(3), kAnchoBoton, kAltoBoton},
    {IDC_BTN_LIMPIAR_REGISTRO, kColumna1, kFila(4), kAnchoBoton, kAltoBoton},
};

// The option boxes with their option bits.
constexpr struct {
  // Each entry's opcion is the bit that form_->Marcar and form_->Marcada work on for that
  // checkbox.
  int id, opcion;
} kCasillas[] = {
    {IDC_CHK_VAVU_INFO, kRepararVavuInfo},
    {IDC_CHK_SECCIONES, kActualizarSecciones},
    {IDC_CHK_SECCIONES_ACTUALES, kActualizarSeccionesActuales},
    {IDC_CHK_RENUMERAR_PRINCIPAL, kRenumerarPrincipal},
    {IDC_CHK_RENUMERAR_ACCESO, kRenumerarAcceso},
    {IDC_CHK_DESINSTA, kRepararDesinsta},
};

// Every control that shows a hint (its string resource has the control's id).
constexpr int kConSugerencia[] = {
    IDC_CBO_PANELES,          IDC_CHK_VAVU_INFO,           IDC_CHK_SECCIONES,
    IDC_CHK_SECCIONES_ACTUALES, IDC_CHK_RENUMERAR_PRINCIPAL, IDC_CHK_RENUMERAR_ACCESO,
    IDC_CHK_DESINSTA,         IDC_BTN_REPARAR_ICONOS,      IDC_BTN_REPARAR_ICONOS_P,
    IDC_BTN_REPARAR_DESINSTA, IDC_BTN_LIMPIAR_REGISTRO,    IDC_BTN_ACTUALIZAR_VALORES,
    IDC_BTN_LANZAR_ICONOS,    IDC_BTN_LANZAR_ICONOS_P,     IDC_BTN_VISUALIZAR_ICONOS,
    IDC_BTN_VISUALIZAR_ICONOS_P,
};

// ---------------------------------------------------------------------------
// frmVisorIconosINI

constexpr int kXVisor = 2, kYVisor = 2, kAnchoVisor = 798, kAltoVisor = 568, kSangriaArbol = 19;

// Lives on VisualizarFicheroIconos' stack for as long as the modal dialog runs. ProcVisor reaches
// it through DWLP_USER, and ProcArbol through the subclass reference data. mano is shared by those
// two procedures: ProcArbol sets it and the double-click test in ProcVisor requires it.
struct DatosVisor {
  HINSTANCE instancia;
  const Entorno* e;
  std::string ruta;
  const NodoVisor* arbol;
  HIMAGELIST imagenes;
  HICON icono;
  bool mano = false;  // the tree shows the hand pointer
};

std::string TextoNodo(HWND arbol, HTREEITEM item) {
  // Texts longer than the buffer come back truncated; a failed query gives an empty string.
  char buf[4096] = "";
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = buf;
  tv.cchTextMax = sizeof buf;
  if (!TreeView_GetItem(arbol, &tv)) return std::string();
  return buf;
}

// Inserts the nodes depth-first, each child under the handle just returned, so the window's order
// matches hijos at every level.
void InsertarNodos(HWND arbol, HTREEITEM padre, const NodoVisor& nodo) {
  TVINSERTSTRUCTA ins = {};
  ins.hParent = padre;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  ins.item.pszText = const_cast<char*>(nodo.texto.c_str());
  // No picture is I_IMAGENONE: -1 would ask the window for the picture.
  ins.item.iImage = ins.item.iSelectedImage = nodo.imagen < 0 ? I_IMAGENONE : nodo.imagen;
  // stateMask limits the state change to the bold flag.
  ins.item.stateMask = TVIS_BOLD;
  ins.item.state = nodo.negrita ? TVIS_BOLD : 0;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(arbol, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  for (const NodoVisor& hijo : nodo.hijos) InsertarNodos(arbol, item, hijo);
}

// Expands every sibling and then recurses into its first child, so the whole tree below `item`
// opens; expanding a leaf has no effect.
void ExpandirTodo(HWND arbol, HTREEITEM item) {
  for (; item; item = TreeView_GetNextSibling(arbol, item)) {
    TreeView_Expand(arbol, item, TVE_EXPAND);
    ExpandirTodo(arbol, TreeView_GetChild(arbol, item));
  }
}

// The tree's own mouse handling: the hand pointer over the double-click node.
LRESULT CALLBACK ProcArbol(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  // ref is the DatosVisor given to SetWindowSubclass.
  auto* datos = reinterpret_cast<DatosVisor*>(ref);
  switch (msg) {
    case WM_MOUSEMOVE: {  // tvIconosMouseMove
      TVHITTESTINFO hit = {};
      hit.pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      HTREEITEM item = TreeView_HitTest(hwnd, &hit);
      // TVHT_ONITEM counts only the item's label or picture, not its indent or the empty part of
      // the row.
      bool sobre = item && (hit.flags & TVHT_ONITEM) && EsNodoDobleClick(TextoNodo(hwnd, item));
      // The cursor is changed only when the hover state flips; in between, WM_SETCURSOR keeps the
      // hand, which the default handling would otherwise reset to the arrow.
      if (sobre && !datos->mano) {
        datos->mano = true;
        SetCursor(LoadCursor(nullptr, IDC_HAND));
      } else if (!sobre && datos->mano) {
        datos->mano = false;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
      }
      break;
    }
    case WM_SETCURSOR:
      // The hand applies only in the client area; scroll bars keep their usual cursor.
      if (datos->mano && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
  }
  // Every message still goes on to the tree's own handling, so the tree behaves normally.
  return DefSubclassProc(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK ProcVisor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // This is null until WM_INITDIALOG stores it; only WM_NOTIFY dereferences it afterwards.
  auto* datos = reinterpret_cast<DatosVisor*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      datos = reinterpret_cast<DatosVisor*>(lp);
      SetWindowLongPtrA(hwnd, DWLP_USER, lp);
      // The title carries the file path, which the double-click handler reads back to open the
      // file.
      SetWindowTextA(hwnd, datos->ruta.c_str());
      SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(datos->icono));
      SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(datos->icono));
      HWND arbol = GetDlgItem(hwnd, IDC_TV_ICONOS);
      TreeView_SetImageList(arbol, datos->imagenes, TVSIL_NORMAL);
      TreeView_SetIndent(arbol, kSangriaArbol);
      // Subclass id 1 pairs with the RemoveWindowSubclass call in WM_DESTROY.
      SetWindowSubclass(arbol, ProcArbol, 1, reinterpret_cast<DWORD_PTR>(datos));
      InsertarNodos(arbol, TVI_ROOT, *datos->arbol);
      ExpandirTodo(arbol, TreeView_GetRoot(arbol));
      TreeView_SelectItem(arbol, TreeView_GetRoot(arbol));
      TreeView_EnsureVisible(arbol, TreeView_GetRoot(arbol));
      // Sets a fixed place and outer size; the resulting WM_SIZE stretches the tree over the
      // client area.
      SetWindowPos(hwnd, nullptr, kXVisor, kYVisor, kAnchoVisor, kAltoVisor, SWP_NOZORDER);
      return TRUE;
    }
    case WM_SIZE:
      MoveWindow(GetDlgItem(hwnd, IDC_TV_ICONOS), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return TRUE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (nm->idFrom == IDC_TV_ICONOS && nm->code == NM_DBLCLK) {  // tvIconosDblClick
        HWND arbol = nm->hwndFrom;
        HTREEITEM item = TreeView_GetSelection(arbol);
        // Both tests are needed: a selected marker node alone does not mean the pointer is over
        // it, and mano is set only while it is.
        if (datos->mano && item && EsNodoDobleClick(TextoNodo(arbol, item))) {
          std::string fichero = TextoVentana(hwnd);
          // The file's own folder, obtained through CarpetaDe, is passed along with it.
          AbrirDocumento(*datos->e, fichero, CarpetaDe(fichero));
        }
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      // Removing the subclass while the tree still exists stops ProcArbol from reaching datos
      // after VisualizarFicheroIconos has returned.
      RemoveWindowSubclass(GetDlgItem(hwnd, IDC_TV_ICONOS), ProcArbol, 1);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Has no owner window. A cancelled dialog returns false without calling ClaveCorrecta.
bool PedirClave(HINSTANCE instancia) {
  DatosClave datos;
  INT_PTR r = DialogBoxParamA(instancia, MAKEINTRESOURCEA(IDD_CLAVE), nullptr, ProcClave,
                              reinterpret_cast<LPARAM>(&datos));
  return r == IDOK && ClaveCorrecta(datos.texto);
}

LogWin32::LogWin32(HINSTANCE instancia, HWND propietario, Ventanas* ventanas) : ventanas_(ventanas) {
  // If creation fails, hwnd_ stays null and every other member returns early.
  hwnd_ = CreateDialogParamA(instancia, MAKEINTRESOURCEA(IDD_LOG), propietario, ProcLog, 0);
  if (!hwnd_) return;
  TamanoCliente(hwnd_, kXLog, kYLog, kAnchoLog, kAltoLog);
  HWND lista = GetDlgItem(hwnd_, IDC_LV_LOG);
  // Index 0 is the success picture and index 1 the warning picture; AnadirLineaLog's imagen uses
  // these indices.
  imagenes_ = ListaDeImagenes(instancia, {IDB_LOG_EXITO, IDB_LOG_AVISO});
  ListView_SetImageList(lista, imagenes_, LVSIL_SMALL);
  ListView_SetImageList(lista, imagenes_, LVSIL_NORMAL);
  LVCOLUMNA columna = {};
  columna.mask = LVCF_WIDTH;
  columna.cx = kAnchoColumnaLog;
  // A single column 580 pixels wide, which fits within the 592-pixel client width.
  SendMessageA(lista, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&columna));
}

LogWin32::~LogWin32() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (imagenes_) ImageList_Destroy(imagenes_);
}

void LogWin32::Vaciar() {
  if (!hwnd_) return;
  ListView_DeleteAllItems(GetDlgItem(hwnd_, IDC_LV_LOG));
  // SW_SHOWNOACTIVATE leaves the focus on the main form. UpdateWindow paints the window now,
  // because the running action holds up the message loop.
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
}

void LogWin32::AnadirLineaLog(const std::string& texto, int imagen) {
  if (!hwnd_) return;
  HWND lista = GetDlgItem(hwnd_, IDC_LV_LOG);
  std::string fecha, hora;
  SelloActual(&fecha, &hora);
  std::string linea = TextoLineaLog(texto, fecha, hora);
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  // Using the current count as the index appends the line at the end.
  item.iItem = ListView_GetItemCount(lista);
  item.pszText = const_cast<char*>(linea.c_str());
  // No picture is I_IMAGENONE: -1 would ask the window for the picture.
  item.iImage = EsLineaEnBlanco(texto) || imagen < 0 ? I_IMAGENONE : imagen;
  SendMessageA(lista, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  UpdateWindow(lista);
  // Lets the windows repaint during a long action. This is also how clicks and WM_CLOSE reach
  // Accion's guard and cerrar_ while ocupado_ is true.
  if (ventanas_) ventanas_->ProcesarMensajes();
}

bool PrincipalWin32::Crear() {
  // Passing `this` as lParam lets Proc bind the window to this object.
  hwnd_ = CreateDialogParamA(instancia_, MAKEINTRESOURCEA(IDD_PRINCIPAL), nullptr, Proc,
                             reinterpret_cast<LPARAM>(this));
  return hwnd_ != nullptr;
}

void PrincipalWin32::Colocar() {
  TamanoCliente(hwnd_, -1, -1, kAnchoPrincipal, kAltoPrincipal);
  ColocarControles(hwnd_, kPosicionesPrincipal, std::size(kPosicionesPrincipal));
  Centrar(hwnd_);
  HICON icono = LoadIconA(instancia_, MAKEINTRESOURCEA(IDI_APP));
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icono));
  SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icono));
}

void PrincipalWin32::CrearSugerencias() {
  // TTS_ALWAYSTIP shows hints even while the form is inactive, and TTS_NOPREFIX keeps '&' as
  // typed.
  sugerencias_ = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                 instancia_, nullptr);
  if (!sugerencias_) return;
  // A maximum width of 400 makes long hints wrap over several lines; 30000 ms keeps each hint up
  // for 30 seconds.
  SendMessageA(sugerencias_, TTM_SETMAXTIPWIDTH, 0, 400);
  SendMessageA(sugerencias_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  for (int id : kConSugerencia) {
    char texto[512];
    // The control id doubles as the string id; controls with no string get no hint.
    if (LoadStringA(instancia_, static_cast<UINT>(id), texto, sizeof texto) <= 0) continue;
    TTTOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(hwnd_, id));
    ti.lpszText = texto;
    SendMessageA(sugerencias_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void PrincipalWin32::Iniciar() {
  // FormCreate, technician mode: the count text, the list of panels and the
  // enabled states of the current panel.
  int n = form_->DetectarPaneles();
  SetDlgItemTextA(hwnd_, IDC_LBL_PANELES, form_->TextoCuenta().c_str());
  HWND combo = GetDlgItem(hwnd_, IDC_CBO_PANELES);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : form_->Paneles())
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // With no panels, no selection is made and no panel is loaded.
  if (n == 0) {
    form_->DeshabilitarTodo();
  } else {
    int i = form_->IndicePanelActual();
    // This works because the combo was just filled in the order of Paneles, so the list index
    // matches form_'s index.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    form_->cboPanelesDetectadosChange(i);
    form_->chkOpcionesClick();
  }
  AplicarEstado();
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

void PrincipalWin32::AplicarEstado() {
  const EstadoControles& s = form_->Estado();
  // The option group box is enabled together with its checkboxes.
  const struct {
    int id;
    bool habilitado;
  } botones[] = {
      {IDC_BTN_REPARAR_ICONOS, s.btnRepararIconosINI},
      {IDC_BTN_VISUALIZAR_ICONOS, s.btnVisualizarIconosINI},
      {IDC_BTN_REPARAR_ICONOS_P, s.btnRepararIconosPINI},
      {IDC_BTN_VISUALIZAR_ICONOS_P, s.btnVisualizarIconosPINI},
      {IDC_BTN_LANZAR_ICONOS, s.btnLanzarIconosExe},
      {IDC_BTN_LANZAR_ICONOS_P, s.btnLanzarIconosPExe},
      {IDC_BTN_LIMPIAR_REGISTRO, s.btnLimpiarRegistro},
      {IDC_BTN_REPARAR_DESINSTA, s.btnRepararDesinstaINI},
      {IDC_BTN_ACTUALIZAR_VALORES, s.btnActualizarValoresEnRegistro},
      {IDC_GRP_OPCIONES, s.opciones},
  };
  for (const auto& b : botones) EnableWindow(GetDlgItem(hwnd_, b.id), b.habilitado);
  for (const auto& c : kCasillas) {
    EnableWindow(GetDlgItem(hwnd_, c.id), s.opciones);
    // The marks come from form_, so the boxes show its options rather than the previous clicks.
    CheckDlgButton(hwnd_, c.id, form_->Marcada(c.opcion) ? BST_CHECKED : BST_UNCHECKED);
  }
  // With no panel, the list itself offers nothing to choose either.
  EnableWindow(GetDlgItem(hwnd_, IDC_CBO_PANELES), form_->NumeroDePaneles() > 0);
}

template <typename F>
void PrincipalWin32::Accion(F&& f) {
  // A second action can arrive through the messages that the log lets through during a repair.
  if (ocupado_) return;  // a repair never starts inside another one
  ocupado_ = true;
  try {
    f();
  } catch (const ProgramExit& fin) {
    // The trap has told the user; the program ends.
    ocupado_ = false;
    // codigo_salida_ must be set before DestroyWindow, because WM_DESTROY posts it with
    // PostQuitMessage.
    codigo_salida_ = fin.code;
    DestroyWindow(hwnd_);
    return;
  }
  ocupado_ = false;
  // A close requested while the action ran is carried out now.
  if (cerrar_) DestroyWindow(hwnd_);
}

void PrincipalWin32::AlCambiarSeleccion() {
  HWND combo = GetDlgItem(hwnd_, IDC_CBO_PANELES);
  // Selection changes can arrive during an action through the log's message pumping.
  if (ocupado_) {
    // The running action works on the selected panel: keep it.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(form_->Seleccionado()), 0);
    return;
  }
  int i = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL returns -1 when nothing is selected.
  if (i < 0 || form_->NumeroDePaneles() == 0) return;
  Accion([&] { form_->cboPanelesDetectadosChange(i); });
  // The action may have destroyed the window, so the state is applied only while it still exists.
  if (IsWindow(hwnd_)) AplicarEstado();
}

void PrincipalWin32::AlMarcarOpcion(int id) {
  // Only the clicked box's bit changes before chkOpcionesClick recomputes the state. Only the two
  // repair buttons are refreshed here.
  for (const auto& c : kCasillas)
    if (c.id == id) form_->Marcar(c.opcion, IsDlgButtonChecked(hwnd_, id) == BST_CHECKED);
  form_->chkOpcionesClick();
  const EstadoControles& s = form_->Estado();
  EnableWindow(GetDlgItem(hwnd_, IDC_BTN_REPARAR_ICONOS), s.btnRepararIconosINI);
  EnableWindow(GetDlgItem(hwnd_, IDC_BTN_REPARAR_ICONOS_P), s.btnRepararIconosPINI);
}

void PrincipalWin32::AlPulsar(int id) {
  Entorno& e = form_->entorno();
  // File names are appended with no separator, so these paths are correct only when CarpetaPanel
  // ends with one.
  const std::string& carpeta = e.CarpetaPanel;
  switch (id) {
    case IDC_BTN_REPARAR_ICONOS:  // btnRepararIconosINIClick
      Accion([&] { RepararFicheroIconos(e, carpeta + "ICONOS.INI", form_->OpcionesMarcadas()); });
      break;
    case IDC_BTN_REPARAR_ICONOS_P:  // btnRepararIconosPINIClick
      Accion([&] { RepararFicheroIconos(e, carpeta + "ICONOS_P.INI", form_->OpcionesMarcadas()); });
      break;
    case IDC_BTN_REPARAR_DESINSTA:  // btnRepararDesinstaINIClick
      Accion([&] { RepararFicherosDesinsta(e); });
      break;
    case IDC_BTN_LIMPIAR_REGISTRO:  // btnLimpiarRegistroClick
      Accion([&] {
        LimpiarRamasHuerfanas(e);
        // Reloads the selected panel after the cleanup, so that AplicarEstado below shows the
        // registry as it now is.
        form_->cboPanelesDetectadosChange(form_->Seleccionado());
      });
      if (IsWindow(hwnd_)) AplicarEstado();
      break;
    case IDC_BTN_ACTUALIZAR_VALORES:  // btnActualizarValoresEnRegistroClick
      Accion([&] { ActualizarValoresRegistro(e); });
      break;
    case IDC_BTN_LANZAR_ICONOS:  // btnLanzarIconosExeClick
      Accion([&] { EjecutarYEsperar(e, carpeta + "ICONOS.EXE", carpeta); });
      break;
    case IDC_BTN_LANZAR_ICONOS_P:  // btnLanzarIconosPExeClick
      Accion([&] { EjecutarYEsperar(e, carpeta + "ICONOS_P.EXE", carpeta); });
      break;
    case IDC_BTN_VISUALIZAR_ICONOS:  // btnVisualizarIconosINIClick
      // The viewer is modal inside Accion, so ocupado_ stays true for as long as it is open.
      Accion([&] { VisualizarFicheroIconos(instancia_, hwnd_, e, carpeta + "ICONOS.INI"); });
      break;
    case IDC_BTN_VISUALIZAR_ICONOS_P:  // btnVisualizarIconosPINIClick
      Accion([&] { VisualizarFicheroIconos(instancia_, hwnd_, e, carpeta + "ICONOS_P.INI"); });
      break;
  }
}

INT_PTR CALLBACK PrincipalWin32::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Messages that come before WM_INITDIALOG find DWLP_USER at 0 and get FALSE below.
    SetWindowLongPtrA(hwnd, DWLP_USER, lp);
    auto* yo = reinterpret_cast<PrincipalWin32*>(lp);
    // hwnd_ is set here because Colocar and CrearSugerencias need it before CreateDialogParamA
    // returns in Crear.
    yo->hwnd_ = hwnd;
    yo->Colocar();
    yo->CrearSugerencias();
    return TRUE;
  }
  auto* yo = reinterpret_cast<PrincipalWin32*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  return yo ? yo->Mensaje(msg, wp, lp) : FALSE;
}

INT_PTR PrincipalWin32::Mensaje(UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_COMMAND: {
      int id = LOWORD(wp), aviso = HIWORD(wp);
      if (id == IDC_CBO_PANELES) {
        if (aviso == CBN_SELCHANGE) AlCambiarSeleccion();
        return TRUE;
      }
      for (const auto& c : kCasillas)
        if (c.id == id) {
          if (aviso == BN_CLICKED) AlMarcarOpcion(id);
          return TRUE;
        }
      // Escape sends IDCANCEL.
      if (id == IDCANCEL) return TRUE;  // Escape does not close the form
      // Every other button click goes to AlPulsar; ids it does not list are ignored there.
      if (aviso == BN_CLICKED) AlPulsar(id);
      return TRUE;
    }
    case WM_SETCURSOR:
      if (CursorOcupadoActivo()) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // DWLP_MSGRESULT TRUE tells the system the cursor is already set, so the default handling
        // does not replace the wait cursor.
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (ocupado_)
        cerrar_ = true;  // closes when the running action ends
      else
        DestroyWindow(hwnd_);
      return TRUE;
    case WM_DESTROY:
      // The exit code is 0 unless an action ended through ProgramExit.
      PostQuitMessage(codigo_salida_);
      return TRUE;
  }
  return FALSE;
}

void VisualizarFicheroIconos(HINSTANCE instancia, HWND propietario, const Entorno& e, const std::string& ruta) {
  DatosVisor datos;
  datos.instancia = instancia;
  datos.e = &e;
  datos.ruta = ruta;
  // The order matches kImagenPanel, kImagenAvisoArbol and kImagenDocumento (0, 1, 2);
  // ConstruirArbolIconos appends the application and access icons after them.
  datos.imagenes = ListaDeImagenes(instancia, {IDB_ARBOL_PANEL, IDB_LOG_AVISO, IDB_ARBOL_DOCUMENTO});
  datos.icono = static_cast<HICON>(LoadImageA(instancia, MAKEINTRESOURCEA(IDI_VISOR), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  // The tree is built before the window exists, so that a failure reaches
  // the caller and not the dialog's own message handling.
  struct Liberar {
    DatosVisor& d;
    // The destructor also runs when ConstruirArbolIconos throws, so the image list and the icon
    // are freed on every way out.
    ~Liberar() {
      ImageList_Destroy(d.imagenes);
      if (d.icono) DestroyIcon(d.icono);
    }
  } liberar{datos};
  // Gives ConstruirArbolIconos a way to add pictures to datos.imagenes.
  ListaImagenesWin32 lista(datos.imagenes);
  NodoVisor arbol = ConstruirArbolIconos(e, ruta, &lista);
  // The pointer to the local tree stays valid because DialogBoxParamA returns only after the
  // dialog has ended.
  datos.arbol = &arbol;
  DialogBoxParamA(instancia, MAKEINTRESOURCEA(IDD_VISOR), propietario, ProcVisor, reinterpret_cast<LPARAM>(&datos));
}

}  // namespace kx::paneltool
