/*
 * Tests the main form of the panel tool and the choices around it. These cover how the command
 * line picks the run mode, the wording of the panel count, and how a FormularioPrincipal over the
 * Banco fakes lists panels, finds the current one, sets which controls are enabled and runs the
 * automatic repair. The MainForm fixture seeds three panels in the registry and a few files before
 * each test. The form keeps a pointer to the fixture's environment `e`, so tests that swap
 * `e.registro` after construction expect the form to read the new registry. A fake wait window
 * records its calls so the automatic run's order of events can be checked.
 */
#include "paneltool/principal.h"

#include <gtest/gtest.h>

#include "paneltool/reparar_iconos.h"
#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

// Each case gives the arguments and the flags expected. A lone /SERTEC or /RELEASE sets its flag,
// whether it starts with '/' or '-' and in any letter case. A second argument of any kind, a
// missing prefix, a longer word or an unknown switch sets neither flag.
TEST(RunMode, FromTheCommandLine) {
  struct Caso {
    std::vector<std::string> args;
    bool sertec, release;
  } casos[] = {
      {{}, false, false},
      {{"/SERTEC"}, true, false},
      {{"-SERTEC"}, true, false},
      {{"/sertec"}, true, false},
      {{"-SeRtEc"}, true, false},
      {{"/RELEASE"}, false, true},
      {{"-release"}, false, true},
      {{"/SERTEC", "otro"}, false, false},
      {{"/SERTEC", "/RELEASE"}, false, false},
      {{"/RELEASE", "/RELEASE"}, false, false},
      {{"SERTEC"}, false, false},
      {{"/SERTECX"}, false, false},
      {{"/otra"}, false, false},
  };
  // Each failure message carries the arguments joined by spaces, so the failing case can be told
  // apart; the empty list prints nothing.
  for (const Caso& c : casos) {
    ModoEjecucion m = LeerModoEjecucion(c.args);
    std::string linea;
    for (const std::string& a : c.args) linea += a + " ";
    EXPECT_EQ(m.EsModoSertec, c.sertec) << linea;
    EXPECT_EQ(m.EsModoRelease, c.release) << linea;
  }
}

// Zero gets a sentence of its own, one takes the singular "detectado" and higher counts take the
// plural.
TEST(RunMode, CountTexts) {
  EXPECT_EQ(TextoPanelesDetectados(0), "No se ha detectado ningún KX Zeder av Iraduri");
  EXPECT_EQ(TextoPanelesDetectados(1), "KX Zeder av Iraduri detectado: 1");
  EXPECT_EQ(TextoPanelesDetectados(3), "KX Zeder av Iraduri detectados: 3");
}

// Appends "mostrar" and "cerrar" to a vector it does not own, so that vector must outlive the
// fake; tests compare the recorded order.
class WaitWindowFake : public VentanaEspera {
 public:
  explicit WaitWindowFake(std::vector<std::string>* eventos) : eventos_(eventos) {}
  void Mostrar() override { eventos_->push_back("mostrar"); }
  void Cerrar() override { eventos_->push_back("cerrar"); }

 private:
  std::vector<std::string>* eventos_;
};

class MainForm : public Banco {
 protected:
  void SetUp() override {
    // The base SetUp runs first so the registry and file fakes exist before they are seeded. The
    // root VAVU_FULLPATH names B in lower case without a trailing backslash. A1 and B2 each have
    // an APP_1 application key and C3 has none. Only B has icon files, and A is an empty folder.
    Banco::SetUp();
    // Three panels; B is the machine's current one.
    Registro(
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR]\r\n\"VAVU_FULLPATH\"=\"c:\\\\paneles\\\\b\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_A1]\r\n\"VAVU_FULLPATH\"=\"C:\\\\Paneles\\\\A\\\\VAVU.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_A1\\APP_1\\Aplicacion01]\r\n"
        "\"Ruta\"=\"C:\\\\Apps\\\\App\\\\APP.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_B2]\r\n\"VAVU_FULLPATH\"=\"C:\\\\Paneles\\\\B\\\\VAVU.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_B2\\APP_1\\Aplicacion01]\r\n"
        "\"Ruta\"=\"C:\\\\Apps\\\\App\\\\APP.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_C3]\r\n\"VAVU_FULLPATH\"=\"C:\\\\Paneles\\\\C\\\\VAVU.EXE\"\r\n");
    Escribir("C:\\Apps\\App\\APP.EXE", "MZ");
    Escribir("C:\\Paneles\\B\\ICONOS.INI", "[PANEL]\r\n");
    Escribir("C:\\Paneles\\B\\ICONOS.EXE", "MZ");
    HacerCarpetas("C:\\Paneles\\A");
  }
  // Built when the fixture is constructed, before SetUp runs; it reads the seeded data through `e`
  // only when its methods are called.
  FormularioPrincipal form{&e};
};

TEST_F(MainForm, PanelListAndCurrentPanel) {
  EXPECT_EQ(form.DetectarPaneles(), 3);
  // Entries are the executable path followed by the identifier in parentheses, in A, B, C order,
  // so list index 1 is B2.
  EXPECT_EQ(form.Paneles(), (std::vector<std::string>{"C:\\Paneles\\A\\VAVU.EXE (A1)", "C:\\Paneles\\B\\VAVU.EXE (B2)",
                                                      "C:\\Paneles\\C\\VAVU.EXE (C3)"}));
  EXPECT_EQ(form.TextoCuenta(), "KX Zeder av Iraduri detectados: 3");
  struct Caso {
    const char* valor;  // nullptr: no value
    int indice;
  } casos[] = {
      {"c:\\paneles\\b", 1},       // without trailing backslash, other case
      {"C:\\Paneles\\C\\", 2},     // with it
      {"C:\\Paneles\\Z\\", 0},     // not among the panels
      {"", 0},
      {nullptr, 0},
  };
  for (const Caso& c : casos) {
    // A null case loads registry text whose "=-" deletes the value instead of writing one. The
    // current index falls back to 0 when the folder matches no panel or the value is empty or
    // missing.
    if (c.valor)
      registro.WriteString("Software\\Roroz OR", "VAVU_FULLPATH", c.valor);
    else
      registro.LoadRegText("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Roroz OR]\r\n"
                           "\"VAVU_FULLPATH\"=-\r\n");
    EXPECT_EQ(form.IndicePanelActual(), c.indice) << (c.valor ? c.valor : "(none)");
  }
}

TEST_F(MainForm, NoPanelGivesThePlaceholder) {
  // With no panels the list holds a single placeholder entry, so index 0 is still a valid
  // selection.
  platform::MemoryRegistry vacio;
  e.registro = &vacio;
  EXPECT_EQ(form.DetectarPaneles(), 0);
  EXPECT_EQ(form.Paneles(), std::vector<std::string>{"<No hay KX Zeder av Iraduri>"});
  EXPECT_EQ(form.TextoCuenta(), "No se ha detectado ningún KX Zeder av Iraduri");
  EXPECT_EQ(form.IndicePanelActual(), 0);
}

TEST_F(MainForm, SelectionSetsThePanelAndTheEnabledStates) {
  form.DetectarPaneles();
  // Selecting B2 sets the folder with a trailing backslash and the bare identifier. B has
  // ICONOS.INI and ICONOS.EXE, so every button is expected enabled.
  form.cboPanelesDetectadosChange(1);
  EXPECT_EQ(e.CarpetaPanel, "C:\\Paneles\\B\\");
  EXPECT_EQ(e.IdPanel, "B2");
  EstadoControles b;
  b.btnRepararIconosINI = b.btnVisualizarIconosINI = true;
  b.btnLanzarIconosExe = true;
  b.btnLimpiarRegistro = b.btnRepararDesinstaINI = b.btnActualizarValoresEnRegistro = true;
  b.opciones = true;
  EXPECT_EQ(form.Estado(), b);
  // No box checked: the repair buttons go off at the next click.
  form.chkOpcionesClick();
  // Only the icon-repair button follows the option boxes; checking kRenumerarAcceso and clicking
  // again turns it back on.
  b.btnRepararIconosINI = false;
  EXPECT_EQ(form.Estado(), b);
  form.Marcar(kRenumerarAcceso, true);
  form.chkOpcionesClick();
  b.btnRepararIconosINI = true;
  EXPECT_EQ(form.Estado(), b);

  // Panel A has no files: only the cleanup and the options.
  form.Marcar(kRepararVavuInfo, true);
  // kRepararVavuInfo is checked before switching, to show that it survives the move to A but is
  // cleared when C is chosen.
  form.cboPanelesDetectadosChange(0);
  EXPECT_EQ(e.CarpetaPanel, "C:\\Paneles\\A\\");
  EstadoControles a;
  a.btnLimpiarRegistro = a.btnRepararDesinstaINI = a.opciones = true;
  EXPECT_EQ(form.Estado(), a);
  EXPECT_TRUE(form.Marcada(kRepararVavuInfo));

  // Panel C has no application key: counts as orphaned; everything but the
  // cleanup is disabled and the identifier box is unchecked.
  form.cboPanelesDetectadosChange(2);
  // C3 has no subkey with an application, which the form reports as orphaned branches.
  EXPECT_TRUE(form.Huerfanas());
  EstadoControles c;
  c.btnLimpiarRegistro = true;
  EXPECT_EQ(form.Estado(), c);
  EXPECT_FALSE(form.Marcada(kRepararVavuInfo));
  EXPECT_TRUE(form.Marcada(kRenumerarAcceso));
}

TEST_F(MainForm, AutomaticRunRepairsTheCurrentPanel) {
  e.EsModoSertec = false;
  Escribir("C:\\Paneles\\B\\VAVU.EXE", "MZ");
  const platform::FileTime creacion = TiempoUtc(2007, 12, 31, 9, 59);
  Fecha("C:\\Paneles\\B\\VAVU.EXE", creacion);
  Escribir("C:\\Paneles\\B\\VAVU.TAG", "B2B2B2B2");
  // The file starts out numbered PRINCIPAL_3 and ACCESO2_3 with an old identifier, so the run has
  // to renumber the sections and rewrite the identifiers.
  Escribir("C:\\Paneles\\B\\ICONOS.INI",
           "[PANEL]\r\nVAVU_INFO=B2\r\n[PRINCIPAL_3]\r\nNOMBRE=APP_1\r\n"
           "[ACCESO2_3]\r\nID=OLDOLDOL00000001\r\nDESINSTA=Roroz OR\\VAVU_B2\\APP_1\r\n");
  Escribir("C:\\Apps\\App\\DESINSTA.INI", "[DESINSTALAR]\r\nREG_KEY=Roroz OR\\VAVU_B2\\APP_1\r\n");
  std::vector<std::string> eventos;
  WaitWindowFake espera(&eventos);
  // "mensajes" is added only while exactly one event, "mostrar", has been recorded. The expected
  // sequence therefore shows that messages were processed while the wait window was open and
  // before it closed.
  ventanas.al_procesar = [&] {
    if (eventos.size() == 1) eventos.push_back("mensajes");
  };
  EXPECT_EQ(EjecucionAutomatica(form, &espera, false), ResultadoAutomatico::Reparado);
  EXPECT_EQ(eventos, (std::vector<std::string>{"mostrar", "mensajes", "cerrar"}));
  // The busy cursor is expected on and then off, once each.
  EXPECT_EQ(ventanas.cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(ventanas.avisos, std::vector<std::string>{"El proceso de reparación ha finalizado"});
  // The new identifier is the tag's eight characters followed by FechaId of the executable's
  // creation time.
  const std::string id = "B2B2B2B2" + FechaId(creacion);
  const std::string iconos = "C:\\Paneles\\B\\ICONOS.INI";
  // Sections are expected renumbered from 1, and the access ID keeps its eight-digit counter
  // behind the tag. DESINSTA names the key under the new identifier, and SECCIONES counts the one
  // section.
  EXPECT_EQ(Ini(iconos, "PANEL", "VAVU_INFO"), id);
  EXPECT_EQ(Ini(iconos, "PRINCIPAL_1", "NOMBRE"), "APP_1");
  EXPECT_EQ(Ini(iconos, "ACCESO1_1", "ID"), "B2B2B2B200000001");
  EXPECT_EQ(Ini(iconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_" + id + "\\APP_1");
  EXPECT_EQ(Ini(iconos, "PANEL", "SECCIONES"), "1");
  EXPECT_FALSE(fs->Exists("C:\\Paneles\\B\\ICONOS_P.INI"));
  // The registry key still carries the old name: the uninstall file is left
  // alone, the counts go to the selected panel's key.
  EXPECT_EQ(Ini("C:\\Apps\\App\\DESINSTA.INI", "DESINSTALAR", "REG_KEY"), "Roroz OR\\VAVU_B2\\APP_1");
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_B2", "SECCIONES"), 1u);
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_B2", "SECCIONES_ACTUALES"), 0u);
  EXPECT_TRUE(log.lineas.empty());

  // Release mode ends silently.
  ventanas.avisos.clear();
  // The true argument selects release mode, which repairs the same way but shows no final notice.
  EXPECT_EQ(EjecucionAutomatica(form, &espera, true), ResultadoAutomatico::Reparado);
  EXPECT_TRUE(ventanas.avisos.empty());
}

TEST_F(MainForm, AutomaticRunRefuses) {
  e.EsModoSertec = false;
  std::vector<std::string> eventos;
  WaitWindowFake espera(&eventos);
  // The current panel has no application key.
  registro.WriteString("Software\\Roroz OR", "VAVU_FULLPATH", "C:\\Paneles\\C");
  // Although this call is in release mode, the refusal still shows kMensajeNoReparable, and the
  // wait window is never opened.
  EXPECT_EQ(EjecucionAutomatica(form, &espera, true), ResultadoAutomatico::RamasHuerfanas);
  EXPECT_EQ(ventanas.avisos, std::vector<std::string>{kMensajeNoReparable});
  EXPECT_TRUE(eventos.empty());

  platform::MemoryRegistry vacio;
  e.registro = &vacio;
  ventanas.avisos.clear();
  // With no panels at all the result is SinPaneles, and its fixed message is shown outside release
  // mode.
  EXPECT_EQ(EjecucionAutomatica(form, &espera, false), ResultadoAutomatico::SinPaneles);
  EXPECT_EQ(ventanas.avisos,
            std::vector<std::string>{
                "No se puede realizar el proceso de reparación. Póngase en contacto con el Servicio de Atención al "
                "Cliente"});
  EXPECT_TRUE(eventos.empty());
}

}  // namespace
}  // namespace kx::paneltool::test
