/*
 * Tests the shared helpers: panels listed from registry subkeys, key formatting, icon references,
 * program stamps, the panel identifier built from the tag and the local creation time of VAVU.EXE,
 * program launching, and path parts. Each test uses the Banco fixture's simulated files and
 * registry. Fatal errors go to trampa, which records one message and throws ProgramExit.
 */
#include "paneltool/utils.h"

#include <gtest/gtest.h>

#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

class Utils : public Banco {};

TEST_F(Utils, PanelsAreTheVavuSubkeysCaseSensitively) {
  // Only subkeys starting with VAVU_ in that exact case are panels. vavu_x and Otra are skipped,
  // and a value on the branch key itself makes no panel.
  Registro(
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR]\r\n\"VAVU_FULLPATH\"=\"C:\\\\Panel\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\Otra]\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\vavu_x]\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_1A2B3C4D1FC7D73B]\r\n"
      "\"VAVU_FULLPATH\"=\"C:\\\\Panel\\\\VAVU.EXE\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_ZZ]\r\n");
  EXPECT_EQ(NumeroPaneles(e), 2);
  // The suffix is the subkey name after VAVU_, indexed in registry order. An index past the end
  // gives an empty string.
  EXPECT_EQ(SufijoPanel(e, 0), "1A2B3C4D1FC7D73B");
  EXPECT_EQ(SufijoPanel(e, 1), "ZZ");
  EXPECT_EQ(SufijoPanel(e, 2), "");
  EXPECT_EQ(RutaCompletaPanel(e, 0), "C:\\Panel\\VAVU.EXE");
  EXPECT_EQ(RutaCompletaPanel(e, 1), "");  // no value
  EXPECT_EQ(RutaCompletaPanel(e, 7), "");  // no such panel
}

TEST_F(Utils, NoBranchMeansNoPanels) { EXPECT_EQ(NumeroPaneles(e), 0); }

TEST_F(Utils, MoreThan255PanelsStopAt255) {
  std::string reg;
  for (int i = 0; i < 300; ++i) reg += "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_" + std::to_string(1000 + i) + "]\r\n";
  Registro(reg);
  EXPECT_EQ(NumeroPaneles(e), 255);  // not 300 mod 256 = 44
}

TEST_F(Utils, ValueOfAnotherTypeGoesToTheTrap) {
  Registro(
      "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_A]\r\n\"VAVU_FULLPATH\"=dword:00000001\r\n");
  EXPECT_THROW(RutaCompletaPanel(e, 0), ProgramExit);
  ASSERT_EQ(trampa.mensajes.size(), 1u);
}

TEST_F(Utils, FormatearClave) {
  // After trimming blanks, a 30-character key is grouped 5-10-5-5-5 with dashes. Any other length
  // comes back trimmed but ungrouped, and empty stays empty.
  struct Caso {
    const char* entrada;
    const char* salida;
  } casos[] = {
      {"ABCDE1234567890FGHIJKLMNOPQRST", "ABCDE-1234567890-FGHIJ-KLMNO-PQRST"},
      {"  ABCDE1234567890FGHIJKLMNOPQRST  ", "ABCDE-1234567890-FGHIJ-KLMNO-PQRST"},
      {"ABCDE1234567890FGHIJKLMNOPQRS", "ABCDE1234567890FGHIJKLMNOPQRS"},      // 29
      {" ABCDE1234567890FGHIJKLMNOPQRSTU", "ABCDE1234567890FGHIJKLMNOPQRSTU"},  // 31
      {"", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(FormatearClave(c.entrada), c.salida) << c.entrada;
}

// Records each file and zero-based index asked for and returns its position, so the test sees
// exactly which icon AnadirIcono requested.
class ListaFalsa : public ListaImagenes {
 public:
  int AnadirIconoDeFichero(const std::string& fichero, int indice) override {
    pedidos.push_back(fichero + "#" + std::to_string(indice));
    return static_cast<int>(pedidos.size()) - 1;
  }
  std::vector<std::string> pedidos;
};

TEST_F(Utils, IconReferences) {
  // A reference is a file name, optionally followed by a comma and a one-based icon number. Only a
  // whole number above 1 moves the index (3 asks for #2); anything else asks for the first icon.
  // With no file name nothing is added and the result is -1.
  struct Caso {
    const char* referencia;
    const char* pedido;  // nullptr: nothing added
  } casos[] = {
      {"C:\\App\\App.exe", "C:\\App\\App.exe#0"},
      {"C:\\App\\App.exe,x", "C:\\App\\App.exe#0"},
      {"C:\\App\\App.exe,3", "C:\\App\\App.exe#2"},
      {"C:\\App\\App.exe,1", "C:\\App\\App.exe#0"},
      {"C:\\App\\App.exe,0", "C:\\App\\App.exe#0"},   // 0 or less is the first icon
      {"C:\\App\\App.exe,-4", "C:\\App\\App.exe#0"},
      {"C:\\App\\App.exe,2,5", "C:\\App\\App.exe#0"},  // "2,5" is not a whole number
      {"", nullptr},
      {",3", nullptr},
  };
  for (const Caso& c : casos) {
    ListaFalsa lista;
    int indice = AnadirIcono(c.referencia, &lista);
    if (c.pedido) {
      EXPECT_EQ(indice, 0) << c.referencia;
      ASSERT_EQ(lista.pedidos.size(), 1u) << c.referencia;
      EXPECT_EQ(lista.pedidos[0], c.pedido);
    } else {
      EXPECT_EQ(indice, -1) << c.referencia;
      EXPECT_TRUE(lista.pedidos.empty()) << c.referencia;
    }
  }
}

// Program file bytes with `relleno` bytes before the stamp.
std::string ConSello(size_t relleno, const std::string& id, const std::string& despues = "") {
  std::string s(relleno, 'x');
  s += "_GRUPO_KX_" + id + "_GRUPO_KX_" + despues;
  return s;
}

TEST_F(Utils, StampsAnywhereInTheFile) {
  std::string id32 = "0123456789ABCDEF0123456789ABCDEF";
  // The cases place the stamp at and across the 4096-byte block edge. A NUL ends the stamp,
  // control characters are removed, and without a closing marker there is no stamp. A lone marker
  // followed by other text is passed over for the complete stamp after it, and of two stamps the
  // first wins.
  struct Caso {
    std::string nombre, bytes, sello;
  } casos[] = {
      {"al principio", ConSello(0, id32), id32},
      {"en medio del bloque", ConSello(1000, id32, "cola"), id32},
      // The marker straddles the first and second 4096-byte blocks.
      {"marca entre bloques", ConSello(4090, id32), id32},
      {"cierre entre bloques", ConSello(4096 - 30, id32), id32},
      {"en el segundo bloque", ConSello(5000, id32), id32},
      {"corte en el cero", ConSello(10, std::string("ABC\0", 4) + std::string(28, 'Z')), "ABC"},
      // Line ends would inject lines into DESINSTA.INI.
      {"sin controles", ConSello(10, "AB\r\nCD\tEF" + std::string(23, 'G')), "ABCDEF" + std::string(23, 'G')},
      {"sin cierre", ConSello(0, id32).substr(0, 45) + std::string(100, 'y'), ""},
      {"sin marca", std::string(9000, 'q'), ""},
      {"vacio", "", ""},
      // The first complete stamp wins, also right after a lone marker.
      {"marca suelta y sello", "_GRUPO_KX_abc" + ConSello(0, id32), id32},
      {"dos sellos", ConSello(5, id32) + ConSello(5, std::string(32, 'B')), id32},
  };
  for (const Caso& c : casos) {
    std::string ruta = "C:\\Apps\\" + std::to_string(&c - casos) + ".EXE";
    Escribir(ruta, c.bytes);
    EXPECT_EQ(LeerSelloAplicacion(e, ruta), c.sello) << c.nombre;
    // EsVersionVespra is true exactly when a stamp was read.
    EXPECT_EQ(EsVersionVespra(e, "C:\\Panel\\", ruta), !c.sello.empty()) << c.nombre;
  }
  EXPECT_EQ(LeerSelloAplicacion(e, "C:\\Apps\\FALTA.EXE"), "");
}

TEST_F(Utils, StampOfARunningProgramGoesToTheTrap) {
  Escribir("C:\\Apps\\APP.EXE", ConSello(10, std::string(32, 'A')));
  std::unique_ptr<platform::File> abierto;  // the running program holds its file
  ASSERT_TRUE(fs->Open("C:\\Apps\\APP.EXE", platform::Access::Read, platform::Share::Shared,
                       platform::Disposition::OpenExisting, &abierto)
                  .ok());
  // Reading a program held open by another handle is fatal rather than giving an empty stamp.
  EXPECT_THROW(LeerSelloAplicacion(e, "C:\\Apps\\APP.EXE"), ProgramExit);
  EXPECT_EQ(trampa.mensajes.size(), 1u);
  // Still of the Vespra generation while it runs.
  EXPECT_TRUE(EsVersionVespra(e, "C:\\Panel\\", "C:\\Apps\\APP.EXE"));
}

TEST_F(Utils, PanelIdentifierFromTagAndLocalCreationTime) {
  Escribir("C:\\Panel\\VAVU.EXE", "MZ");
  // 31 December 2007 09:59 UTC, in the machine's local time.
  const platform::FileTime creacion = TiempoUtc(2007, 12, 31, 9, 59);
  Fecha("C:\\Panel\\VAVU.EXE", creacion);
  platform::LocalTime local;
  // Expected fields come from the platform's own local-time conversion, so the test holds in any
  // time zone.
  ASSERT_TRUE(platform::ToLocalTime(creacion, &local));
  FechaHora f = FechaCreacion(e, "C:\\Panel\\VAVU.EXE");
  EXPECT_EQ(f.anio, local.year);
  EXPECT_EQ(f.mes, local.month);
  EXPECT_EQ(f.dia, local.day);
  EXPECT_EQ(f.hora, local.hour);
  EXPECT_EQ(f.minuto, local.minute);
  EXPECT_EQ(f.dia_semana, local.day_of_week);
  const std::string fecha = FechaId(creacion);

  // No tag yet: the date part alone.
  EXPECT_EQ(CalcularIdPanel(e, "C:\\Panel\\VAVU.EXE"), fecha);
  struct Caso {
    const char* contenido;
    std::string id;
  } casos[] = {
      {"1A2B3C4D\r\n", "1A2B3C4D" + fecha},
      {"  1A2B3C4D  ", "1A2B3C4D" + fecha},
      {"1A2B3C4\r\n", fecha},     // too short
      {"1A2B3C4D5\r\n", fecha},   // too long
      {"1A2B 3C4\r\n", fecha},    // not letters and digits
      {"", fecha},
  };
  for (const Caso& c : casos) {
    Escribir("C:\\Panel\\VAVU.TAG", c.contenido);
    EXPECT_EQ(CalcularIdPanel(e, "C:\\Panel\\VAVU.EXE"), c.id) << c.contenido;
  }
  // A missing VAVU.EXE: all date fields 0.
  EXPECT_EQ(FechaCreacion(e, "C:\\Otro\\VAVU.EXE"), FechaHora());
  Escribir("C:\\Otro\\VAVU.TAG", "ABCDEFGH");
  // The tag is still used, followed by the date part of the all-zero date.
  EXPECT_EQ(CalcularIdPanel(e, "C:\\Otro\\VAVU.EXE"), "ABCDEFGH00000000");
  // Day, month, year and minute in hexadecimal, in 2, 1, 3 and 2 digits.
  EXPECT_EQ(FormatoIdPanel("", FechaHora{2015, 1, 0, 2, 0, 5, 0, 0}), "0217DF05");
  EXPECT_EQ(FormatoIdPanel("1A2B3C4D", FechaHora{2007, 12, 1, 31, 10, 59, 0, 0}), "1A2B3C4D1FC7D73B");
}

TEST_F(Utils, TagIsReadWhileThePanelHoldsIt) {
  Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D");
  // True only while another handle holds VAVU.TAG, with or without a trailing backslash on the
  // folder. The tag can still be read meanwhile.
  EXPECT_FALSE(EtiquetaEnUso(e, "C:\\Panel\\"));
  {
    std::unique_ptr<platform::File> panel;
    ASSERT_TRUE(fs->Open("C:\\Panel\\VAVU.TAG", platform::Access::ReadWrite, platform::Share::Shared,
                         platform::Disposition::OpenExisting, &panel)
                    .ok());
    EXPECT_TRUE(EtiquetaEnUso(e, "C:\\Panel\\"));
    EXPECT_TRUE(EtiquetaEnUso(e, "C:\\Panel"));
    EXPECT_EQ(EtiquetaInstalacion(e, "C:\\Panel\\"), "1A2B3C4D");
  }
  EXPECT_FALSE(EtiquetaEnUso(e, "C:\\Panel\\"));
  EXPECT_FALSE(EtiquetaEnUso(e, "C:\\SinPanel\\"));
  EXPECT_EQ(EtiquetaInstalacion(e, "C:\\SinPanel\\"), "");
}

TEST_F(Utils, ProgramPathsWithBlanksAreQuoted) {
  // The path is trimmed and quoted only when it holds blanks and is not already quoted. Arguments
  // after a quoted path are kept.
  EXPECT_EQ(LineaDeOrdenes("  C:\\Program Files\\Panel\\ICONOS.EXE "), "\"C:\\Program Files\\Panel\\ICONOS.EXE\"");
  EXPECT_EQ(LineaDeOrdenes("C:\\Panel\\ICONOS.EXE"), "C:\\Panel\\ICONOS.EXE");
  EXPECT_EQ(LineaDeOrdenes("\"C:\\Program Files\\A.EXE\" /x"), "\"C:\\Program Files\\A.EXE\" /x");
  EjecutarYEsperar(e, "C:\\Program Files\\Panel\\ICONOS.EXE", "C:\\Program Files\\Panel\\");
  EjecutarYEsperar(e, "   ", "C:\\");  // nothing to start
  ASSERT_EQ(programas.ejecutados.size(), 1u);
  // Each launch is recorded as command line|working folder, and the blank program started nothing.
  EXPECT_EQ(programas.ejecutados[0], "\"C:\\Program Files\\Panel\\ICONOS.EXE\"|C:\\Program Files\\Panel\\");
  AbrirDocumento(e, "C:\\Panel\\ICONOS.INI", "C:\\Panel\\");
  EXPECT_EQ(programas.abiertos, std::vector<std::string>{"C:\\Panel\\ICONOS.INI|C:\\Panel\\"});
}

TEST_F(Utils, PathParts) {
  // CarpetaDe keeps the root backslash for "C:\\", gives "C:" for a drive-relative name and an
  // empty string for a bare name. ConBarra adds a backslash only when it is missing and leaves an
  // empty path empty.
  EXPECT_EQ(CarpetaDe("C:\\Apps\\Gestion\\APP.EXE"), "C:\\Apps\\Gestion");
  EXPECT_EQ(CarpetaDe("C:\\VAVU.EXE"), "C:\\");
  EXPECT_EQ(CarpetaDe("C:VAVU.EXE"), "C:");
  EXPECT_EQ(CarpetaDe("VAVU.EXE"), "");
  EXPECT_EQ(ConBarra("C:\\Panel"), "C:\\Panel\\");
  EXPECT_EQ(ConBarra("C:\\"), "C:\\");
  EXPECT_EQ(ConBarra(""), "");
  // A drive that does not exist and a bare server name are not accessible, while a relative path
  // is.
  EXPECT_TRUE(RaizAccesible(e, "C:\\Apps\\X.EXE"));
  EXPECT_FALSE(RaizAccesible(e, "Q:\\Apps\\X.EXE"));  // a drive that is not there
  EXPECT_FALSE(RaizAccesible(e, "\\\\servidor"));
  EXPECT_TRUE(RaizAccesible(e, "APP.EXE"));
}

}  // namespace
}  // namespace kx::paneltool::test
