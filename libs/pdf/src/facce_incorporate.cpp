// The four Liberation Sans 2.1.5 TrueType files, assembled into the read-only data of
// the program at build time (the paths come from the build).
#include "pdf/caratteri.h"

#include <cstddef>
#include <string_view>

// Each expansion places one file between two global labels, vlm_faccia_N_inizio and
// vlm_faccia_N_fine. .incbin copies the bytes as they are, with no terminator, so the distance
// between the labels is the exact file size. .pushsection and .popsection must stay paired: the
// code that follows would otherwise land in the font's section.
#define VLM_FACCIA_ASM(n, file)         \
  ".pushsection .rodata.vlm_faccia_" #n \
  ",\"a\"\n"                            \
  ".balign 16\n"                        \
  ".globl vlm_faccia_" #n               \
  "_inizio\n"                           \
  "vlm_faccia_" #n                      \
  "_inizio:\n"                          \
  ".incbin \"" file                     \
  "\"\n"                                \
  ".globl vlm_faccia_" #n               \
  "_fine\n"                             \
  "vlm_faccia_" #n                      \
  "_fine:\n"                            \
  ".popsection\n"

__asm__(VLM_FACCIA_ASM(0, VLM_FACCIA_0) VLM_FACCIA_ASM(1, VLM_FACCIA_1) VLM_FACCIA_ASM(2, VLM_FACCIA_2)
            VLM_FACCIA_ASM(3, VLM_FACCIA_3));

extern "C" {
// Declared as arrays so that each name is the label's address; the spelling must match the labels
// built in the macro.
extern const unsigned char vlm_faccia_0_inizio[], vlm_faccia_0_fine[];
extern const unsigned char vlm_faccia_1_inizio[], vlm_faccia_1_fine[];
extern const unsigned char vlm_faccia_2_inizio[], vlm_faccia_2_fine[];
extern const unsigned char vlm_faccia_3_inizio[], vlm_faccia_3_fine[];
}

namespace vlm {

std::string_view faccia_dati(int indice) {
  const unsigned char* inizio[4] = {vlm_faccia_0_inizio, vlm_faccia_1_inizio, vlm_faccia_2_inizio, vlm_faccia_3_inizio};
  const unsigned char* fine[4] = {vlm_faccia_0_fine, vlm_faccia_1_fine, vlm_faccia_2_fine, vlm_faccia_3_fine};
  if (indice < 0 || indice > 3) return {};
  // The view points into the program's own data, so it stays valid for the whole run and nobody
  // frees it.
  return {reinterpret_cast<const char*>(inizio[indice]), static_cast<std::size_t>(fine[indice] - inizio[indice])};
}

}  // namespace vlm
