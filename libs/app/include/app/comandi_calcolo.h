#pragma once
// Commands of the calculation engine.
namespace vlm {
void comandi_calcolo_registra();
}  // namespace vlm
