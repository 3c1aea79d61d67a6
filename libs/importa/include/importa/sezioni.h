#pragma once
// The sections of a Quorvan import, run in this order by import_esegui inside the import
// transaction. Each returns an error only for a failure that ends the whole import.
#include "core/risultato.h"
#include "importa/stato.h"

namespace vlm {

Esito import_esegui(StatoImport& s);

Esito import_utenti(StatoImport& s);
Esito import_progetto(StatoImport& s);
Esito import_pericoli(StatoImport& s);
Esito import_studi_hazop(StatoImport& s);
Esito import_matrici_ce(StatoImport& s);
Esito import_libreria_dispositivi(StatoImport& s);
Esito import_sif(StatoImport& s);
Esito import_scenari_lopa(StatoImport& s);
Esito import_verifiche_sil(StatoImport& s);
Esito import_validazioni_sil(StatoImport& s);
Esito import_prove_periodiche(StatoImport& s);
Esito import_srs(StatoImport& s);
Esito import_documenti(StatoImport& s);
Esito import_documenti_dispositivi(StatoImport& s);

}  // namespace vlm
