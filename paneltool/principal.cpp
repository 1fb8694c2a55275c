/*
 * Holds the main form's state apart from its windows: which panels the registry lists, which one
 * is selected, and which controls are enabled. DetectarPaneles fills the list, IndicePanelActual
 * picks the machine's current panel, and cboPanelesDetectadosChange points the shared Entorno at
 * that panel and recomputes the enabled states. The repair helpers then read CarpetaPanel and
 * IdPanel from the Entorno. EjecucionAutomatica chains these steps and then runs every repair in a
 * fixed order. LeerModoEjecucion and ClaveCorrecta decide whether the technician's form is shown
 * at all.
 */
#include "paneltool/principal.h"

#include "paneltool/registro_panel.h"
#include "paneltool/reparar_desinsta.h"
#include "paneltool/reparar_iconos.h"
#include "paneltool/utils.h"

namespace kx::paneltool {

const char kTituloAplicacion[] = "Reparador de KX Zeder av Iraduri";
const char kMensajeNoReparable[] =
    "No se puede realizar el proceso de reparación. Póngase en contacto con el Servicio de Atención al Cliente";
const char kMensajeFinReparacion[] = "El proceso de reparación ha finalizado";
const char kTextoEspere[] = "Por favor, espere un momento mientras se procesan los datos de su equipo...";
const char kErrorInesperado[] = "Se ha producido un error inesperado en la aplicación.";
const char kNombreInstancia[] = "paneltool";

// Zero or several arguments leave both modes false. Only a to z are upper-cased, so "/sertec" and
// "-Release" are accepted.
ModoEjecucion LeerModoEjecucion(const std::vector<std::string>& argumentos) {
  ModoEjecucion modo;
  if (argumentos.size() != 1) return modo;
  std::string a = MayusculasAZ(argumentos[0]);
  modo.EsModoSertec = a == "/SERTEC" || a == "-SERTEC";
  modo.EsModoRelease = a == "/RELEASE" || a == "-RELEASE";
  return modo;
}

bool ClaveCorrecta(const std::string& texto) { return MayusculasAZ(texto) == "TOLMEK"; }

std::string TextoPanelesDetectados(int n) {
  if (n == 0) return "No se ha detectado ningún KX Zeder av Iraduri";
  if (n == 1) return "KX Zeder av Iraduri detectado: 1";
  return "KX Zeder av Iraduri detectados: " + std::to_string(n);
}

// Each item is the panel's full path followed by its suffix in parentheses. With no panel, a
// placeholder item is added while numero_ stays 0, so the list is never empty and index 0 always
// exists.
int FormularioPrincipal::DetectarPaneles() {
  numero_ = NumeroPaneles(*e_);
  paneles_.clear();
  for (int i = 0; i < numero_; ++i) {
    uint8_t indice = static_cast<uint8_t>(i);
    paneles_.push_back(RutaCompletaPanel(*e_, indice) + " (" + SufijoPanel(*e_, indice) + ")");
  }
  if (numero_ == 0) paneles_.push_back("<No hay KX Zeder av Iraduri>");
  return numero_;
}

// Matches the branch's folder plus "VAVU.EXE", case-folded, as a prefix of each item. For example,
// the value "C:\P" becomes "C:\P\VAVU.EXE", which matches the item "c:\p\vavu.exe (01)". A missing
// branch, an empty value or no match all give 0.
int FormularioPrincipal::IndicePanelActual() const {
  if (!ExisteClave(*e_, kRamaPaneles)) return 0;
  std::string actual = LeerTextoRegistro(*e_, kRamaPaneles, "VAVU_FULLPATH");
  if (actual.empty()) return 0;
  actual = MayusculasAZ(ConBarra(actual) + "VAVU.EXE");
  for (size_t i = 0; i < paneles_.size(); ++i)
    if (MayusculasAZ(paneles_[i]).compare(0, actual.size(), actual) == 0) return static_cast<int>(i);
  return 0;
}

// An empty CarpetaPanel means no panel is selected, so a bare file name is never checked.
bool FormularioPrincipal::ExisteEnPanel(const char* fichero) const {
  return !e_->CarpetaPanel.empty() && e_->fs->Exists(e_->CarpetaPanel + fichero);
}

// CarpetaPanel and IdPanel are updated before HayRamasHuerfanas and ExisteEnPanel run, so both
// work on the newly chosen panel.
void FormularioPrincipal::cboPanelesDetectadosChange(int i) {
  seleccionado_ = i;
  uint8_t indice = static_cast<uint8_t>(i);
  e_->CarpetaPanel = ConBarra(CarpetaDe(RutaCompletaPanel(*e_, indice)));
  e_->IdPanel = SufijoPanel(*e_, indice);
  huerfanas_ = HayRamasHuerfanas(*e_);
  // Orphan branches disable every action except cleaning the registry.
  bool o = huerfanas_;
  bool ini = ExisteEnPanel("ICONOS.INI"), ini_p = ExisteEnPanel("ICONOS_P.INI");
  estado_.btnRepararIconosINI = estado_.btnVisualizarIconosINI = ini && !o;
  estado_.btnRepararIconosPINI = estado_.btnVisualizarIconosPINI = ini_p && !o;
  estado_.btnLanzarIconosExe = ExisteEnPanel("ICONOS.EXE") && !o;
  estado_.btnLanzarIconosPExe = ExisteEnPanel("ICONOS_P.EXE") && !o;
  estado_.btnLimpiarRegistro = true;
  estado_.btnRepararDesinstaINI = !o;
  estado_.opciones = !o;
  estado_.btnActualizarValoresEnRegistro = (ini || ini_p) && !o;
  // While the option boxes are disabled, kRepararVavuInfo is unchecked so it cannot take effect
  // unseen.
  if (!estado_.opciones) Marcar(kRepararVavuInfo, false);
}

// Only the two repair buttons are recomputed here; the view and launch buttons keep what the
// selection handler set.
void FormularioPrincipal::chkOpcionesClick() {
  bool alguna = (opciones_ & kTodasLasOpciones) != 0;
  estado_.btnRepararIconosINI = ExisteEnPanel("ICONOS.INI") && alguna;
  estado_.btnRepararIconosPINI = ExisteEnPanel("ICONOS_P.INI") && alguna;
}

// A default-constructed EstadoControles has every flag false.
void FormularioPrincipal::DeshabilitarTodo() { estado_ = EstadoControles(); }

bool FormularioPrincipal::Marcada(int opcion) const { return (opciones_ & opcion) != 0; }

void FormularioPrincipal::Marcar(int opcion, bool marcada) {
  if (marcada)
    opciones_ |= opcion;
  else
    opciones_ &= ~opcion;
}

// Both refusals return before the wait window is shown, so Cerrar is never needed on those paths.
// A null `espera` or `e.ventanas` skips the window, the cursor and the messages.
ResultadoAutomatico EjecucionAutomatica(FormularioPrincipal& form, VentanaEspera* espera, bool release) {
  Entorno& e = form.entorno();
  if (form.DetectarPaneles() == 0) {
    if (e.ventanas) e.ventanas->Informar(kMensajeNoReparable);
    return ResultadoAutomatico::SinPaneles;
  }
  // This selection sets CarpetaPanel, IdPanel and the orphan flag that the next test reads.
  form.cboPanelesDetectadosChange(form.IndicePanelActual());
  if (form.Huerfanas()) {
    if (e.ventanas) e.ventanas->Informar(kMensajeNoReparable);
    return ResultadoAutomatico::RamasHuerfanas;
  }
  if (espera) espera->Mostrar();
  if (e.ventanas) e.ventanas->CursorOcupado(true);
  // The identifier comes from the folder and creation time of VAVU.EXE. It is written into the
  // files before the repairs run.
  std::string id = CalcularIdPanel(e, e.CarpetaPanel + "VAVU.EXE");
  std::string iconos = e.CarpetaPanel + "ICONOS.INI";
  std::string iconos_p = e.CarpetaPanel + "ICONOS_P.INI";
  // Each icon file is checked on its own, so a panel with only one of the two files is still
  // repaired.
  if (e.fs->Exists(iconos)) SincronizarIdPanel(e, iconos, id);
  if (e.fs->Exists(iconos_p)) SincronizarIdPanel(e, iconos_p, id);
  ActualizarFicherosDesinsta(e, id);
  if (e.fs->Exists(iconos)) RepararFicheroIconos(e, iconos, kTodasLasOpciones);
  if (e.fs->Exists(iconos_p)) RepararFicheroIconos(e, iconos_p, kTodasLasOpciones);
  ActualizarValoresRegistro(e);
  if (e.ventanas) e.ventanas->CursorOcupado(false);
  if (espera) espera->Cerrar();
  // Release mode ends without telling the user anything.
  if (!release && e.ventanas) e.ventanas->Informar(kMensajeFinReparacion);
  return ResultadoAutomatico::Reparado;
}

}  // namespace kx::paneltool
