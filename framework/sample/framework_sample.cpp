// A sample of the framework's shared-table services, end to end (built for
// Windows and Linux, not shipped):
//   framework_sample FOLDER
// makes the table FOLDER/Agenda (if missing), opens it shared, appends and
// fills a record, locks it, locks the whole table, asks whether to delete the
// record and says what it did. On Windows the messages are the framework's
// boxes and dialogs; on Linux they are asked on the terminal (without one,
// each takes its default answer, and the deletion is not confirmed).
// Exit code 0 when every step that needs no answer worked.
#include <cstdio>
#include <string>

#include "base/cp1252.h"
#include "errors/record/error_record.h"
#include "framework/message_box.h"
#include "framework/shared_tables.h"
#include "tables/workareas.h"

using namespace kx;
using namespace kx::framework;

namespace {
void Say(const std::string& text) { std::printf("%s\n", Cp1252ToUtf8(text).c_str()); }
}  // namespace

namespace {
int Run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: framework_sample FOLDER\n");
    return 2;
  }
  tables::WorkAreas& e = tables::Engine();
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
  const std::string table = folder + "Agenda";

  NERRORCODE(Value::Number(0));
  if (!LNETUSE(table, false, 1, "AGENDA")) {
    // A missing table is told by LNETUSE itself; it is made and opened again.
    if (!e.Create(table, {{"NOMBRE", 'C', 30, 0}, {"TELEFONO", 'C', 15, 0}})) return 1;
    Say("Tabla creada: " + table);
    if (!LNETUSE(table, false, 1, "AGENDA")) return 1;
  }
  Say("Abierta en modo compartido: " + std::string(e.IsShared() ? "sí" : "no"));

  if (!LNETRECADD(2)) {
    Say("No se pudo añadir un registro");
    return 1;
  }
  e.PutField("NOMBRE", Value::Text("Ana Pérez"));
  e.PutField("TELEFONO", Value::Text("555 010 203"));
  e.Commit();
  Say("Registro añadido: " + std::to_string(e.RecNo()) + " de " + std::to_string(e.RecCount()));

  if (!LNETRECLOCK(2)) return 1;
  Say("Registro bloqueado");
  e.UnlockAll();
  if (!FILLOCK(2)) return 1;
  Say("Tabla bloqueada");

  if (LDELRECORD()) {
    Say("Registro borrado; ahora en el registro " + std::to_string(e.RecNo()));
  } else {
    Say("Borrado no confirmado");
  }
  e.UnlockAll();
  e.CloseAll();
  MSGINFO(Value::Text("Ejemplo terminado;Tabla: " + table), "Ejemplo del marco");
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // An unexpected table error ends the program with its code (the engine has
  // printed its description line).
  try {
    return Run(argc, argv);
  } catch (const ProgramExit& exit) {
    tables::Engine().CloseAll();
    return exit.code;
  }
}
