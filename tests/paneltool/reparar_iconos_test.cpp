/*
 * Tests RepararFicheroIconos, which applies to an icon file the steps chosen by a bit mask, and
 * also NumeroSecciones and SincronizarIdPanel. Applications are [PRINCIPAL_n] sections and their
 * accesses are [ACCESOm_n]. Renumbering moves these sections to the end of the file and leaves
 * other lines where they were. In technician mode each step logs a start line, a result line and a
 * blank line, and the run ends with a blank line and a closing line. Later tests check that files
 * with a UTF-8 or UTF-16 mark keep their encoding, and that failed writes or power cuts never
 * leave a half-written file.
 */
#include "paneltool/reparar_iconos.h"

#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "paneltool/utils.h"
#include "platform/fault_file_system.h"
#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

const char kIconos[] = "C:\\Panel\\ICONOS.INI";

class IconFile : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    e.CarpetaPanel = "C:\\Panel\\";
    // Only the folder is created. Each test writes the icon file it needs, and one relies on the
    // file not existing.
    HacerCarpetas("C:\\Panel");
  }
  // Section names in file order, which shows where moved sections were placed.
  std::vector<std::string> Nombres() { return Secciones(kIconos); }
  // VAVU.EXE's creation time and the identifier of a panel tagged 1A2B3C4D.
  const platform::FileTime creacion = TiempoUtc(2007, 12, 31, 9, 59);
  const std::string id = "1A2B3C4D" + FechaId(creacion);
};

TEST_F(IconFile, ApplicationRenumberingClosesGapsAndKeepsAccessNumbers) {
  // Applications 1, 3 and 7 become 1, 2 and 3. Each ACCESO section follows its application and
  // keeps its access number, so ACCESO5_7 becomes ACCESO5_3, not ACCESO2_3.
  Escribir(kIconos,
           "[PANEL]\r\nVAVU_INFO=ID1\r\n"
           "[PRINCIPAL_1]\r\nNOMBRE=UNO_1\r\n"
           "[ACCESO1_1]\r\nTITULO=u1\r\n"
           "[PRINCIPAL_3]\r\nNOMBRE=TRES_3\r\n"
           "[ACCESO2_3]\r\nTITULO=t2\r\n"
           "[PRINCIPAL_7]\r\nNOMBRE=SIETE_7\r\nTITULO=Siete\r\n"
           "[ACCESO1_7]\r\nTITULO=s1\r\nEXE=s.exe\r\n"
           "[ACCESO5_7]\r\nTITULO=s5\r\n"
           "[OTRA]\r\nX=1\r\n");
  RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
  // Even PRINCIPAL_1, whose number does not change, ends up after OTRA. Every application section
  // is rewritten at the end, in its new order, each followed by its accesses.
  EXPECT_EQ(Nombres(), (std::vector<std::string>{"PANEL", "OTRA", "PRINCIPAL_1", "ACCESO1_1", "PRINCIPAL_2",
                                                 "ACCESO2_2", "PRINCIPAL_3", "ACCESO1_3", "ACCESO5_3"}));
  // NOMBRE keeps its old suffix; only section names are renumbered.
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_2", "NOMBRE"), "TRES_3");
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_3", "TITULO"), "Siete");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_3", "EXE"), "s.exe");
  EXPECT_EQ(Ini(kIconos, "ACCESO5_3", "TITULO"), "s5");
  EXPECT_EQ(Ini(kIconos, "OTRA", "X"), "1");
}

TEST_F(IconFile, AccessRenumberingOnlyUnderPresentApplications) {
  // Under PRINCIPAL_2 the accesses 1, 4 and 9 close up to 1, 2 and 3. ACCESO3_4 has no
  // application, and ACCESO51_2 is past the 50-access limit, so both are left as they are.
  Escribir(kIconos,
           "[PRINCIPAL_2]\r\nNOMBRE=DOS_2\r\n"
           "[ACCESO1_2]\r\nTITULO=a\r\n[ACCESO4_2]\r\nTITULO=b\r\n[ACCESO9_2]\r\nTITULO=c\r\n"
           "[ACCESO3_4]\r\nTITULO=huerfano\r\n"
           "[ACCESO51_2]\r\nTITULO=fuera\r\n");
  RepararFicheroIconos(e, kIconos, kRenumerarAcceso);
  EXPECT_EQ(Ini(kIconos, "ACCESO1_2", "TITULO"), "a");
  EXPECT_EQ(Ini(kIconos, "ACCESO2_2", "TITULO"), "b");
  EXPECT_EQ(Ini(kIconos, "ACCESO3_2", "TITULO"), "c");
  EXPECT_EQ(Ini(kIconos, "ACCESO4_2", "TITULO"), "<falta>");
  EXPECT_EQ(Ini(kIconos, "ACCESO9_2", "TITULO"), "<falta>");
  EXPECT_EQ(Ini(kIconos, "ACCESO3_4", "TITULO"), "huerfano");  // no PRINCIPAL_4: untouched
  EXPECT_EQ(Ini(kIconos, "ACCESO51_2", "TITULO"), "fuera");    // beyond 50
}

TEST_F(IconFile, MovedSectionHoldsExactlyTheMovedPairs) {
  // ACCESO1_2 is left over from a removed application 2: its keys must not
  // end up in the access of application 3 when that one becomes number 2.
  std::string largo(3000, 'L');
  // The old ACCESO1_2 belongs to a removed application. ACCESO1_3 holds an empty value, a repeated
  // key, a quoted value with blanks and a 3000-character value.
  Escribir(kIconos,
           "[PRINCIPAL_1]\r\nNOMBRE=UNO_1\r\n"
           "[ACCESO1_2]\r\nTITULO=viejo\r\nDESINSTA=Roroz OR\\VAVU_X\\BORRADA_2\r\nEXTRA=resto\r\n"
           "[PRINCIPAL_3]\r\nNOMBRE=TRES_3\r\n"
           "[ACCESO1_3]\r\nTITULO=nuevo\r\nVACIA=\r\nTITULO=duplicada\r\nCOMILLAS=\"  a b  \"\r\nLARGO=" +
               largo + "\r\n");
  RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
  // The target section ends with only the moved pairs: its old TITULO, DESINSTA and EXTRA are
  // gone. Of the moved pairs, the empty value and the second TITULO are dropped, while the quotes
  // and the long value come through as they were.
  EXPECT_EQ(Pares(kIconos, "ACCESO1_2"), (std::vector<ini::IniPair>{
                                             {"TITULO", "nuevo"}, {"COMILLAS", "\"  a b  \""}, {"LARGO", largo}}));
  // Pares shows the stored text with its quotes. Ini returns the value with the quotes removed and
  // the inner blanks kept.
  EXPECT_EQ(Ini(kIconos, "ACCESO1_2", "COMILLAS"), "  a b  ");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_3", "TITULO"), "<falta>");
}

TEST_F(IconFile, SectionCountsAndTheirBounds) {
  Registro("[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_ID1]\r\n");
  // SECCIONES starts with a wrong value. PRINCIPAL_5 has no keys, and PRINCIPAL_0 and
  // PRINCIPAL_2501 lie at or past the ends of the renumbered range.
  Escribir(kIconos,
           "[PANEL]\r\nVAVU_INFO=ID1\r\nSECCIONES=99\r\n"
           "[PRINCIPAL_0]\r\nNOMBRE=CERO_0\r\n"
           "[PRINCIPAL_4]\r\nNOMBRE=CUATRO_4\r\n"
           "[PRINCIPAL_5]\r\n"  // empty: absent
           "[PRINCIPAL_9]\r\nNOMBRE=NUEVE_9\r\n"
           "[PRINCIPAL_2501]\r\nNOMBRE=FUERA_2501\r\n");
  RepararFicheroIconos(e, kIconos, kActualizarSecciones | kRenumerarPrincipal);
  EXPECT_EQ(Ini(kIconos, "PANEL", "SECCIONES"), "3");  // 0, 4 and 9, counted before renumbering
  // The same count is stored as a DWORD under the registry key of the panel that VAVU_INFO names.
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_ID1", "SECCIONES"), 3u);
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_0", "NOMBRE"), "CERO_0");
  // PRINCIPAL_0 stays where it is and numbering starts at 1, so the sections numbered 4 and 9 take
  // 1 and 2.
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_1", "NOMBRE"), "CUATRO_4");
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_2", "NOMBRE"), "NUEVE_9");
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_2501", "NOMBRE"), "FUERA_2501");
  // The empty section's header stays where it was.
  std::vector<std::string> n = Nombres();
  EXPECT_NE(std::find(n.begin(), n.end(), "PRINCIPAL_5"), n.end());
  // After renumbering, only PRINCIPAL_1 and PRINCIPAL_2 fall in range. A missing file counts 0
  // rather than failing.
  EXPECT_EQ(NumeroSecciones(e, kIconos, false), 2);  // 1 to 2500 only
  EXPECT_EQ(NumeroSecciones(e, "C:\\Panel\\FALTA.INI", false), 0);
}

TEST_F(IconFile, CurrentSectionsCountInstalledVesprasOfTheSelectedPanel) {
  std::string sello = "_GRUPO_KX_" + std::string(32, 'S') + "_GRUPO_KX_";
  Escribir("C:\\Apps\\Nueva\\NUEVA.EXE", "MZ" + sello);
  Escribir("C:\\Apps\\Vieja\\VIEJA.EXE", "MZ sin sello");
  // Under the selected panel SEL, NUEVA_1 points at a stamped program, VIEJA_2 at an unstamped one
  // and BORRADA_3 at a missing one. Under OTRO, both subkeys point at the stamped program, so the
  // result shows which panel's registry was read.
  Registro(
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_SEL\\NUEVA_1\\Aplicacion01]\r\n"
      "\"Ruta\"=\"C:\\\\Apps\\\\Nueva\\\\NUEVA.EXE\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_SEL\\VIEJA_2\\Aplicacion01]\r\n"
      "\"Ruta\"=\"C:\\\\Apps\\\\Vieja\\\\VIEJA.EXE\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_SEL\\BORRADA_3\\Aplicacion01]\r\n"
      "\"Ruta\"=\"C:\\\\Apps\\\\Borrada\\\\B.EXE\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_OTRO\\NUEVA_1\\Aplicacion01]\r\n"
      "\"Ruta\"=\"C:\\\\Apps\\\\Nueva\\\\NUEVA.EXE\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_OTRO\\VIEJA_2\\Aplicacion01]\r\n"
      "\"Ruta\"=\"C:\\\\Apps\\\\Nueva\\\\NUEVA.EXE\"\r\n");
  e.IdPanel = "SEL";
  Escribir(kIconos,
           "[PANEL]\r\nVAVU_INFO=OTRO\r\n"
           "[PRINCIPAL_1]\r\nNOMBRE=NUEVA_1\r\n[PRINCIPAL_2]\r\nNOMBRE=VIEJA_2\r\n"
           "[PRINCIPAL_3]\r\nNOMBRE=BORRADA_3\r\n[PRINCIPAL_4]\r\nNOMBRE=SINCLAVE_4\r\n"
           "[PRINCIPAL_5]\r\nTITULO=sin nombre\r\n");
  RepararFicheroIconos(e, kIconos, kActualizarSeccionesActuales);
  // Only NUEVA_1 counts, so the subkeys are read from the selected panel SEL: under OTRO, VIEJA_2
  // would count too. SINCLAVE_4 has no subkey and PRINCIPAL_5 has no NOMBRE.
  EXPECT_EQ(Ini(kIconos, "PANEL", "SECCIONES_ACTUALES"), "1");
  // The registry value goes to the panel the file names, not the selected one.
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_OTRO", "SECCIONES_ACTUALES"), 1u);
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_SEL", "SECCIONES_ACTUALES"), 0xFFFFFFFFu);
}

TEST_F(IconFile, NoOptionLogsOnlyTheClosingLines) {
  Escribir(kIconos, "[PANEL]\r\nVAVU_INFO=X\r\n");
  std::string antes = Leer(kIconos);
  // A zero mask runs no step. Only the closing pair of lines is logged, the log is flushed once,
  // and the file stays byte for byte as it was.
  RepararFicheroIconos(e, kIconos, 0);
  EXPECT_EQ(log.vaciados, 1);
  EXPECT_EQ(log.lineas, (std::vector<LineaLog>{
                            {"", -1},
                            {"El proceso de reparación del fichero C:\\Panel\\ICONOS.INI ha finalizado.", 0}}));
  EXPECT_EQ(Leer(kIconos), antes);
}

TEST_F(IconFile, FullRepairRunsTheStepsInOrderWithTheirLogLines) {
  Escribir("C:\\Panel\\VAVU.EXE", "MZ");
  Fecha("C:\\Panel\\VAVU.EXE", creacion);
  Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D\r\n");
  // The computed panel's registry key starts with a stale SECCIONES, so the test can see it
  // overwritten.
  Registro("[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "]\r\n\"SECCIONES\"=dword:00000063\r\n");
  // The comment line and the blank line must stay in place. ACCESO3_2 carries an old DESINSTA and
  // ID, and ACCESO1_4 has an empty DESINSTA.
  const std::string original =
      "; fichero de iconos\r\n"
      "[PANEL]\r\nVAVU_INFO=VIEJO\r\nSECCIONES=1\r\nVAVU_FULL_PATH=C:\\Panel\r\n"
      "\r\n"
      "[PRINCIPAL_2]\r\nNOMBRE=GESTION_ABC\r\nTITULO=Gestión\r\n"
      "[ACCESO3_2]\r\nTITULO=Facturas\r\nDESINSTA=Roroz OR\\VAVU_VIEJO\\GESTION_ABC\r\nID=VIEJOXXX12345678\r\n"
      "[PRINCIPAL_4]\r\nNOMBRE=CONTA_XYZ\r\n"
      "[ACCESO1_4]\r\nTITULO=Diario\r\nDESINSTA=\r\n";
  Escribir(kIconos, original);
  // kTodasLasOpciones runs the steps in the order the log shows, with DESINSTA last, so DESINSTA
  // sees the final numbering.
  RepararFicheroIconos(e, kIconos, kTodasLasOpciones);
  const std::string ruta = kIconos;
  EXPECT_EQ(Textos(), (std::vector<std::string>{
                          "Reparando entrada \"VAVU_INFO\" de " + ruta + "...",
                          "Entrada \"VAVU_INFO\" reparada con éxito",
                          "",
                          "Actualizando entrada \"SECCIONES\" de " + ruta + "...",
                          "Entrada \"SECCIONES\" actualizada con éxito",
                          "",
                          "Actualizando valor \"SECCIONES_ACTUALES\" de " + ruta + "...",
                          "Actualización de la entrada \"SECCIONES_ACTUALES\" finalizada con éxito",
                          "",
                          "Renumerando entradad \"ACCESOS\" de " + ruta + "...",
                          "Renumeración de entrada \"ACCESOS\" finalizada con éxito",
                          "",
                          "Renumerando entrada \"PRINCIPAL\" de " + ruta + "...",
                          "Entradas \"PRINCIPAL\" renumeradas con éxito",
                          "",
                          "Reparando entrada \"DESINSTA\" de " + ruta + "...",
                          "Entradas \"DESINSTA\" renumeradas con éxito",
                          "",
                          "",
                          "El proceso de reparación del fichero " + ruta + " ha finalizado.",
                      }));
  std::vector<int> imagenes;
  for (const LineaLog& l : log.lineas) imagenes.push_back(l.imagen);
  // Each step's start line and every blank line carry -1, while each result line and the closing
  // line carry 0.
  EXPECT_EQ(imagenes, (std::vector<int>{-1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0}));
  // The whole file, byte for byte: untouched lines stay, moved sections go
  // to the end in the order of moving, DESINSTA entries name the new panel
  // key on the final numbering.
  EXPECT_EQ(Leer(kIconos),
            "; fichero de iconos\r\n"
            "[PANEL]\r\nVAVU_INFO=" + id + "\r\nSECCIONES=2\r\nVAVU_FULL_PATH=C:\\Panel\r\n"
            "SECCIONES_ACTUALES=0\r\n"
            "\r\n"
            "[PRINCIPAL_1]\r\nNOMBRE=GESTION_ABC\r\nTITULO=Gestión\r\n"
            "[ACCESO1_1]\r\nTITULO=Facturas\r\nDESINSTA=Roroz OR\\VAVU_" + id + "\\GESTION_ABC\r\n"
            "ID=VIEJOXXX12345678\r\n"
            "[PRINCIPAL_2]\r\nNOMBRE=CONTA_XYZ\r\n"
            "[ACCESO1_2]\r\nTITULO=Diario\r\n");
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_" + id, "SECCIONES"), 2u);
  EXPECT_EQ(Dword("Software\\Roroz OR\\VAVU_" + id, "SECCIONES_ACTUALES"), 0u);
}

TEST_F(IconFile, OutsideTechnicianModeNothingIsLogged) {
  e.EsModoSertec = false;
  Escribir(kIconos, "[PRINCIPAL_2]\r\nNOMBRE=A_1\r\n");
  RepararFicheroIconos(e, kIconos, kTodasLasOpciones);
  // Without technician mode the full repair runs silently, with no lines and no flush, yet
  // PRINCIPAL_2 still becomes PRINCIPAL_1.
  EXPECT_TRUE(log.lineas.empty());
  EXPECT_EQ(log.vaciados, 0);
  EXPECT_EQ(Ini(kIconos, "PRINCIPAL_1", "NOMBRE"), "A_1");
}

TEST_F(IconFile, IdentifierStepWaitsForThePanelOrIsCancelled) {
  Escribir("C:\\Panel\\VAVU.EXE", "MZ");
  Fecha("C:\\Panel\\VAVU.EXE", creacion);
  Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D");
  Escribir(kIconos, "[PANEL]\r\nVAVU_INFO=VIEJO\r\n");
  // Holding VAVU.TAG open stands for a running panel, so the identifier step asks whether to wait
  // for it.
  std::unique_ptr<platform::File> panel;
  ASSERT_TRUE(fs->Open("C:\\Panel\\VAVU.TAG", platform::Access::Read, platform::Share::Shared,
                       platform::Disposition::OpenExisting, &panel)
                  .ok());
  // Answering no cancels only this step. VAVU_INFO keeps its old value and the step's result line
  // carries image 1.
  ventanas.respuesta = false;
  RepararFicheroIconos(e, kIconos, kRepararVavuInfo);
  EXPECT_EQ(ventanas.preguntas, std::vector<std::string>{kPreguntaEsperarPanel});
  EXPECT_EQ(Ini(kIconos, "PANEL", "VAVU_INFO"), "VIEJO");
  ASSERT_EQ(log.lineas.size(), 5u);
  EXPECT_EQ(log.lineas[1], (LineaLog{"Reparación de la entrada \"VAVU_INFO\" cancelada por el usuario", 1}));

  // Yes: waits, processing messages, until the panel lets the file go.
  ventanas.respuesta = true;
  // al_pausar runs on each pause of the wait. Closing the tag on the third pause ends the wait
  // after exactly three pauses.
  ventanas.al_pausar = [&] {
    if (ventanas.pausas == 3) panel.reset();
  };
  RepararFicheroIconos(e, kIconos, kRepararVavuInfo);
  EXPECT_EQ(ventanas.pausas, 3);
  // The cursor is switched on once for the wait and off once after it.
  EXPECT_EQ(ventanas.cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(Ini(kIconos, "PANEL", "VAVU_INFO"), id);
  EXPECT_EQ(log.lineas[1], (LineaLog{"Entrada \"VAVU_INFO\" reparada con éxito", 0}));
}

TEST_F(IconFile, DesinstaEntriesAreNeverWrittenWithABlankNameOrIdentifier) {
  // PRINCIPAL_1 has no NOMBRE, so its access's DESINSTA is left as written. The empty DESINSTA
  // under PRINCIPAL_2 is filled because the key exists, while ACCESO2_2 has none and gets none.
  Escribir(kIconos,
           "[PANEL]\r\nVAVU_INFO=ID1\r\n"
           "[PRINCIPAL_1]\r\nTITULO=sin nombre\r\n"
           "[ACCESO1_1]\r\nDESINSTA=Roroz OR\\VAVU_ID1\\BUENA_1\r\n"
           "[PRINCIPAL_2]\r\nNOMBRE=BUENA_2\r\n"
           "[ACCESO1_2]\r\nDESINSTA=\r\n[ACCESO2_2]\r\nTITULO=sin desinsta\r\n");
  RepararFicheroIconos(e, kIconos, kRepararDesinsta);
  EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_ID1\\BUENA_1");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_2", "DESINSTA"), "Roroz OR\\VAVU_ID1\\BUENA_2");  // present though empty
  EXPECT_EQ(Ini(kIconos, "ACCESO2_2", "DESINSTA"), "<falta>");

  // An empty VAVU_INFO would produce a key naming no panel, so the entry keeps its old text.
  Escribir(kIconos, "[PANEL]\r\nVAVU_INFO=\r\n[PRINCIPAL_1]\r\nNOMBRE=A_1\r\n[ACCESO1_1]\r\nDESINSTA=Roroz OR\\VAVU_X\\A_1\r\n");
  RepararFicheroIconos(e, kIconos, kRepararDesinsta);
  EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_X\\A_1");
}

TEST_F(IconFile, SincronizarIdPanelRewritesIdentifiersAndUninstallKeys) {
  // The tag part of the new identifier replaces the first 8 characters of each ID, and DESINSTA
  // keeps its last component under the new panel key. Sections whose application is missing are
  // skipped.
  Escribir(kIconos,
           "[PANEL]\r\nVAVU_INFO=VIEJO\r\n"
           "[PRINCIPAL_1]\r\nNOMBRE=APP_X\r\n"
           "[ACCESO1_1]\r\nID=AAAAAAAA12345678\r\nDESINSTA=Roroz OR\\VAVU_OLD\\APP_X\r\n"
           "[ACCESO2_1]\r\nID=AAAAAAAA1234567890\r\nDESINSTA=SOLO\r\n"
           "[ACCESO3_1]\r\nID=ABC\r\nDESINSTA=\r\n"
           "[ACCESO4_1]\r\nDESINSTA=Roroz OR\\VAVU_OLD\\\r\n"
           "[ACCESO1_2]\r\nID=AAAAAAAA12345678\r\n");
  SincronizarIdPanel(e, kIconos, "1A2B3C4D1FC7D73B");
  // No log lines even in the fixture's default technician mode.
  EXPECT_TRUE(log.lineas.empty());
  EXPECT_EQ(Ini(kIconos, "PANEL", "VAVU_INFO"), "1A2B3C4D1FC7D73B");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "ID"), "1A2B3C4D12345678");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_1A2B3C4D1FC7D73B\\APP_X");
  EXPECT_EQ(Ini(kIconos, "ACCESO2_1", "ID"), "1A2B3C4D12345678");  // past 16 is dropped
  EXPECT_EQ(Ini(kIconos, "ACCESO2_1", "DESINSTA"), "Roroz OR\\VAVU_1A2B3C4D1FC7D73B\\SOLO");
  // An ID shorter than 8 characters becomes the tag part alone, and an empty DESINSTA stays empty.
  EXPECT_EQ(Ini(kIconos, "ACCESO3_1", "ID"), "1A2B3C4D");
  EXPECT_EQ(Ini(kIconos, "ACCESO3_1", "DESINSTA"), "");
  // Nothing would remain of the application name: the entry is left alone
  // rather than pointed at the panel key.
  EXPECT_EQ(Ini(kIconos, "ACCESO4_1", "DESINSTA"), "Roroz OR\\VAVU_OLD\\");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_2", "ID"), "AAAAAAAA12345678");  // no PRINCIPAL_2

  // An empty identifier changes nothing.
  SincronizarIdPanel(e, kIconos, "");
  EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_1A2B3C4D1FC7D73B\\APP_X");
}

// Windows-1252 text saved as Notepad saves "UTF-8" or "Unicode" files, mark
// first; '\x01' stands for U+4E2D, which Windows-1252 lacks.
std::string ConMarca(bool utf8, const std::string& texto) {
  if (utf8) {
    std::string out = "\xEF\xBB\xBF";
    // After the Windows-1252 text is converted, each '\x01' is replaced with the three UTF-8 bytes
    // of U+4E2D.
    for (char c : Cp1252ToUtf8(texto)) out += c == '\x01' ? std::string("\xE4\xB8\xAD") : std::string(1, c);
    return out;
  }
  // Little-endian UTF-16: the two-byte mark, then the low and high byte of each unit.
  std::string out = "\xFF\xFE";
  for (wchar_t w : Cp1252ToWide(texto)) {
    unsigned u = w == L'\x01' ? 0x4E2D : static_cast<unsigned>(w);
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The full repair of an icon file saved as UTF-8 or UTF-16 with its mark
// leaves the file in its encoding, holding what the repair of the same file
// without a mark leaves, converted.
TEST_F(IconFile, FullRepairOfAMarkedFileKeepsItsEncoding) {
  Escribir("C:\\Panel\\VAVU.EXE", "MZ");
  Fecha("C:\\Panel\\VAVU.EXE", TiempoUtc(2007, 12, 31, 9, 59));
  Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D\r\n");
  const std::string original =
      "; fichero de iconos \x01 guardado en Unicode\r\n"
      "[PANEL]\r\nVAVU_INFO=VIEJO\r\nSECCIONES=1\r\n"
      "\r\n"
      "[PRINCIPAL_2]\r\nNOMBRE=GESTIÓN_ÑÚ\r\nTITULO=Gestión € …\r\n"
      "[ACCESO3_2]\r\nTITULO=Facturas\r\nDESINSTA=Roroz OR\\VAVU_VIEJO\\GESTIÓN_ÑÚ\r\nID=VIEJOXXX12345678\r\n"
      "; \x01\r\n"
      "[PRINCIPAL_4]\r\nNOMBRE=CONTA_XYZ\r\n"
      "[ACCESO1_4]\r\nTITULO=Diario\r\nDESINSTA=\r\n";
  const std::string sin_marca = "C:\\Panel\\ICONOS_P.INI";
  Escribir(sin_marca, original);
  // The unmarked copy is repaired first to give the expected text. Each marked file must then come
  // out as that text in its own encoding, U+4E2D included.
  RepararFicheroIconos(e, sin_marca, kTodasLasOpciones);
  const std::string reparado = Leer(sin_marca);
  // Makes sure the repair changed something, so the comparison below is not trivially true.
  ASSERT_NE(reparado, original);
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "UTF-16");
    Escribir(kIconos, ConMarca(utf8, original));
    RepararFicheroIconos(e, kIconos, kTodasLasOpciones);
    EXPECT_EQ(Leer(kIconos), ConMarca(utf8, reparado));
    // The name with accented letters reaches the new panel key intact, so the marked file was
    // decoded before the keys were read.
    EXPECT_EQ(Ini(kIconos, "ACCESO1_1", "DESINSTA"), "Roroz OR\\VAVU_1A2B3C4D1FC7D73B\\GESTIÓN_ÑÚ");
  }
}

// A key holding a character Windows-1252 lacks would be written back
// changed: the repair stops at its first write through the trap, and the file
// stays as it was.
TEST_F(IconFile, AMarkedFileWithAnUnrepresentableKeyIsNotWritten) {
  const std::string original = ConMarca(false, "[PANEL]\r\nVAVU_INFO=X\r\n[PRINCIPAL_3]\r\nNOMBRE=A_\x01\r\n");
  Escribir(kIconos, original);
  bool fin = false;
  try {
    RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
  } catch (const ProgramExit&) {
    fin = true;
  }
  EXPECT_TRUE(fin);
  ASSERT_EQ(trampa.mensajes.size(), 1u);
  EXPECT_EQ(trampa.mensajes[0], std::string("Unable to write to ") + kIconos +
                                    ": line 4 holds characters that Windows-1252 cannot represent");
  EXPECT_EQ(Leer(kIconos), original);
}

TEST_F(IconFile, MissingFileIsCreatedByTheFirstWrite) {
  // The file does not exist. The SECCIONES step writes 0, and that first write creates the file.
  RepararFicheroIconos(e, "C:\\Panel\\ICONOS_P.INI", kActualizarSecciones);
  EXPECT_EQ(Ini("C:\\Panel\\ICONOS_P.INI", "PANEL", "SECCIONES"), "0");
}

TEST_F(IconFile, AFailedWriteReachesTheTrapAndLeavesTheOldFile) {
  const std::string original = "[PANEL]\r\nVAVU_INFO=X\r\n[PRINCIPAL_3]\r\nNOMBRE=A_3\r\n";
  Escribir(kIconos, original);
  uint64_t total = 0;
  {
    // A first run through the counting wrapper measures how many file-system changes a successful
    // repair makes, so each one can then be failed in turn.
    platform::FaultFileSystem cuenta(fs);
    e.fs = &cuenta;
    RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
    total = cuenta.mutations();
  }
  const std::string reparado = Leer(kIconos);
  ASSERT_NE(reparado, original);
  ASSERT_GT(total, 0u);
  int fallos = 0;
  // Each change n fails with a full disk. Either the trap fires and the old file remains, or the
  // failure came after the new file was in place and the repair stands.
  for (uint64_t n = 1; n <= total; ++n) {
    Escribir(kIconos, original);
    platform::FaultFileSystem falla(fs);
    falla.FailAt(n, platform::kErrDiskFull);
    e.fs = &falla;
    trampa.mensajes.clear();
    bool fin = false;
    try {
      RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
    } catch (const ProgramExit&) {
      fin = true;
    }
    if (fin) {
      ASSERT_EQ(trampa.mensajes.size(), 1u);
      EXPECT_EQ(trampa.mensajes[0], "Unable to write to " + std::string(kIconos)) << n;
      EXPECT_EQ(Leer(kIconos), original) << n;
    } else {
      // A failure after the new file is in place (cleaning up) costs nothing.
      EXPECT_EQ(Leer(kIconos), reparado) << n;
    }
    fallos += fin;
  }
  // At least one failure must reach the trap, or the loop proved nothing.
  EXPECT_GT(fallos, 0);
  // A power cut at any point leaves the old file or the new one, never half.
  for (uint64_t n = 1; n <= total; ++n) {
    Escribir(kIconos, original);
    platform::FaultFileSystem corte(fs);
    // A power cut raises no trap here; the file left behind must be whole, either old or new.
    corte.PowerCutAt(n);
    e.fs = &corte;
    RepararFicheroIconos(e, kIconos, kRenumerarPrincipal);
    std::string queda = Leer(kIconos);
    EXPECT_TRUE(queda == original || queda == reparado) << n << ": " << queda;
  }
}

}  // namespace
}  // namespace kx::paneltool::test
