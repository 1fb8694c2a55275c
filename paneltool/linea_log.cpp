/*
 * Builds the caption of one log-window line, stamping a non-blank message with its date and
 * optional time.
 */
#include "paneltool/linea_log.h"

#include "paneltool/utils.h"

namespace kx::paneltool {

bool EsLineaEnBlanco(const std::string& mensaje) { return Recortar(mensaje).empty(); }

std::string TextoLineaLog(const std::string& mensaje, const std::string& fecha, const std::string& hora) {
  if (EsLineaEnBlanco(mensaje)) return std::string();
  // An empty time drops the joining space too, leaving "[date] -> message".
  std::string sello = hora.empty() ? fecha : fecha + " " + hora;
  return "[" + sello + "] -> " + mensaje;
}

}  // namespace kx::paneltool
