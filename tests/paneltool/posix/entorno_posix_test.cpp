// What only the Linux build has: the time zone of the TZ variable and the
// drives of the UPDATER_DRIVE_X variables, as the panel tool's routines meet
// them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "paneltool/utils.h"
#include "tests/paneltool/banco.h"

namespace kx::paneltool::test {
namespace {

// Sets an environment variable for one test and puts back what it was.
class Variable {
 public:
  Variable(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* v = getenv(nombre)) antes_ = v;
    if (valor)
      setenv(nombre, valor, 1);
    else
      unsetenv(nombre);
    tzset();
  }
  ~Variable() {
    if (antes_)
      setenv(nombre_, antes_->c_str(), 1);
    else
      unsetenv(nombre_);
    tzset();
  }

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

class EntornoPosix : public Banco {};

TEST_F(EntornoPosix, IdentifierInAZoneAnHourEastOfUtc) {
  Variable zona("TZ", "CET-1");  // no daylight-saving time
  Escribir("C:\\Panel\\VAVU.EXE", "MZ");
  Fecha("C:\\Panel\\VAVU.EXE", TiempoUtc(2007, 12, 31, 9, 59));
  Escribir("C:\\Panel\\VAVU.TAG", "1A2B3C4D\r\n");
  FechaHora f = FechaCreacion(e, "C:\\Panel\\VAVU.EXE");
  EXPECT_EQ(f.anio, 2007);
  EXPECT_EQ(f.mes, 12);
  EXPECT_EQ(f.dia, 31);
  EXPECT_EQ(f.hora, 10);
  EXPECT_EQ(f.minuto, 59);
  EXPECT_EQ(f.dia_semana, 1);  // Monday
  EXPECT_EQ(CalcularIdPanel(e, "C:\\Panel\\VAVU.EXE"), "1A2B3C4D1FC7D73B");
  EXPECT_EQ(FechaId(TiempoUtc(2007, 12, 31, 9, 59)), "1FC7D73B");
  // West of UTC the same moment is still the day before.
  Variable oeste("TZ", "XST10");
  EXPECT_EQ(CalcularIdPanel(e, "C:\\Panel\\VAVU.EXE"), "1A2B3C4D1EC7D73B");
}

TEST_F(EntornoPosix, DrivesAreTheFoldersOfTheirVariables) {
  Escribir("C:\\Apps\\X.EXE", "MZ");
  e.fs = platform::DefaultFileSystem();
  Variable c("UPDATER_DRIVE_C", raiz.c_str());
  Variable q("UPDATER_DRIVE_Q", nullptr);
  EXPECT_TRUE(RaizAccesible(e, "C:\\Apps\\X.EXE"));
  EXPECT_TRUE(RaizAccesible(e, "c:\\Apps\\X.EXE"));
  EXPECT_FALSE(RaizAccesible(e, "Q:\\Apps\\X.EXE"));  // drive not mapped
  EXPECT_EQ(LeerSelloAplicacion(e, "C:\\Apps\\X.EXE"), "");
  Variable q2("UPDATER_DRIVE_Q", raiz.c_str());
  EXPECT_TRUE(RaizAccesible(e, "Q:\\Apps\\X.EXE"));
}

}  // namespace
}  // namespace kx::paneltool::test
