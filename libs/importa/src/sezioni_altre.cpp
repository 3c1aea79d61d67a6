// The sections of the import that follow the hazards and the matrices: HAZOP studies,
// device library, SIFs, LOPA, verifications, validations, proof tests, SRS, documents
// and device documents. Each one reads its member of the export and writes through the
// shared machinery; until written, a section imports nothing.
#include "importa/sezioni.h"

namespace vlm {

Esito import_studi_hazop(StatoImport&) { return successo(); }
Esito import_libreria_dispositivi(StatoImport&) { return successo(); }
Esito import_sif(StatoImport&) { return successo(); }
Esito import_scenari_lopa(StatoImport&) { return successo(); }
Esito import_verifiche_sil(StatoImport&) { return successo(); }
Esito import_validazioni_sil(StatoImport&) { return successo(); }
Esito import_prove_periodiche(StatoImport&) { return successo(); }
Esito import_srs(StatoImport&) { return successo(); }
Esito import_documenti(StatoImport&) { return successo(); }
Esito import_documenti_dispositivi(StatoImport&) { return successo(); }

}  // namespace vlm
