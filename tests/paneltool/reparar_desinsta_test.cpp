/*
 * Tests the repair and update of DESINSTA.INI uninstall files. The fixture builds a panel folder
 * with a tag and a VAVU.EXE creation time, from which the panel identifier is computed. Under that
 * panel it adds registry subkeys whose Aplicacion01 Ruta value names a program.
 * RepararFicherosDesinsta recomputes the identifier itself and rewrites the uninstall file beside
 * each listed program, logging one line per file. ActualizarFicherosDesinsta takes the identifier
 * from its caller and writes only the keys. Subkeys lacking an application, a path or a program
 * file are passed over without creating anything.
 */
#include "paneltool/reparar_desinsta.h"

#include <gtest/gtest.h>

#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

// The stamp is 32 characters between two markers. APP.EXE carries it after 5000 filler bytes, so
// the repair must find it past the first 4096-byte block before copying it into APP_ID.
const std::string kSello = "_GRUPO_KX_" + std::string("0123456789ABCDEF0123456789ABCDEF") + "_GRUPO_KX_";

class UninstallFiles : public Banco {
 protected:
  // The panel's identifier: its tag and the local creation time of VAVU.EXE.
  const platform::FileTime creacion = TiempoUtc(2007, 12, 31, 9, 59);
  // Built as the repair builds it, tag first and then the date part, so that expected keys match
  // the identifier computed from VAVU.TAG and VAVU.EXE.
  const std::string id = "1A2B3C4D" + FechaId(creacion);

  void SetUp() override {
    Banco::SetUp();
    e.CarpetaPanel = "C:\\Panel\\";
    Escribir("C:\\Panel\\VAVU.EXE", "MZ");
    Fecha("C:\\Panel\\VAVU.EXE", creacion);
    Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D");
    // There are two complete subkeys: GESTION_ABC with a stamped program and CONTA_X with an
    // unstamped one. Three others cover the skip cases: no Aplicacion01, no Ruta value, and a Ruta
    // naming a program absent from an existing folder.
    Registro(
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "\\GESTION_ABC\\Aplicacion01]\r\n"
        "\"Ruta\"=\"C:\\\\Apps\\\\Gestion\\\\APP.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "\\CONTA_X\\Aplicacion01]\r\n"
        "\"Ruta\"=\"C:\\\\Apps\\\\Conta\\\\CONTA.EXE\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "\\SINAPP_1]\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "\\SINRUTA_1\\Aplicacion01]\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + id + "\\SINFICHERO_1\\Aplicacion01]\r\n"
        "\"Ruta\"=\"C:\\\\Apps\\\\Nada\\\\NADA.EXE\"\r\n");
    Escribir("C:\\Apps\\Gestion\\APP.EXE", "MZ" + std::string(5000, '\0') + kSello);
    // The old keys name another panel, VAVU_VIEJO. CARPETA and the [OTRA] section must survive,
    // and APP_ID is absent, so the repair has to add it inside [DESINSTALAR].
    Escribir("C:\\Apps\\Gestion\\DESINSTA.INI",
             "[DESINSTALAR]\r\nVAVU_REG_KEY=Roroz OR\\VAVU_VIEJO\r\nREG_KEY=Roroz OR\\VAVU_VIEJO\\GESTION_ABC\r\n"
             "CARPETA=C:\\Apps\\Gestion\r\n[OTRA]\r\nX=1\r\n");
    Escribir("C:\\Apps\\Conta\\CONTA.EXE", "MZ sin sello");
    Escribir("C:\\Apps\\Conta\\DESINSTA.INI", "[DESINSTALAR]\r\nAPP_ID=ANTIGUO\r\n");
    // The folder exists but holds no NADA.EXE, which lets the test check that no uninstall file is
    // created for that subkey.
    HacerCarpetas("C:\\Apps\\Nada");
    // A stray uninstall file at the drive root must never be written.
    Escribir("C:\\DESINSTA.INI", "[DESINSTALAR]\r\nREG_KEY=raiz\r\n");
  }
};

TEST_F(UninstallFiles, RepairPointsEveryUninstallFileAtItsKeys) {
  RepararFicherosDesinsta(e);
  const std::string gestion = "C:\\Apps\\Gestion\\DESINSTA.INI";
  // Keys are replaced where they stand. APP_ID is added at the end of [DESINSTALAR], before
  // [OTRA], not at the end of the file.
  EXPECT_EQ(Leer(gestion),
            "[DESINSTALAR]\r\nVAVU_REG_KEY=Roroz OR\\VAVU_" + id + "\r\n"
            "REG_KEY=Roroz OR\\VAVU_" + id + "\\GESTION_ABC\r\n"
            "CARPETA=C:\\Apps\\Gestion\r\nAPP_ID=0123456789ABCDEF0123456789ABCDEF\r\n[OTRA]\r\nX=1\r\n");
  // No stamp: an APP_ID already there becomes empty.
  EXPECT_EQ(Ini("C:\\Apps\\Conta\\DESINSTA.INI", "DESINSTALAR", "APP_ID"), "");
  EXPECT_EQ(Ini("C:\\Apps\\Conta\\DESINSTA.INI", "DESINSTALAR", "REG_KEY"), "Roroz OR\\VAVU_" + id + "\\CONTA_X");
  EXPECT_FALSE(fs->Exists("C:\\Apps\\Nada\\DESINSTA.INI"));  // never created
  EXPECT_EQ(Leer("C:\\DESINSTA.INI"), "[DESINSTALAR]\r\nREG_KEY=raiz\r\n");
  // Subkeys listed as the registry sorts them: CONTA_X before GESTION_ABC.
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Reparando ficheros \"DESINSTA.INI\"...", "",
                                                "C:\\Apps\\Conta\\DESINSTA.INI reparado correctamente",
                                                "C:\\Apps\\Gestion\\DESINSTA.INI reparado correctamente", "", "",
                                                "Todos los ficheros \"DESINSTA.INI\" han sido reparados"}));
  // The first per-file result line and the closing line both carry image 0.
  EXPECT_EQ(log.lineas[2].imagen, 0);
  EXPECT_EQ(log.lineas.back().imagen, 0);
}

TEST_F(UninstallFiles, AutomaticUpdateWritesOnlyTheKeys) {
  // Outside technician mode the update logs nothing, which the empty log below checks.
  e.EsModoSertec = false;
  ActualizarFicherosDesinsta(e, id);
  // The update writes VAVU_REG_KEY and REG_KEY but leaves APP_ID alone: the unstampped program's
  // old value stays, and the stamped program gets none.
  EXPECT_EQ(Ini("C:\\Apps\\Conta\\DESINSTA.INI", "DESINSTALAR", "APP_ID"), "ANTIGUO");
  EXPECT_EQ(Ini("C:\\Apps\\Conta\\DESINSTA.INI", "DESINSTALAR", "VAVU_REG_KEY"), "Roroz OR\\VAVU_" + id);
  EXPECT_EQ(Ini("C:\\Apps\\Gestion\\DESINSTA.INI", "DESINSTALAR", "APP_ID"), "<falta>");
  EXPECT_TRUE(log.lineas.empty());
  // A blank identifier would name the whole branch: nothing is written.
  std::string antes = Leer("C:\\Apps\\Conta\\DESINSTA.INI");
  ActualizarFicherosDesinsta(e, "");
  ActualizarFicherosDesinsta(e, "  ");
  EXPECT_EQ(Leer("C:\\Apps\\Conta\\DESINSTA.INI"), antes);
}

TEST_F(UninstallFiles, AnotherComputedIdentifierChangesNothing) {
  // With an empty tag the repair computes only the date part. No subkey is built under that
  // identifier, so no uninstall file is reached.
  Escribir("C:\\Panel\\VAVU.TAG", "");  // the tag can't be read: the date part alone
  std::string antes = Leer("C:\\Apps\\Gestion\\DESINSTA.INI");
  RepararFicherosDesinsta(e);
  EXPECT_EQ(Leer("C:\\Apps\\Gestion\\DESINSTA.INI"), antes);
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Reparando ficheros \"DESINSTA.INI\"...", "", "", "",
                                                "Todos los ficheros \"DESINSTA.INI\" han sido reparados"}));
}

TEST_F(UninstallFiles, RunningProgramEndsTheRepairKeepingWhatWasWritten) {
  std::unique_ptr<platform::File> corriendo;
  // Holding APP.EXE open stands for a running program. Reading its stamp then goes to the trap,
  // which throws ProgramExit.
  ASSERT_TRUE(fs->Open("C:\\Apps\\Gestion\\APP.EXE", platform::Access::Read, platform::Share::Shared,
                       platform::Disposition::OpenExisting, &corriendo)
                  .ok());
  EXPECT_THROW(RepararFicherosDesinsta(e), ProgramExit);
  EXPECT_EQ(trampa.mensajes.size(), 1u);
  // CONTA_X sorts first, so its file was already rewritten when GESTION_ABC's program ended the
  // run. That write is not undone.
  EXPECT_EQ(Ini("C:\\Apps\\Conta\\DESINSTA.INI", "DESINSTALAR", "APP_ID"), "");  // written before
  EXPECT_EQ(Ini("C:\\Apps\\Gestion\\DESINSTA.INI", "DESINSTALAR", "REG_KEY"), "Roroz OR\\VAVU_VIEJO\\GESTION_ABC");
}

TEST_F(UninstallFiles, UninstallFileOfAProgramPath) {
  // The program name is replaced with DESINSTA.INI for drive and UNC paths. An empty path, a bare
  // name or a path rooted only by a backslash gives an empty string instead.
  EXPECT_EQ(FicheroDesinsta("C:\\Apps\\Gestion\\APP.EXE"), "C:\\Apps\\Gestion\\DESINSTA.INI");
  EXPECT_EQ(FicheroDesinsta("C:\\APP.EXE"), "C:\\DESINSTA.INI");
  EXPECT_EQ(FicheroDesinsta("\\\\srv\\kx\\App\\APP.EXE"), "\\\\srv\\kx\\App\\DESINSTA.INI");
  EXPECT_EQ(FicheroDesinsta(""), "");
  EXPECT_EQ(FicheroDesinsta("APP.EXE"), "");
  EXPECT_EQ(FicheroDesinsta("\\APP.EXE"), "");
}

}  // namespace
}  // namespace kx::paneltool::test
