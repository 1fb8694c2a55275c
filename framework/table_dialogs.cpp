/*
 * Holds the fixed Spanish texts of the deletion and integrity dialogs and the switch that chooses
 * which TableDialogs implementation answers. A single static pointer holds an installed
 * implementation; while it is null, callers get the system's.
 */
#include "framework/table_dialogs.h"

namespace kx::framework {

const char* const kDeleteTexts[4] = {
    "Esta opción elimina el registro activo",
    "Si confirma se perderá definitivamente",
    "¿ Desea eliminar el registro activo ? ",
    "Ejecute la organización de ficheros cuando disponga de tiempo",
};

const char* const kIntegrityTexts[6] = {
    "Ha seleccionado la opción de Comprobación de Integridad de Tablas.",
    "Este es un proceso que comprueba la integridad física de las tablas de su empresa.",
    "Es un proceso irreversible que puede derivar en pérdida de información.",
    "Por ello, Norvo KX le recomienda encarecidamente realizar copias de seguridad antes de continuar con el "
    "proceso. ",
    "Si aún no ha hecho copias, cancele este proceso para continuar con la organización de ficheros sin "
    "comprobar la integridad de las tablas.",
    "Una vez realizadas las copias de seguridad ya puede realizar el proceso de comprobación de tablas.",
};

namespace {
// The installed dialogs; null means the system's are in use.
TableDialogs*& Installed() {
  static TableDialogs* dialogs = nullptr;
  return dialogs;
}
}  // namespace

// Returns what was installed before, so a caller can restore it afterwards.
TableDialogs* SetTableDialogs(TableDialogs* dialogs) {
  TableDialogs* previous = Installed();
  Installed() = dialogs;
  return previous;
}

// Never returns the null of "nothing installed"; it falls back to the system's dialogs.
TableDialogs* CurrentTableDialogs() { return Installed() ? Installed() : SystemTableDialogs(); }

}  // namespace kx::framework
