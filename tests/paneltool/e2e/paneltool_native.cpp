// The technician mode's buttons run by the Linux build, for the end-to-end
// test to compare with what paneltool.exe leaves under Wine: one action on
// one panel of an installation whose drive C: is the folder named by
// UPDATER_DRIVE_C, with the registry loaded from a .reg file.
//
//   paneltool_native REG_IN REG_OUT LOG_OUT PANEL ACTION [OPTIONS]
//
// PANEL is the index of the panel in the main form's list; ACTION is one of
// iconos, iconos_p (the icon-file repairs, with the option bits OPTIONS),
// desinsta, limpiar and valores. Writes the panel branch as .reg text
// (UTF-16, as `reg export` does) to REG_OUT and the log window's rows, as the
// probe dumps them with the stamps as "[*]", to LOG_OUT. Questions are
// answered yes. Exit code 0, or 1 with a message.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "errors/record/error_record.h"
#include "paneltool/entorno.h"
#include "paneltool/linea_log.h"
#include "paneltool/principal.h"
#include "paneltool/registro_panel.h"
#include "paneltool/reparar_desinsta.h"
#include "paneltool/reparar_iconos.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/memory_registry.h"

namespace kx::paneltool {
namespace {

const char kRama[] = "Software\\Roroz OR";

// The log window's rows, in the probe's dump format.
class LogFilas : public Log {
 public:
  void Vaciar() override { filas_.clear(); }
  void AnadirLineaLog(const std::string& texto, int imagen) override {
    std::string linea = TextoLineaLog(texto, "*", "");
    if (linea.rfind("[*] -> ", 0) != 0 && !linea.empty()) linea = "?" + linea;
    std::string utf8;
    if (!platform::CodePageToUtf8(1252, linea, &utf8)) utf8 = linea;
    std::string escapado;
    for (char c : utf8) {
      if (c == '\\') escapado += "\\\\";
      else if (c == '\r') escapado += "\\r";
      else if (c == '\n') escapado += "\\n";
      else escapado += c;
    }
    bool sin_imagen = EsLineaEnBlanco(texto) || imagen < 0;
    filas_.push_back("row n=" + std::to_string(filas_.size()) +
                     " img=" + (sin_imagen ? std::string("none") : std::to_string(imagen)) + " text=" + escapado);
  }
  std::string Texto() const {
    std::string t;
    for (const std::string& f : filas_) t += f + "\n";
    return t;
  }

 private:
  std::vector<std::string> filas_;
};

class VentanasSinPantalla : public Ventanas {
 public:
  void ProcesarMensajes() override {}
  bool Preguntar(const std::string&) override { return true; }
  void CursorOcupado(bool) override {}
  void Pausa() override {}
  void Informar(const std::string&) override {}
};

class TrampaSalida : public Trampa {
 public:
  void ErrorInesperado(const std::string& mensaje) override {
    std::cerr << "paneltool_native: " << mensaje << "\n";
    throw ProgramExit{1};
  }
};

class ProgramasNinguno : public Programas {
 public:
  bool EjecutarYEsperarProceso(const std::string&, const std::string&) override { return true; }
  void AbrirConShell(const std::string&, const std::string&) override {}
};

bool LeerFichero(const char* ruta, std::string* texto) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *texto = s.str();
  return true;
}

bool EscribirFichero(const char* ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary);
  f << texto;
  return static_cast<bool>(f.flush());
}

int Ejecutar(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::cerr << "use: paneltool_native REG_IN REG_OUT LOG_OUT PANEL iconos|iconos_p|desinsta|limpiar|valores [OPTIONS]\n";
    return 2;
  }
  std::string reg;
  if (!LeerFichero(argv[1], &reg)) {
    std::cerr << "paneltool_native: can't read " << argv[1] << "\n";
    return 1;
  }
  platform::MemoryRegistry registro;
  platform::Status s = registro.LoadRegText(reg);
  if (!s.ok()) {
    std::cerr << "paneltool_native: " << argv[1] << ": " << s.message() << "\n";
    return 1;
  }
  LogFilas log;
  VentanasSinPantalla ventanas;
  TrampaSalida trampa;
  ProgramasNinguno programas;
  Entorno e;
  e.registro = &registro;
  e.fs = platform::DefaultFileSystem();
  e.log = &log;
  e.ventanas = &ventanas;
  e.trampa = &trampa;
  e.programas = &programas;
  e.EsModoSertec = true;

  FormularioPrincipal form(&e);
  int panel = std::atoi(argv[4]);
  if (panel < 0 || panel >= form.DetectarPaneles()) {
    std::cerr << "paneltool_native: no panel " << panel << "\n";
    return 1;
  }
  form.cboPanelesDetectadosChange(panel);
  int opciones = argc == 7 ? std::atoi(argv[6]) : 0;
  for (int bit = 1; bit <= kRepararDesinsta; bit <<= 1) form.Marcar(bit, (opciones & bit) != 0);
  form.chkOpcionesClick();

  const std::string accion = argv[5];
  const std::string carpeta = e.CarpetaPanel;
  try {
    if (accion == "iconos")
      RepararFicheroIconos(e, carpeta + "ICONOS.INI", form.OpcionesMarcadas());
    else if (accion == "iconos_p")
      RepararFicheroIconos(e, carpeta + "ICONOS_P.INI", form.OpcionesMarcadas());
    else if (accion == "desinsta")
      RepararFicherosDesinsta(e);
    else if (accion == "limpiar")
      LimpiarRamasHuerfanas(e);
    else if (accion == "valores")
      ActualizarValoresRegistro(e);
    else {
      std::cerr << "paneltool_native: unknown action " << accion << "\n";
      return 2;
    }
  } catch (const ProgramExit& fin) {
    return fin.code ? fin.code : 1;
  }
  if (!EscribirFichero(argv[2], registro.ExportRegText(kRama)) || !EscribirFichero(argv[3], log.Texto())) {
    std::cerr << "paneltool_native: can't write the results\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kx::paneltool

int main(int argc, char** argv) { return kx::paneltool::Ejecutar(argc, argv); }
