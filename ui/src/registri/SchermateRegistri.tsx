import type { ComponentType, ReactNode } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { IntestazionePagina } from "../componenti/ui";
import { CampoEntita } from "./campi";
import type { OpzioneRiferimento } from "./campi/opzioni";
import type { ProprietaControllo } from "./ModuloEntita";
import { RegistroEntita, type ProprietaRegistro } from "./RegistroEntita";
import { vistaDi } from "./viste";

// The pieces the register screens are built from: a screen's page, a register screen of
// one table, a register of the rows that belong to an open row (a study's nodes, a
// scenario's protection layers…) under its form, and the component select of a composite.

/** A screen's page: its heading (title and optional subtitle, catalogue keys) over its body. */
export function Pagina({
  titolo,
  sottotitolo,
  children,
}: {
  titolo: string;
  sottotitolo?: string;
  children: ReactNode;
}) {
  const t = useTraduzione();
  return (
    <div className="flex h-full min-h-0 flex-col">
      <IntestazionePagina titolo={t(titolo)} sottotitolo={sottotitolo ? t(sottotitolo) : undefined} />
      <div className="min-h-0 flex-1">{children}</div>
    </div>
  );
}

/** The register of rows belonging to an open row, in its compact layout under a heading. */
export function Sottoregistro(p: ProprietaRegistro) {
  const t = useTraduzione();
  return (
    <section data-sottoregistro={p.tabella} className="mt-4 border-t pt-3">
      <h3 className="mb-2 text-sm font-semibold">{t(vistaDi(p.tabella).titolo)}</h3>
      <RegistroEntita compatto {...p} />
    </section>
  );
}

/** A screen of one register; `dettaglio` adds the registers of an open row's own rows. */
export function schermata(titolo: string, p: ProprietaRegistro): ComponentType {
  return function SchermataRegistro() {
    return (
      <Pagina titolo={titolo}>
        <RegistroEntita {...p} />
      </Pagina>
    );
  };
}

export function componenteDi(composito: number) {
  const ammessa = (o: OpzioneRiferimento) => o.id !== composito && Number(o.riga?.is_composite ?? 0) !== 1;
  return function ControlloComponente(p: ProprietaControllo) {
    return (
      <CampoEntita
        tabella="device_component"
        colonna="device_id"
        valore={p.valore ?? null}
        onChange={p.onChange}
        disabled={p.disabled}
        ammessa={ammessa}
      />
    );
  };
}
