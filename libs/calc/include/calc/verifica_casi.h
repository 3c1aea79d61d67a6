#pragma once
// Fixtures, shared routines and case functions of the verification suite.
//
// A case function builds the inputs of its case, calls the engine function
// that computes the case's quantity (the same function the SIF verification
// uses) and turns the result into a number, a text or an error text. It
// computes nothing of its own beyond building inputs, adding the two terms an
// extended-model average returns, and formatting.
//
// Rates given in FIT go into device records in FIT and into the group formulas
// per hour; intervals in months go into records in months and into the
// formulas in hours (month 720 h, year 8760 h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/composito.h"
#include "calc/conformita.h"
#include "calc/record.h"
#include "calc/verifica.h"

namespace vlm {

// ---- Fixtures --------------------------------------------------------------

// A single-channel device of type B, Route 1H, HFT 0, with the given λDU (FIT)
// and the given SIL both from SFF and as capability; other rates 0, interval
// 12 months, manufacturer "Validation", model "D" + the λDU as a plain number.
DispositivoSif dispositivo_prova(double lambda_du_fit, Sil sil);

// A subsystem with the voting, β and devices given; no β_D, no SC independence.
IngressoSottosistema sottosistema_prova(std::string voting, double beta, std::vector<DispositivoSif> dispositivi);

// The SIF every SIF case starts from: no SIF interval, three empty "1oo1"
// subsystems with β 0.05, no mission time or MTTR, empty SC justification, low
// demand, simplified model, detected failures trip, SIL target 1.
IngressoSif ingresso_sif_base();

// The SIF of case SIF-04 with the given SIL for its logic device: input 1oo2 of
// two 300 FIT devices, logic 1oo1 of one 10 FIT device, output 1oo1 of one
// 200 FIT device, β 0.1 everywhere, 12 months, SIL target 2, low demand.
IngressoSif sif_prova_riferimento(Sil sil_logica);

// An empty composite device: all failure rates 0, no SFF, 12 months, HFT 0,
// SIL from SFF 1, no capability, type B, Route 1H.
DispositivoCalcolo composito_prova();

// ---- Shared routines -------------------------------------------------------

// "SIL " and the SIL number.
std::string caso_sil_testo(Sil sil);

// Architectural-SIL text: "not allowed" for SIL 0, else `caso_sil_testo`; no
// SIL at all is the error "none".
UscitaCaso caso_sil_architetturale(std::optional<Sil> sil);

// `pfdTotale` of `sif_calcola`, or the calculation's error message.
UscitaCaso caso_pfd_totale(const IngressoSif& ingresso);

// The SIF's spurious trip rate per year from `sif_calcola`, or its error message.
UscitaCaso caso_spurio_annuo(const IngressoSif& ingresso);

// Outcome word of the first finding with the code on the input subsystem whose
// device index is absent or 0. The logic and output devices get SC 4; no SRS.
// No such finding: "control <code> not found".
UscitaCaso caso_conformita_esito(const IngressoSif& ingresso, const CapacitaSistematiche& sc_ingresso,
                                 std::string_view codice);

// "<risk level> / SIL <target>" of the default risk matrix; outside the matrix
// the error "cell not found".
UscitaCaso caso_matrice_rischio(std::int64_t severita, std::int64_t probabilita);

// Applies the rows to the empty composite and describes it: "type A, HFT 0,
// SIL 2" (or "… , not allowed"); no SIL from SFF is the error "none".
UscitaCaso caso_composito_testo(const std::vector<RigaComponente>& righe);

// ---- Case functions, one per catalogue case --------------------------------

UscitaCaso caso_pfd_01();
UscitaCaso caso_pfd_02();
UscitaCaso caso_pfd_03();
UscitaCaso caso_pfd_04();
UscitaCaso caso_pfd_05();
UscitaCaso caso_pfd_06();
UscitaCaso caso_pfd_07();
UscitaCaso caso_pfd_08();
UscitaCaso caso_pfd_09();
UscitaCaso caso_pfd_10();
UscitaCaso caso_pfd_11();
UscitaCaso caso_pfd_12();
UscitaCaso caso_pfd_13();
UscitaCaso caso_pfd_14();
UscitaCaso caso_pfd_15();

UscitaCaso caso_pfh_01();
UscitaCaso caso_pfh_02();
UscitaCaso caso_pfh_03();
UscitaCaso caso_pfh_04();
UscitaCaso caso_pfh_05();
UscitaCaso caso_pfh_06();

UscitaCaso caso_sif_01();
UscitaCaso caso_sif_02();
UscitaCaso caso_sif_03();
UscitaCaso caso_sif_04();
UscitaCaso caso_sif_05();
UscitaCaso caso_sif_06();
UscitaCaso caso_sif_07();
UscitaCaso caso_sif_08();
UscitaCaso caso_sif_09();
UscitaCaso caso_sif_10();

UscitaCaso caso_unit_01();
UscitaCaso caso_unit_02();
UscitaCaso caso_unit_03();
UscitaCaso caso_unit_04();
UscitaCaso caso_unit_05();

UscitaCaso caso_band_01();
UscitaCaso caso_band_02();
UscitaCaso caso_band_03();
UscitaCaso caso_band_04();
UscitaCaso caso_band_05();
UscitaCaso caso_band_06();
UscitaCaso caso_band_07();
UscitaCaso caso_band_08();
UscitaCaso caso_band_09();
UscitaCaso caso_band_10();
UscitaCaso caso_band_11();

UscitaCaso caso_arch_01();
UscitaCaso caso_arch_02();
UscitaCaso caso_arch_03();
UscitaCaso caso_arch_04();
UscitaCaso caso_arch_05();
UscitaCaso caso_arch_06();
UscitaCaso caso_arch_07();
UscitaCaso caso_arch_08();
UscitaCaso caso_arch_09();
UscitaCaso caso_arch_10();
UscitaCaso caso_arch_11();
UscitaCaso caso_arch_12();
UscitaCaso caso_arch_13();
UscitaCaso caso_arch_14();
UscitaCaso caso_arch_15();
UscitaCaso caso_arch_16();
UscitaCaso caso_arch_17();
UscitaCaso caso_arch_18();
UscitaCaso caso_arch_19();
UscitaCaso caso_arch_20();
UscitaCaso caso_arch_21();
UscitaCaso caso_arch_22();
UscitaCaso caso_arch_23();
UscitaCaso caso_arch_24();
UscitaCaso caso_arch_25();
UscitaCaso caso_arch_26();
UscitaCaso caso_arch_27();
UscitaCaso caso_arch_28();
UscitaCaso caso_arch_29();
UscitaCaso caso_arch_30();
UscitaCaso caso_arch_31();
UscitaCaso caso_arch_32();
UscitaCaso caso_arch_33();
UscitaCaso caso_arch_34();
UscitaCaso caso_arch_35();
UscitaCaso caso_arch_36();
UscitaCaso caso_arch_37();
UscitaCaso caso_arch_38();
UscitaCaso caso_arch_39();
UscitaCaso caso_arch_40();
UscitaCaso caso_arch_41();
UscitaCaso caso_arch_42();
UscitaCaso caso_arch_43();
UscitaCaso caso_arch_44();
UscitaCaso caso_arch_45();

UscitaCaso caso_lopa_01();
UscitaCaso caso_lopa_02();
UscitaCaso caso_lopa_03();
UscitaCaso caso_lopa_04();
UscitaCaso caso_lopa_05();
UscitaCaso caso_lopa_06();
UscitaCaso caso_lopa_07();
UscitaCaso caso_lopa_08();

UscitaCaso caso_risk_01();
UscitaCaso caso_risk_02();
UscitaCaso caso_risk_03();
UscitaCaso caso_risk_04();
UscitaCaso caso_risk_05();

UscitaCaso caso_hft_01();
UscitaCaso caso_hft_02();
UscitaCaso caso_hft_03();
UscitaCaso caso_hft_04();
UscitaCaso caso_hft_05();
UscitaCaso caso_hft_06();
UscitaCaso caso_hft_07();

UscitaCaso caso_sc_01();
UscitaCaso caso_sc_02();
UscitaCaso caso_sc_03();

UscitaCaso caso_ext_01();
UscitaCaso caso_ext_02();
UscitaCaso caso_ext_03();
UscitaCaso caso_ext_04();
UscitaCaso caso_ext_05();
UscitaCaso caso_ext_06();
UscitaCaso caso_ext_07();

UscitaCaso caso_spur_01();
UscitaCaso caso_spur_02();
UscitaCaso caso_spur_03();
UscitaCaso caso_spur_04();
UscitaCaso caso_spur_05();
UscitaCaso caso_spur_06();
UscitaCaso caso_spur_07();

}  // namespace vlm
