#pragma once
// Registers what the documents subsystem provides to the project database (the
// safety-document templates used when a project is seeded or repaired).
namespace vlm {
void documenti_servizi_registra();
}  // namespace vlm
