import type { ReactNode } from "react";
import type { Riga } from "../api";
import { formattaEsponenziale, formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Riquadro } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { silMinimo, silTesto } from "../registri/campi";
import { numero, vero } from "./costanti";

/** The calculated values of one device row, library or project: eight labels and values. */
export function PannelloValoriCalcolati({ riga }: { riga: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const esponente = (v: unknown, unita = "") => (numero(v) ? `${formattaEsponenziale(v, 2, lingua)}${unita}` : "—");
  const voci: [string, string, ReactNode][] = [
    [
      "sff_hft0",
      t("field.device.sff_hft0"),
      numero(riga.sff_hft0) ? `${formattaNumero(riga.sff_hft0 * 100, 2, lingua)}%` : "—",
    ],
    [
      "sff_sil",
      t("field.device.sff_sil"),
      <>
        {silTesto(riga.sff_sil)}{" "}
        <span className="font-sans text-xs text-muted-foreground">
          {t(vero(riga.sff_sil_manual) ? "library.manual" : "library.automatic")}
        </span>
      </>,
    ],
    ["sil_capable", t("field.device.sil_capable"), numero(riga.sil_capable) ? String(riga.sil_capable) : "—"],
    ["sil_dispositivo", t("library.silDevice"), silTesto(silMinimo(riga.sil_capable, riga.sff_sil))],
    ["pfd_value", t("field.device.pfd_value"), esponente(riga.pfd_value)],
    ["pfh_value_hdm", t("field.device.pfh_value_hdm"), esponente(riga.pfh_value_hdm, " /h")],
    ["lambda_d", t("field.device.lambda_d"), esponente(riga.lambda_d, " /h")],
    [
      "mtbf_hours",
      t("field.device.mtbf_hours"),
      numero(riga.mtbf_hours) ? `${formattaNumero(riga.mtbf_hours, 0, lingua)} h` : "—",
    ],
  ];
  return (
    <Riquadro titolo={t("library.calculated")}>
      <dl data-valori-calcolati="" className="grid grid-cols-2 gap-x-4 gap-y-2 text-sm">
        {voci.map(([id, etichetta, valore]) => (
          <Voce key={id} nome={id} etichetta={etichetta} className="font-mono tabular-nums">
            {valore}
          </Voce>
        ))}
      </dl>
    </Riquadro>
  );
}
