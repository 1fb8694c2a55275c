/*
 * Builds, without any window, the NodoVisor tree that the icon file viewer shows.
 * ConstruirArbolIconos first checks that every principal section from 1 to PANEL's SECCIONES
 * exists. If they all do, NodoAplicacion adds one bold node per application, with its registry
 * icon and its numbered accesses. Otherwise the root gets a warning node, and that node's child
 * carries kMarcaDobleClick, the text EsNodoDobleClick looks for.
 */
#include "paneltool/visor.h"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "paneltool/reparar_iconos.h"

namespace kx::paneltool {

const char kMarcaDobleClick[] = "Bloc de Notas";

// Trims the value, accepts one optional sign followed by digits only, and returns 0 for anything
// else or for a value outside int range. For example, "+12" gives 12, "1.5" and "-" give 0, and
// "3000000000" is above 2147483647 and gives 0.
int LeerEnteroIni(ini::IniFile& fichero, const std::string& seccion, const std::string& clave) {
  std::string v = Recortar(fichero.ReadString(seccion, clave, ""));
  if (v.empty()) return 0;
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  if (i == v.size()) return 0;
  for (size_t k = i; k < v.size(); ++k)
    if (v[k] < '0' || v[k] > '9') return 0;
  errno = 0;
  long long n = std::strtoll(v.c_str(), nullptr, 10);
  if (errno != 0 || n > 2147483647LL || n < -2147483648LL) return 0;
  return static_cast<int>(n);
}

// This is a substring test, so any node text that contains the marker matches.
bool EsNodoDobleClick(const std::string& texto) { return texto.find(kMarcaDobleClick) != std::string::npos; }

namespace {

// The application's node with its accesses.
NodoVisor NodoAplicacion(const Entorno& e, ini::IniFile& f, int n, const std::string& base,
                         const std::string& identificador, ListaImagenes* lista) {
  std::string principal = SeccionPrincipal(n);
  std::string titulo = f.ReadString(principal, "TITULO", "");
  std::string nombre = f.ReadString(principal, "NOMBRE", "");
  size_t guion = nombre.find('_');
  // The key shown is whatever follows the first '_' of NOMBRE: "AB_12_3" gives "12_3", and a name
  // with no '_' is used whole.
  std::string clave = guion == std::string::npos ? nombre : nombre.substr(guion + 1);

  NodoVisor app;
  std::string clave_app = ClavePanel(identificador) + "\\" + nombre + "\\Aplicacion01";
  std::string ruta_icono;
  if (ExisteClave(e, clave_app)) {
    ruta_icono = LeerTextoRegistro(e, clave_app, "RutaIcono");
    app.imagen = AnadirIcono(ruta_icono, lista);
  }
  app.texto = titulo + " (Clave: " + FormatearClave(clave) + ")";
  app.negrita = true;

  std::string carpeta_app = CarpetaDe(ruta_icono);
  try {
    // Access sections are read from 1 until the first missing one, so a gap hides every later
    // access.
    for (int m = 1;; ++m) {
      std::string acceso = SeccionAcceso(m, n);
      if (!f.HasSection(acceso)) break;
      std::string titulo_acceso = f.ReadString(acceso, "TITULO", "");
      std::string ico = f.ReadString(acceso, "ICO", "");
      std::string exe = f.ReadString(acceso, "EXE", "");
      NodoVisor nodo;
      nodo.texto = m == 1 ? titulo_acceso + "  (" + carpeta_app + "\\" + exe + ")" : titulo_acceso;
      bool de_aplicacion = LeerEnteroIni(f, acceso, "APP_PATH") == 1;
      // APP_PATH equal to 1 takes the icon from the application's folder; any other value, or a
      // missing key, takes it from PANEL's base path.
      nodo.imagen = AnadirIcono((de_aplicacion ? carpeta_app : base) + "\\" + ico, lista);
      app.hijos.push_back(std::move(nodo));
    }
  } catch (const std::exception&) {
    // An access that can't be shown ends this application's accesses; the
    // next application follows.
  }
  return app;
}

}  // namespace

NodoVisor ConstruirArbolIconos(const Entorno& e, const std::string& ruta, ListaImagenes* lista) {
  std::unique_ptr<ini::IniFile> f = e.AbrirIni(ruta);
  std::string base = f->ReadString("PANEL", "VAVU_FULL_PATH", "");
  std::string identificador = f->ReadString("PANEL", "VAVU_INFO", "");
  int s = LeerEnteroIni(*f, "PANEL", "SECCIONES");

  NodoVisor raiz;
  raiz.texto = "KX Zeder av Iraduri (" + base + ") - " + identificador;
  raiz.imagen = kImagenPanel;
  raiz.negrita = true;

  bool bien_numerado = true;
  // With SECCIONES 0 or unreadable this loop does nothing, bien_numerado stays true and the root
  // is returned with no children.
  for (int n = 1; n <= s; ++n)
    if (!f->HasSection(SeccionPrincipal(n))) {
      bien_numerado = false;
      break;
    }

  if (bien_numerado) {
    for (int n = 1; n <= s; ++n) raiz.hijos.push_back(NodoAplicacion(e, *f, n, base, identificador, lista));
    return raiz;
  }
  NodoVisor aviso;
  aviso.texto = "El fichero " + ruta + " está mal renumerado o no está bien construído";
  aviso.imagen = kImagenAvisoArbol;
  aviso.negrita = true;
  NodoVisor abrir;
  abrir.texto = std::string("Haga doble click en esta línea para ver el archivo con el ") + kMarcaDobleClick;
  abrir.imagen = kImagenDocumento;
  aviso.hijos.push_back(std::move(abrir));
  raiz.hijos.push_back(std::move(aviso));
  return raiz;
}

}  // namespace kx::paneltool
