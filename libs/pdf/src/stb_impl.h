#pragma once
// The few stb calls the image codec uses, behind plain functions.
namespace vlm::stb {

bool info(const unsigned char* dati, int n, int* w, int* h);
// RGBA pixels (free with `libera`), or nullptr.
unsigned char* carica_rgba(const unsigned char* dati, int n, int* w, int* h);
void libera(unsigned char* pixel);
// Triangle filter, alpha in the fourth channel.
bool ridimensiona_rgba(const unsigned char* in, int iw, int ih, unsigned char* out, int ow, int oh);

}  // namespace vlm::stb
