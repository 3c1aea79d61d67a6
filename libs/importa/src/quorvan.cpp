// The import transaction, the preview into memory and the building of the new file.
#include "importa/quorvan.h"

#include "core/file.h"
#include "core/tempo.h"
#include "db/migrazioni.h"
#include "db/progetto.h"
#include "db/schema_progetto.h"
#include "db/servizi_dispositivi.h"
#include "db/versioni.h"
#include "importa/sezioni.h"
#include "importa/stato.h"

#include <sys/stat.h>

#include <optional>

namespace vlm {

Risultato<Attore> amministratore_carica(const Connessione& c) {
  Attore a;
  {
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(
                                  c, "SELECT id, display_name, global_uid FROM user_profile WHERE user_uid = 'admin'"));
    VLM_ASSEGNA(bool riga, q.passo());
    if (!riga) return Errore("user.not_found");
    a.id = q.intero(0);
    a.uid = "admin";
    a.nome = q.testo(1);
    a.globalUid = q.testo(2);
  }
  VLM_ASSEGNA(Istruzione q,
              Istruzione::prepara(c, "SELECT role FROM user_role WHERE user_profile_id = ?1 ORDER BY role"));
  VLM_PROVA(q.lega(1, ValoreSql::di_intero(a.id)));
  VLM_PROVA(q.per_riga([&] { a.ruoli.push_back(q.testo(0)); }));
  return a;
}

Risultato<EsitoImport> import_transazione(const Connessione& c, const ArchivioExport& archivio, const Json& dati,
                                          bool documentiDispositivi, bool salva_allegati) {
  VLM_ASSEGNA(Attore amministratore, amministratore_carica(c));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  EsitoImport esito;
  {
    StatoImport s(std::move(amministratore), adesso_testo(), c, dati, archivio);
    s.documentiDispositivi = documentiDispositivi;
    s.salva_allegati = salva_allegati;
    CodiciImport codici(s);
    CodiciInMemoriaInVigore in_vigore(c, codici);
    ColonneTenute colonne(c);
    VLM_PROVA(import_esegui(s));
    NuovoProgetto testata = export_intestazione_leggi(dati);
    esito.nomeProgetto = std::move(testata.name);
    esito.codiceProgetto = std::move(testata.projectCode);
    esito.conteggi = std::move(s.conteggi);
    esito.avvisi = std::move(s.avvisi);
    esito.utentiSenzaPassword = std::move(s.utenti_senza_password);
  }
  VLM_PROVA(t.conferma());
  return esito;
}

Risultato<AnteprimaImport> anteprima_da_dati(const ArchivioExport& archivio, const Json& dati) {
  NuovoProgetto testata = export_intestazione_leggi(dati);
  VLM_ASSEGNA(Connessione c, Connessione::apri_memoria());
  c.cache_abilita();
  VLM_PROVA(chiavi_esterne_imposta(c, true));
  VLM_PROVA(migrazioni_applica(c, MIGRAZIONI_PROGETTO()));
  VLM_PROVA(progetto_inizializza(c, testata));
  VLM_ASSEGNA(EsitoImport esito, import_transazione(c, archivio, dati, true, false));
  AnteprimaImport a;
  a.nomeProgetto = std::move(testata.name);
  a.codiceProgetto = std::move(testata.projectCode);
  a.descrizione = std::move(testata.description);
  a.cliente = std::move(testata.client);
  a.sito = std::move(testata.location);
  a.versioneFormato = versione_formato_leggi(dati);
  a.conteggi = std::move(esito.conteggi);
  for (const auto& u : utenti_raccogli(dati)) a.utenti.push_back(u);
  a.problemi = std::move(esito.avvisi);
  return a;
}

Risultato<AnteprimaImport> quorvan_anteprima_esegui(const std::filesystem::path& percorso) {
  VLM_ASSEGNA(ArchivioExport archivio, export_apri_zip(percorso));
  VLM_ASSEGNA(Json dati, export_leggi_dati(archivio));
  return anteprima_da_dati(archivio, dati);
}

namespace {

Errore file_esiste(const std::filesystem::path& p) {
  return errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(p.string()));
}

// Removes the private file (and what SQLite may have left beside it) unless dismissed.
struct FilePrivato {
  std::filesystem::path percorso;
  bool tieni = false;
  ~FilePrivato() {
    if (tieni) return;
    for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((percorso.string() + coda).c_str());
  }
};

}  // namespace

Risultato<EsitoImport> quorvan_file_costruisci(const std::filesystem::path& percorso_archivio,
                                               const std::filesystem::path& destinazione, const OpzioniImport& opzioni,
                                               const std::function<Esito(const Connessione&)>& prima_dell_import) {
  // The archive is read whole before anything is created: an unreadable one leaves nothing.
  VLM_ASSEGNA(ArchivioExport archivio, export_apri_zip(percorso_archivio));
  VLM_ASSEGNA(Json dati, export_leggi_dati(archivio));
  const NuovoProgetto testata = export_intestazione_leggi(dati);

  struct stat st {};
  if (::lstat(destinazione.c_str(), &st) == 0) return file_esiste(destinazione);
  std::error_code ec;
  const auto cartella =
      std::filesystem::canonical(destinazione.has_parent_path() ? destinazione.parent_path() : ".", ec);
  if (ec) return errore_da_io(ec);
  // Built in the program's private folder, so that nobody sees a half-made project, a
  // kill leaves nothing on the user's medium and a failure never touches what is at the
  // destination; then copied into place through a temporary sibling. The project layer
  // creates it exclusively, never through a link. It holds the initial administrator's
  // hash: what killed imports left in either folder goes first.
  const std::filesystem::path finale = cartella / destinazione.filename();
  VLM_ASSEGNA(std::filesystem::path costruzione, file_in_costruzione_percorso(finale));
  FilePrivato privato{std::move(costruzione)};
  std::optional<FileInCorso> in_corso;
  EsitoImport esito;
  {
    // Created and locked before SQLite fills it, and held to the end, so that another run
    // never takes this file for a killed one's.
    auto creato = FileInCorso::crea(privato.percorso);
    if (!creato.ok()) {
      // Taken by someone else before the exclusive create: not ours to remove.
      privato.tieni = true;
      return std::move(creato).errore();
    }
    in_corso = std::move(creato).valore();
    VLM_ASSEGNA(Connessione c, progetto_crea_in_file_vuoto(privato.percorso, testata));
    // The import runs the same few statements for every item: kept prepared.
    c.cache_abilita();
    // Nobody else sees this file and a failure removes it whole, so the build needs no
    // journal on disk nor a flush per transaction: the file is flushed once, closed,
    // before it is put in place.
    VLM_PROVA(c.esegui("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF"));
    if (prima_dell_import) VLM_PROVA(prima_dell_import(c));
    VLM_ASSEGNA(esito, import_transazione(c, archivio, dati, opzioni.documentiDispositivi, true));
    VLM_PROVA(dispositivi_ricalcola_sff_sil(c, "device"));
    VLM_PROVA(pfh_totale_ricalcola(c));
    VLM_ASSEGNA(Attore amministratore, amministratore_carica(c));
    VLM_ASSEGNA(EsitoVersione versione, versione_registra(c, amministratore, "Import from Quorvan"));
    esito.versionUid = versione.versionUid.value_or("");
  }
  // Closed and on disk: now put in place, never over a name taken meanwhile.
  VLM_ASSEGNA(bool spostato, file_copia_colloca_senza_sostituire(privato.percorso, finale, ".import"));
  if (!spostato) return file_esiste(destinazione);
  return esito;
}

}  // namespace vlm
