#pragma once
// SIFs, devices and assignments written straight into a real project file, so that
// stored values of any type (and values the schema's checks would refuse) can be read
// back by the calculation input and the conformity check.
#include "prova_progetto.h"

#include <string>

namespace vlm::prove {

class IngressoProva : public ProgettoProva {
 protected:
  void esegui(const std::string& sql) { ASSERT_TRUE(c.esegui(sql).ok()) << sql; }

  // Runs the statement with the schema's CHECK constraints switched off.
  void esegui_senza_controlli(const std::string& sql) {
    esegui("PRAGMA ignore_check_constraints = ON; " + sql + "; PRAGMA ignore_check_constraints = OFF");
  }

  std::int64_t ultimo_id() { return conta("SELECT last_insert_rowid()"); }

  // A SIF with its columns at their defaults and SIL 2; `assegnazioni` is then SET.
  std::int64_t sif(const std::string& assegnazioni = "") {
    const std::string n = std::to_string(++sif_creati);
    esegui("INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) VALUES ('s-" + n +
           "', 'SIF-" + n + "', 'Trip " + n + "', 2, 'x', 'x')");
    const std::int64_t id = ultimo_id();
    if (!assegnazioni.empty())
      esegui_senza_controlli("UPDATE sif SET " + assegnazioni + " WHERE id = " + std::to_string(id));
    return id;
  }

  // A device row as stored, with its columns at their defaults; `assegnazioni` is then SET
  // without the schema's checks.
  std::int64_t dispositivo(const std::string& assegnazioni = "") {
    const std::string n = std::to_string(++dispositivi_creati);
    esegui(
        "INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, created_at, updated_at) "
        "VALUES ('d-" +
        n + "', 'input', 'Acme', 'M-" + n + "', 2, 'x', 'x')");
    const std::int64_t id = ultimo_id();
    if (!assegnazioni.empty())
      esegui_senza_controlli("UPDATE device SET " + assegnazioni + " WHERE id = " + std::to_string(id));
    return id;
  }

  std::int64_t assegna(std::int64_t sif_id, std::int64_t dispositivo_id, const std::string& sottosistema,
                       std::int64_t quantita = 1, const std::string& tag = "", std::int64_t ordine = 0) {
    const std::string n = std::to_string(++assegnazioni_create);
    esegui(
        "INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity, tag_numbers, sort_order) "
        "VALUES ('a-" +
        n + "', " + std::to_string(sif_id) + ", " + std::to_string(dispositivo_id) + ", '" + sottosistema + "', " +
        std::to_string(quantita) + ", '" + tag + "', " + std::to_string(ordine) + ")");
    return ultimo_id();
  }

  std::int64_t componente(std::int64_t padre, std::int64_t dispositivo_id, const std::string& altre = "") {
    const std::string n = std::to_string(++componenti_creati);
    esegui("INSERT INTO device_component (global_uid, parent_id, device_id, sort_order) VALUES ('c-" + n + "', " +
           std::to_string(padre) + ", " + std::to_string(dispositivo_id) + ", " + n + ")");
    const std::int64_t id = ultimo_id();
    if (!altre.empty())
      esegui_senza_controlli("UPDATE device_component SET " + altre + " WHERE id = " + std::to_string(id));
    return id;
  }

  // Removes a device row that rows still point to.
  void rimuovi_dispositivo(std::int64_t id) {
    esegui("PRAGMA foreign_keys = OFF; DELETE FROM device WHERE id = " + std::to_string(id) +
           "; PRAGMA foreign_keys = ON");
  }

  int sif_creati = 0;
  int dispositivi_creati = 0;
  int assegnazioni_create = 0;
  int componenti_creati = 0;
};

}  // namespace vlm::prove
