// The icon file viewer's tree, the log line texts and the access code.
#include "paneltool/visor.h"

#include <gtest/gtest.h>

#include "paneltool/linea_log.h"
#include "paneltool/principal.h"
#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

// Records each icon asked for and gives the next index after the three
// pictures the viewer's list starts with.
class ListaFalsa : public ListaImagenes {
 public:
  // Records each request as "file,index" and answers kImagenDocumento plus the number of requests
  // so far, so successive icons get consecutive images; the first test expects 3, 4 and 5 for its
  // three requests.
  int AnadirIconoDeFichero(const std::string& fichero, int indice) override {
    pedidos.push_back(fichero + "," + std::to_string(indice));
    return kImagenDocumento + static_cast<int>(pedidos.size());
  }
  std::vector<std::string> pedidos;
};

// The one file every tree in these tests is built from; the misnumbering warning quotes this same
// path.
constexpr char kFichero[] = "C:\\KX\\Panel\\ICONOS.INI";
// Registry text for the first application; the test below expects its RutaIcono icon to be asked
// for with index 1, one less than the number after the comma.
constexpr char kAplicacionGestion[] =
    "[HKEY_LOCAL_MACHINE\\Software\\Roroz OR\\VAVU_ID1\\GESTION_ABC\\Aplicacion01]\r\n"
    "\"RutaIcono\"=\"C:\\\\Apps\\\\Gestion\\\\APP.EXE,2\"\r\n";

// Each Arbol call rewrites the same file but keeps the same ListaFalsa, so within one test the
// requests and the image numbers they return keep accumulating.
class Visor : public Banco {
 protected:
  NodoVisor Arbol(const std::string& contenido) {
    Escribir(kFichero, contenido);
    return ConstruirArbolIconos(e, kFichero, &lista);
  }
  // Keeps only the texts, so a whole level of the tree compares in one expectation.
  static std::vector<std::string> Textos(const std::vector<NodoVisor>& nodos) {
    std::vector<std::string> t;
    for (const NodoVisor& n : nodos) t.push_back(n.texto);
    return t;
  }
  ListaFalsa lista;
};

// The registry key is found from VAVU_INFO and the part of NOMBRE after '_'. Only the first
// application has that key, so only it gets an icon and accesses.
TEST_F(Visor, WellNumberedFileShowsApplicationsAccessesAndIcons) {
  Registro(kAplicacionGestion);
  NodoVisor raiz = Arbol(
      "[PANEL]\r\nVAVU_FULL_PATH=C:\\KX\\Panel\r\nVAVU_INFO=ID1\r\nSECCIONES=2\r\n"
      "[PRINCIPAL_1]\r\nTITULO=Gestión\r\nNOMBRE=GESTION_ABC\r\n"
      "[ACCESO1_1]\r\nTITULO=Facturas\r\nEXE=APP.EXE\r\nICO=fact.ico\r\nAPP_PATH=1\r\n"
      "[ACCESO2_1]\r\nTITULO=Albaranes\r\nEXE=ALB.EXE\r\nICO=Iconos\\alb.ico,3\r\nAPP_PATH=0\r\n"
      "[PRINCIPAL_2]\r\nTITULO=Sin guion\r\nNOMBRE=SOLO\r\n");
  EXPECT_EQ(raiz.texto, "KX Zeder av Iraduri (C:\\KX\\Panel) - ID1");
  EXPECT_EQ(raiz.imagen, kImagenPanel);
  EXPECT_TRUE(raiz.negrita);
  ASSERT_EQ(raiz.hijos.size(), 2u);

  const NodoVisor& gestion = raiz.hijos[0];
  EXPECT_EQ(gestion.texto, "Gestión (Clave: ABC)");
  EXPECT_TRUE(gestion.negrita);
  EXPECT_EQ(gestion.imagen, 3);
  ASSERT_EQ(gestion.hijos.size(), 2u);
  // Only the first access shows two blanks and the application's folder joined to its EXE; ICO
  // "fact.ico" has no index and is asked for with 0, while "alb.ico,3" is asked for with 2.
  EXPECT_EQ(gestion.hijos[0].texto, "Facturas  (C:\\Apps\\Gestion\\APP.EXE)");
  EXPECT_EQ(gestion.hijos[0].imagen, 4);
  EXPECT_FALSE(gestion.hijos[0].negrita);
  EXPECT_EQ(gestion.hijos[1].texto, "Albaranes");  // later accesses: the title alone
  EXPECT_EQ(gestion.hijos[1].imagen, 5);
  // The application's icon, then each access's icon from the application's
  // folder (APP_PATH 1) or from the panel's base folder.
  EXPECT_EQ(lista.pedidos, (std::vector<std::string>{"C:\\Apps\\Gestion\\APP.EXE,1",
                                                      "C:\\Apps\\Gestion\\fact.ico,0",
                                                      "C:\\KX\\Panel\\Iconos\\alb.ico,2"}));

  // No registry key: no icon, and the first access's folder part is empty.
  const NodoVisor& solo = raiz.hijos[1];
  // A NOMBRE without '_' is shown whole as the key.
  EXPECT_EQ(solo.texto, "Sin guion (Clave: SOLO)");
  EXPECT_EQ(solo.imagen, -1);
  EXPECT_TRUE(solo.hijos.empty());
}

TEST_F(Visor, ApplicationWithoutRegistryKeyShowsNoIconAndABareFolder) {
  NodoVisor raiz = Arbol(
      "[PANEL]\r\nVAVU_FULL_PATH=C:\\B\r\nVAVU_INFO=ID1\r\nSECCIONES=1\r\n"
      "[PRINCIPAL_1]\r\nTITULO=Conta\r\nNOMBRE=CONTA_ABCDE1234567890FGHIJKLMNOPQRST\r\n"
      "[ACCESO1_1]\r\nTITULO=Diario\r\nEXE=DIARIO.EXE\r\nICO=d.ico\r\n");
  ASSERT_EQ(raiz.hijos.size(), 1u);
  EXPECT_EQ(raiz.hijos[0].imagen, -1);
  // A 30-character key is shown in groups.
  EXPECT_EQ(raiz.hijos[0].texto, "Conta (Clave: ABCDE-1234567890-FGHIJ-KLMNO-PQRST)");
  ASSERT_EQ(raiz.hijos[0].hijos.size(), 1u);
  // With no registry folder, only the separator is left before the EXE name.
  EXPECT_EQ(raiz.hijos[0].hijos[0].texto, "Diario  (\\DIARIO.EXE)");
}

// Accesses are listed from 1 up to the first missing number, with no upper bound.
TEST_F(Visor, AccessesStopAtTheFirstGap) {
  struct Caso {
    std::vector<int> accesos;
    size_t mostrados;
  };
  std::vector<int> sesenta;
  for (int m = 1; m <= 60; ++m) sesenta.push_back(m);
  // {1, 2, 4} stops at the missing 3 and shows 2; sixty in a row shows all 60; {2, 3} has no
  // ACCESO1, so it shows none.
  for (const Caso& c : {Caso{{1, 2, 4}, 2}, Caso{sesenta, 60}, Caso{{2, 3}, 0}}) {
    std::string texto = "[PANEL]\r\nSECCIONES=1\r\n[PRINCIPAL_1]\r\nNOMBRE=A_B\r\n";
    for (int m : c.accesos) texto += "[ACCESO" + std::to_string(m) + "_1]\r\nTITULO=t" + std::to_string(m) + "\r\n";
    NodoVisor raiz = Arbol(texto);
    ASSERT_EQ(raiz.hijos.size(), 1u);
    EXPECT_EQ(raiz.hijos[0].hijos.size(), c.mostrados) << c.accesos.size() << " accesses";
  }
}

// A count of sections above the PRINCIPAL sections present gives the warning. A smaller count
// shows only the first ones. A SECCIONES that is missing, 0, not a number or negative shows no
// applications.
TEST_F(Visor, NumberingDecidesBetweenTheTreeAndTheWarning) {
  struct Caso {
    const char* panel;
    std::vector<int> principales;
    std::vector<std::string> hijos;  // texts of the root's children
  };
  const std::string aviso = std::string("El fichero ") + kFichero + " está mal renumerado o no está bien construído";
  const Caso casos[] = {
      {"SECCIONES=3", {1, 2, 4}, {aviso}},
      {"SECCIONES=2", {1, 2, 3, 4, 5}, {"A1 (Clave: 1)", "A2 (Clave: 2)"}},
      {"", {1, 2}, {}},
      {"SECCIONES=0", {1, 2}, {}},
      {"SECCIONES=abc", {1}, {}},
      {"SECCIONES=-4", {1}, {}},
      {"SECCIONES=1", {}, {aviso}},
  };
  for (const Caso& c : casos) {
    std::string texto = std::string("[PANEL]\r\nVAVU_INFO=X\r\n") + c.panel + "\r\n";
    for (int n : c.principales)
      texto += "[PRINCIPAL_" + std::to_string(n) + "]\r\nTITULO=A" + std::to_string(n) + "\r\nNOMBRE=A_" +
               std::to_string(n) + "\r\n";
    NodoVisor raiz = Arbol(texto);
    EXPECT_EQ(Textos(raiz.hijos), c.hijos) << c.panel;
    // Only the cases with the warning check its node: it carries one child line. That child is the
    // only node recognised as the one that opens the file on a double click.
    if (!c.hijos.empty() && c.hijos[0] == aviso) {
      const NodoVisor& n = raiz.hijos[0];
      EXPECT_EQ(n.imagen, kImagenAvisoArbol);
      EXPECT_TRUE(n.negrita);
      ASSERT_EQ(n.hijos.size(), 1u);
      EXPECT_EQ(n.hijos[0].texto, "Haga doble click en esta línea para ver el archivo con el Bloc de Notas");
      EXPECT_EQ(n.hijos[0].imagen, kImagenDocumento);
      EXPECT_FALSE(n.hijos[0].negrita);
      EXPECT_TRUE(EsNodoDobleClick(n.hijos[0].texto));
      EXPECT_FALSE(EsNodoDobleClick(n.texto));
    }
  }
}

TEST(LineaLog, StampAndBlankLines) {
  struct Caso {
    const char* mensaje;
    const char* hora;
    const char* esperado;
  };
  const Caso casos[] = {
      {"Reparando ficheros \"DESINSTA.INI\"...", "10:59:07", "[31/12/2007 10:59:07] -> Reparando ficheros \"DESINSTA.INI\"..."},
      {"  con blancos  ", "10:59:07", "[31/12/2007 10:59:07] ->   con blancos  "},  // the message is not trimmed
      {"a medianoche", "", "[31/12/2007] -> a medianoche"},
      {"", "10:59:07", ""},
      {"   ", "10:59:07", ""},
      {" \t ", "10:59:07", ""},
  };
  // The stamp is "[date time] -> " before the message; an empty time leaves only the date, and a
  // message of blanks or tabs alone gives an empty line with no stamp.
  for (const Caso& c : casos) EXPECT_EQ(TextoLineaLog(c.mensaje, "31/12/2007", c.hora), c.esperado) << c.mensaje;
  EXPECT_TRUE(EsLineaEnBlanco("   "));
  EXPECT_FALSE(EsLineaEnBlanco(" x "));
}

// Case does not matter, but blanks, one character more or less, or a zero for the letter O all
// fail; the empty text fails too.
TEST(Clave, AccessCodeComparedUpperCased) {
  for (const char* bien : {"TOLMEK", "tolmek", "ToLmEk"}) EXPECT_TRUE(ClaveCorrecta(bien)) << bien;
  for (const char* mal : {"", "TOLME", "TOLMEKK", " TOLMEK", "TOLMEK ", "T0LMEK"}) EXPECT_FALSE(ClaveCorrecta(mal)) << mal;
}

}  // namespace
}  // namespace kx::paneltool::test
