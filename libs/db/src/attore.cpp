/*
 * Turns an actor into a JSON object holding its identity and roles.
 */
#include "db/attore.h"

namespace vlm {

Json attore_json(const Attore& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["uid"] = a.uid;
  j["nome"] = a.nome;
  j["globalUid"] = a.globalUid;
  j["ruoli"] = a.ruoli;
  return j;
}

}  // namespace vlm
