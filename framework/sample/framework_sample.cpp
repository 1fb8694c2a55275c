// The framework's sample program, end to end (built for Windows and Linux,
// not shipped):
//   framework_sample FOLDER
// Starts as a program of the suite would, with user "01", and works in FOLDER:
//
// 1. The shared-table services: makes the table Agenda (when missing), opens
//    it shared, appends and fills a record, locks it, locks the whole table,
//    asks whether to delete the record and says what it did.
// 2. Views and the user's appearance settings: makes the sample tables
//    Clientes, Usuarios, ColorW and Fonts when they are missing, loads the
//    user's colours, opens Clientes in a first view, then a second view that
//    joins it (reused, put back on its record when the view closes) with
//    Fonts and a temporary work table made like Clientes, filled from it and
//    ordered by name. It shows the work table in a list drawn with the user's
//    colours, lets the user change them in the appearance dialog ("Colores"),
//    shows the list again with the saved look and closes both views (the work
//    table's files go).
// 3. The end of the session: the question, the backup reminder, the user
//    marked as no longer working; then the closing box.
//
// On Windows the messages are the framework's boxes and dialogs; on Linux the
// list is printed and the questions are asked on the terminal (without one,
// each takes its default answer: the deletion is not confirmed, the session
// ends). Exit code 0 when every step that needs no answer worked.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "errors/record/error_record.h"  // ProgramExit
#include "framework/appearance.h"
#include "framework/appearance_dialog.h"
#include "framework/browse_look.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/record_transfer.h"
#include "framework/session.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "gui/appearance_dialogs.h"
#include "gui/toolkit.h"
#include "tables/workareas.h"
#ifdef _WIN32
#include "gui/win32/win32_toolkit.h"
#endif

using namespace kx;
using namespace kx::framework;

namespace {

void Say(const std::string& text) {
  std::printf("%s\n", Cp1252ToUtf8(text).c_str());
  std::fflush(stdout);
}

// Step 1: Agenda through the shared-table services. False when a step that
// needs no answer failed.
bool SharedTableServices(const std::string& folder) {
  tables::WorkAreas& e = tables::Engine();
  const std::string table = folder + "Agenda";
  NERRORCODE(Value::Number(0));
  if (!LNETUSE(table, false, 1, "AGENDA")) {
    // A missing table is told by LNETUSE itself; it is made and opened again.
    if (!e.Create(table, {{"NOMBRE", 'C', 30, 0}, {"TELEFONO", 'C', 15, 0}})) return false;
    Say("Tabla creada: " + table);
    if (!LNETUSE(table, false, 1, "AGENDA")) return false;
  }
  Say("Abierta en modo compartido: " + std::string(e.IsShared() ? "sí" : "no"));

  if (!LNETRECADD(2)) {
    Say("No se pudo añadir un registro");
    return false;
  }
  e.PutField("NOMBRE", Value::Text("Ana Pérez"));
  e.PutField("TELEFONO", Value::Text("555 010 203"));
  e.Commit();
  Say("Registro añadido: " + std::to_string(e.RecNo()) + " de " + std::to_string(e.RecCount()));

  if (!LNETRECLOCK(2)) return false;
  Say("Registro bloqueado");
  e.UnlockAll();
  if (!FILLOCK(2)) return false;
  Say("Tabla bloqueada");

  if (LDELRECORD()) {
    Say("Registro borrado; ahora en el registro " + std::to_string(e.RecNo()));
  } else {
    Say("Borrado no confirmado");
  }
  e.UnlockAll();
  e.CloseAll();
  return true;
}

const char* const kNames[] = {"ALMACENES RUIZ", "BODEGAS MARTIN", "CAFES DEL NORTE", "DISTRIBUCIONES GIL",
                              "ELECTRICIDAD PEREZ", "FERRETERIA LOPEZ", "GRANJA SAN JUAN", "HIERROS DIAZ",
                              "IMPRENTA SOL", "JOYERIA ORO", "LIBRERIA CENTRO", "MUEBLES GARCIA"};

bool MakeSampleTables(const std::string& folder) {
  auto& w = tables::Engine();
  platform::FileSystem* fs = w.file_system();
  if (!fs->Exists(folder + "ColorW.dbf")) {
    if (!CREATECOLORTABLES(folder, folder)) return false;
    // Font 1, the one every report font starts on.
    if (!w.Open(folder + "Fonts", "MAKING")) return false;
    w.AppendBlank();
    w.PutField("NFONT", Value::Number(1));
    w.PutField("CFACENAME", Value::Text("Arial"));
    w.PutField("NHEIGHT", Value::Number(-13));
    w.PutField("NCOLOR", Value::Number(0x800000));
    w.Close();
  }
  if (!fs->Exists(folder + "Usuarios.dbf")) {
    if (!CreateIndexedTable(w, folder + "Usuarios", {{"CCODIGO", 'C', 10}, {"LACTIVO", 'L', 1}, {"NOCOPIAS", 'L', 1}},
                            {{"CODIGO", "CCODIGO", "", false}}))
      return false;
    if (!w.Open(folder + "Usuarios", "MAKING")) return false;
    w.AppendBlank();
    w.PutField("CCODIGO", Value::Text("01"));
    w.PutField("LACTIVO", Value::Logical(true));
    w.Close();
  }
  if (!fs->Exists(folder + "Clientes.dbf")) {
    if (!CreateIndexedTable(w, folder + "Clientes", {{"CODIGO", 'C', 4}, {"NOMBRE", 'C', 30}},
                            {{"CODIGO", "CODIGO", "", false}}))
      return false;
    if (!w.Open(folder + "Clientes", "MAKING")) return false;
    // Codes in the opposite order of the names, so that the work table's
    // order shows.
    for (int i = 0; i < 12; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "%04d", 12 - i);
      w.AppendBlank();
      w.PutField("CODIGO", Value::Text(code));
      w.PutField("NOMBRE", Value::Text(kNames[i]));
    }
    w.Close();
  }
  return true;
}

// The rows of a table from its current record on.
class TableRows : public gui::ListSource {
 public:
  explicit TableRows(std::string alias) : alias_(std::move(alias)) {}
  std::vector<gui::ListRow> RowsFromCurrent(size_t max_rows) override {
    auto& w = tables::Engine();
    std::string selected = w.SelectedAlias();
    std::vector<gui::ListRow> rows;
    if (!w.Select(alias_)) return rows;
    uint32_t recno = w.RecNo();
    for (; !w.Eof() && rows.size() < max_rows; w.Skip(1))
      rows.push_back({{std::string(TrimRight(w.GetField("CODIGO").text())), ""},
                      {std::string(TrimRight(w.GetField("NOMBRE").text())), ""}});
    w.GoTo(recno);
    if (!selected.empty()) w.Select(selected);
    return rows;
  }

 private:
  std::string alias_;
};

gui::Color ToColor(uint32_t c) {
  return gui::Color{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                    static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// The list of the work table, made anew so that it takes the current look.
void ShowList(gui::Toolkit* toolkit, const std::string& alias, const std::string& title) {
  tables::Engine().Select(alias);
  tables::Engine().GoTop();
  TableRows rows(alias);
  if (!toolkit) {
    Say(title);
    for (const gui::ListRow& row : rows.RowsFromCurrent(100)) Say("  " + row[0].text + "  " + row[1].text);
    return;
  }
  std::unique_ptr<gui::Dialog> dialog = toolkit->LoadDialog("SAMPLE_LIST", nullptr);
  if (!dialog) return;
  gui::TableList* list = dialog->BindList(110);
  list->SetColumns({{"Código", 60, gui::ListColumn::Kind::Text}, {"Nombre", 300, gui::ListColumn::Kind::Text}});
  list->SetSource(&rows);
  gui::ListLook look;
  look.text = ToColor(NCLRTEXT());
  look.background = LCLASSIC() ? gui::Brush::ButtonFace() : gui::Brush::Of(ToColor(NCLRPANE()));
  look.line_style = NLINESTYLE();
  list->SetLook(look);
  dialog->BindLabel(100)->SetText(title);
  dialog->SetInitAction([list] { list->Repaint(); });
  dialog->RunModal(true);
}


// Step 2: the views, the list in the user's colours and the appearance
// dialog. False when a view could not be opened.
bool ViewsAndColours(gui::Toolkit* toolkit, const std::string& folder) {
  CARGACOLORES();

  // A first view holds Clientes, on its fifth record.
  std::string clientes;
  VIEWBEGIN();
  VIEWADD("Clientes", &clientes);
  int outer = NOPENVIEW();
  if (outer == 0) return false;
  tables::Engine().Select(clientes);
  tables::Engine().GoTo(5);

  // The second view reuses it and adds Fonts and a work table like it.
  std::vector<std::string> aliases;
  std::string joined, fonts, work;
  VIEWBEGIN();
  VIEWADD("Clientes", &joined);
  VIEWADD("Fonts", &fonts);
  VIEWADDTEMP("Trabajo", &work, Value::Number(1), false, {"NOMBRE"});
  int inner = NOPENVIEW(&aliases, outer);
  if (inner == 0) {
    RESTOREVIEW(outer);
    return false;
  }
  // A reused table keeps the alias it had: the view's list gives it.
  joined = aliases[0];
  auto& w = tables::Engine();
  std::vector<ValueList> images;
  w.Select(joined);
  for (w.GoTop(); !w.Eof(); w.Skip(1)) images.push_back(ACAMPOSLEE());
  w.Select(work);
  for (const ValueList& image : images) {
    w.AppendBlank();
    ACAMPOSGRABA(image);
  }
  ShowList(toolkit, work, "Clientes por nombre (" + work + ")");
  COLORES();
  ShowList(toolkit, work, "Los mismos, con los colores guardados");
  RESTOREVIEW(inner);
  w.Select(clientes);
  Say(clientes + " vuelve al registro " + std::to_string(w.RecNo()) + "; la tabla de trabajo " +
      (w.file_system()->Exists(folder + "Trabajo010.dbf") ? "sigue" : "ya no existe"));
  RESTOREVIEW(outer);
  return true;
}

// Whether user "01" is marked as working in Usuarios.
std::string UserActive(const std::string& folder) {
  auto& w = tables::Engine();
  if (!w.Open(folder + "Usuarios", "LEER", tables::OpenMode::Shared)) return "?";
  std::string answer = "?";
  for (w.GoTop(); !w.Eof(); w.Skip(1))
    if (Trim(w.GetField("CCODIGO").text()) == "01") answer = w.GetField("LACTIVO").logical() ? "sí" : "no";
  w.Close("LEER");
  return answer;
}

int Run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: framework_sample FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  ARRANQUE(folder);
  CPATHSTART(folder);
  CPATHINFORME(folder);
  CPATHDBF(folder);
  CPATHTMP(folder);
  CCODUSER("01");
  LMARCARSALIDA(true);
  std::unique_ptr<gui::Toolkit> toolkit;
#ifdef _WIN32
  toolkit = gui::win32::NewToolkit();
  gui::InstallAppearanceDialogs();
#endif

  if (!SharedTableServices(folder)) return 1;

  if (!MakeSampleTables(folder)) {
    std::fprintf(stderr, "no se pueden crear las tablas de ejemplo en %s\n", folder.c_str());
    return 1;
  }
  if (!ViewsAndColours(toolkit.get(), folder)) return 1;

  if (LTERMINAR()) {
    LOGOUT();
    CIERRE();
    Say("Sesión terminada; usuario 01 activo: " + UserActive(folder));
  } else {
    Say("La sesión sigue");
  }
  MSGINFO(Value::Text("Ejemplo terminado;Datos: " + folder), "Ejemplo del marco");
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
