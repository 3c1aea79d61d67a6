// Commands: the Excel workbooks of the registers.
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/file_esterno.h"
#include "app/stato.h"
#include "excel/esporta.h"
#include "pdf/testi_pagina.h"

#include <array>

namespace vlm {

namespace {

// Any signed-in user may export any register; the project is only read. The workbook
// is built in the private temporary folder and moved into place at the end.
Risultato<Json> excel_esporta(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  const Json params = a.oggetto_opzionale("params").value_or(Json(nullptr));
  // Each member names the one row to export: a map or a list there would be taken for
  // no choice, and the export would hold every row.
  a.id_righe_verifica("params", "", params);
  const std::string lingua = a.testo("lingua");
  const std::string percorso = a.percorso("percorso");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::filesystem::path cartella, cartella_temporanea_privata());
  VLM_PROVA(excel_cartella_scrivi(ctx.conn, tipo, params, lingua_italiana(lingua), cartella, percorso));
  return Json(nullptr);
}

}  // namespace

// The members of `params`: the one row an export is narrowed to, by id (`sif` for the SIF
// and operation workbooks, `hazard`, `matrix`, `srs`); without it the export takes every row.
constexpr std::array<std::string_view, 4> MEMBRI_PARAMETRI{"hazard", "matrix", "sif", "srs"};

void comandi_excel_registra() {
  comando_registra("excel_esporta", {"tipo", {"params", MEMBRI_PARAMETRI}, "lingua", "percorso"}, excel_esporta);
}

}  // namespace vlm
