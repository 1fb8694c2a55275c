// A test bench for the panel tool's routines, the same in the Linux and the
// Windows build: an in-memory registry, a scratch folder that stands for
// drive C: (through a file system that maps the drive onto it), and fakes of
// the log, the windows, the trap and the program starter that record what
// they are asked. Dates are given in UTC; what the routines derive from local
// time is expected through platform::ToLocalTime, in whatever zone the
// machine is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errors/record/error_record.h"
#include "paneltool/entorno.h"
#include "paneltool/ini/ini_file.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/memory_registry.h"
#include "tests/support/paths.h"

namespace kx::paneltool::test {

struct LineaLog {
  std::string texto;
  int imagen;
  bool operator==(const LineaLog&) const = default;
};

class LogFalso : public Log {
 public:
  void Vaciar() override {
    lineas.clear();
    ++vaciados;
  }
  void AnadirLineaLog(const std::string& texto, int imagen) override {
    bool blanco = texto.find_first_not_of(' ') == std::string::npos;
    lineas.push_back({blanco ? std::string() : texto, blanco ? -1 : imagen});
  }
  std::vector<LineaLog> lineas;
  int vaciados = 0;
};

class VentanasFalsas : public Ventanas {
 public:
  void ProcesarMensajes() override {
    ++mensajes_procesados;
    if (al_procesar) al_procesar();
  }
  bool Preguntar(const std::string& texto) override {
    preguntas.push_back(texto);
    return respuesta;
  }
  void CursorOcupado(bool ocupado) override { cursor.push_back(ocupado); }
  void Pausa() override {
    ++pausas;
    if (al_pausar) al_pausar();
  }
  void Informar(const std::string& texto) override { avisos.push_back(texto); }

  int mensajes_procesados = 0;
  int pausas = 0;
  bool respuesta = true;
  std::vector<std::string> preguntas, avisos;
  std::vector<bool> cursor;
  std::function<void()> al_procesar, al_pausar;
};

class TrampaFalsa : public Trampa {
 public:
  void ErrorInesperado(const std::string& m) override {
    mensajes.push_back(m);
    throw ProgramExit{1};
  }
  std::vector<std::string> mensajes;
};

class ProgramasFalsos : public Programas {
 public:
  bool EjecutarYEsperarProceso(const std::string& linea, const std::string& carpeta) override {
    ejecutados.push_back(linea + "|" + carpeta);
    return true;
  }
  void AbrirConShell(const std::string& fichero, const std::string& carpeta) override {
    abiertos.push_back(fichero + "|" + carpeta);
  }
  std::vector<std::string> ejecutados, abiertos;
};

// FILETIME of a UTC date and time (proleptic Gregorian calendar).
inline platform::FileTime TiempoUtc(int anio, int mes, int dia, int hora, int minuto) {
  // Days since 1970-01-01, counting years from March so that the leap day
  // ends the year.
  int64_t a = anio - (mes <= 2 ? 1 : 0);
  int64_t era = (a >= 0 ? a : a - 399) / 400;
  int64_t anio_era = a - era * 400;
  int64_t dia_anio = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
  int64_t dia_era = anio_era * 365 + anio_era / 4 - anio_era / 100 + dia_anio;
  int64_t dias = era * 146097 + dia_era - 719468;
  int64_t unix_s = dias * 86400 + hora * 3600 + minuto * 60;
  return (unix_s + 11644473600LL) * 10000000LL;
}

// The date part of a panel identifier for a VAVU.EXE created at `t`: day,
// month, year and minute of the local time, in hexadecimal (2, 1, 3 and 2
// digits).
inline std::string FechaId(platform::FileTime t) {
  platform::LocalTime l;
  if (!platform::ToLocalTime(t, &l)) return "<fecha fuera de rango>";
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02X%01X%03X%02X", static_cast<unsigned>(l.day), static_cast<unsigned>(l.month),
                static_cast<unsigned>(l.year), static_cast<unsigned>(l.minute));
  return texto;
}

// Drive C: of the bench is the scratch folder: a path on C: (any case) is
// taken to the same path below `raiz`; any other drive and every share can't
// be reached (kErrPathNotFound, Exists false). Other paths go through as they
// are.
class UnidadC : public platform::FileSystemWrapper {
 public:
  UnidadC(platform::FileSystem* target, std::string raiz) : FileSystemWrapper(target), raiz_(std::move(raiz)) {}

  platform::Status Open(const std::string& path, platform::Access access, platform::Share share,
                        platform::Disposition disposition, std::unique_ptr<platform::File>* result) override {
    std::string r;
    if (!Ruta(path, &r)) return Inaccesible(path);
    return target()->Open(r, access, share, disposition, result);
  }
  platform::Status Rename(const std::string& from, const std::string& to) override {
    std::string a, b;
    if (!Ruta(from, &a)) return Inaccesible(from);
    if (!Ruta(to, &b)) return Inaccesible(to);
    return target()->Rename(a, b);
  }
  platform::Status CopyOver(const std::string& from, const std::string& to) override {
    std::string a, b;
    if (!Ruta(from, &a)) return Inaccesible(from);
    if (!Ruta(to, &b)) return Inaccesible(to);
    return target()->CopyOver(a, b);
  }
  platform::Status Remove(const std::string& path) override {
    std::string r;
    return Ruta(path, &r) ? target()->Remove(r) : Inaccesible(path);
  }
  bool Exists(const std::string& path) override {
    std::string r;
    return Ruta(path, &r) && target()->Exists(r);
  }
  platform::Status Stat(const std::string& path, platform::FileInfo* info) override {
    std::string r;
    return Ruta(path, &r) ? target()->Stat(r, info) : Inaccesible(path);
  }
  platform::Status SetReadOnly(const std::string& path, bool read_only) override {
    std::string r;
    return Ruta(path, &r) ? target()->SetReadOnly(r, read_only) : Inaccesible(path);
  }
  platform::Status SetTimes(const std::string& path, platform::FileTime creation,
                            platform::FileTime last_write) override {
    std::string r;
    return Ruta(path, &r) ? target()->SetTimes(r, creation, last_write) : Inaccesible(path);
  }
  platform::Status ListFolder(const std::string& path, std::vector<platform::FileInfo>* entries) override {
    std::string r;
    if (!Ruta(path, &r)) {
      entries->clear();
      return Inaccesible(path);
    }
    return target()->ListFolder(r, entries);
  }
  platform::Status MakeFolder(const std::string& path) override {
    std::string r;
    return Ruta(path, &r) ? target()->MakeFolder(r) : Inaccesible(path);
  }
  platform::Status RemoveFolder(const std::string& path) override {
    std::string r;
    return Ruta(path, &r) ? target()->RemoveFolder(r) : Inaccesible(path);
  }

  // The path on the system's file system; false for an unreachable one.
  bool Ruta(const std::string& path, std::string* ruta) const {
    bool letra = path.size() >= 2 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (letra) {
      if (path[0] != 'C' && path[0] != 'c') return false;
      std::string resto = path.substr(2);
      if (resto.empty() || (resto[0] != '\\' && resto[0] != '/')) resto = "\\" + resto;
      *ruta = raiz_ + resto;
      return true;
    }
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) return false;
    *ruta = path;
    return true;
  }

 private:
  static platform::Status Inaccesible(const std::string& path) {
    return platform::Status::Error(platform::kErrPathNotFound, "unreachable on the bench: " + path);
  }
  std::string raiz_;
};

class Banco : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nombre = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : nombre)
      if (c == '/') c = '_';
    raiz = kx::test::ScratchFolder("paneltool/" + nombre);
    unidad_c = std::make_unique<UnidadC>(platform::DefaultFileSystem(), raiz);
    fs = unidad_c.get();
    e.registro = &registro;
    e.fs = fs;
    e.log = &log;
    e.ventanas = &ventanas;
    e.trampa = &trampa;
    e.programas = &programas;
    e.EsModoSertec = true;
  }

  void Registro(const std::string& texto) {
    platform::Status s = registro.LoadRegText("Windows Registry Editor Version 5.00\r\n\r\n" + texto);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  // A path on drive C: (the scratch folder), with backslashes.
  void Escribir(const std::string& ruta, const std::string& contenido) {
    std::string carpeta = ruta.substr(0, ruta.find_last_of('\\'));
    HacerCarpetas(carpeta);
    platform::Status s = platform::WriteWholeFile(fs, ruta, contenido);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  std::string Leer(const std::string& ruta) {
    std::string contenido;
    platform::ReadWholeFile(fs, ruta, &contenido);
    return contenido;
  }
  void HacerCarpetas(const std::string& carpeta) {
    size_t p = 3;
    while (p != std::string::npos && p <= carpeta.size()) {
      size_t q = carpeta.find('\\', p);
      std::string parte = q == std::string::npos ? carpeta : carpeta.substr(0, q);
      if (!fs->Exists(parte)) fs->MakeFolder(parte);
      if (q == std::string::npos) break;
      p = q + 1;
    }
  }
  void Fecha(const std::string& ruta, platform::FileTime t) {
    platform::Status s = fs->SetTimes(ruta, t, t);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  // One value of an INI file as the engine reads it.
  std::string Ini(const std::string& ruta, const std::string& seccion, const std::string& clave) {
    std::unique_ptr<ini::IniFile> f;
    EXPECT_TRUE(ini::OpenIniFile(fs, ruta, &f).ok());
    return f ? f->ReadString(seccion, clave, "<falta>") : std::string("<sin fichero>");
  }
  std::vector<std::string> Secciones(const std::string& ruta) {
    std::unique_ptr<ini::IniFile> f;
    EXPECT_TRUE(ini::OpenIniFile(fs, ruta, &f).ok());
    return f ? f->ReadSectionNames() : std::vector<std::string>();
  }
  std::vector<ini::IniPair> Pares(const std::string& ruta, const std::string& seccion) {
    std::unique_ptr<ini::IniFile> f;
    EXPECT_TRUE(ini::OpenIniFile(fs, ruta, &f).ok());
    return f ? f->ReadSectionPairs(seccion) : std::vector<ini::IniPair>();
  }
  uint32_t Dword(const std::string& clave, const std::string& nombre) {
    uint32_t v = 0xFFFFFFFF;
    if (!registro.ReadDword(clave, nombre, &v).ok()) return 0xFFFFFFFF;
    return v;
  }
  std::vector<std::string> Textos() const {
    std::vector<std::string> t;
    for (const LineaLog& l : log.lineas) t.push_back(l.texto);
    return t;
  }

  std::string raiz;  // the scratch folder, as the system names it
  std::unique_ptr<UnidadC> unidad_c;
  platform::FileSystem* fs = nullptr;  // drive C: on the scratch folder
  platform::MemoryRegistry registro;
  LogFalso log;
  VentanasFalsas ventanas;
  TrampaFalsa trampa;
  ProgramasFalsos programas;
  Entorno e;
};

}  // namespace kx::paneltool::test
