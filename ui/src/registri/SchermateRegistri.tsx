import { useState, type ComponentType, type ReactNode } from "react";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { Schede } from "../componenti/Schede";
import { usaNavigazione } from "../stato/navigazione";
import { IntestazionePagina } from "../componenti/ui";
import { CampoEntita } from "./campi";
import type { OpzioneRiferimento } from "./campi/opzioni";
import type { ProprietaControllo } from "./ModuloEntita";
import { RegistroEntita, type ProprietaRegistro } from "./RegistroEntita";
import type { Riga } from "./tipi";
import { tabellaSottotipo, vistaDi } from "./viste";

// The register screens of the menu: each shows the register of its table, with the
// registers of the rows that belong to an open row (a study's nodes, a node's worksheet
// entries, a scenario's protection layers…) under its form.

/** A screen's page: its heading (title and optional subtitle, catalogue keys) over its body. */
export function Pagina({ titolo, sottotitolo, children }: { titolo: string; sottotitolo?: string; children: ReactNode }) {
  const t = usaTraduzione();
  return (
    <div className="flex h-full min-h-0 flex-col">
      <IntestazionePagina titolo={t(titolo)} sottotitolo={sottotitolo ? t(sottotitolo) : undefined} />
      <div className="min-h-0 flex-1">{children}</div>
    </div>
  );
}

/** The register of rows belonging to an open row, in its compact layout under a heading. */
export function Sottoregistro(p: ProprietaRegistro) {
  const t = usaTraduzione();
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

const id = (riga: Riga) => riga.id as number;

const nodiHazop = (studio: Riga) => (
  <Sottoregistro
    tabella="hazop_node"
    vincoli={{ study_id: id(studio) }}
    dettaglio={(nodo) => (
      <Sottoregistro tabella="hazop_entry" vincoli={{ node_id: id(nodo) }} predefiniti={{ action_status: "open" }} />
    )}
  />
);

const documentoDettaglio = (documento: Riga) => {
  const sottotipo = tabellaSottotipo(documento.document_type);
  return (
    <>
      {sottotipo && <Sottoregistro tabella={sottotipo} vincoli={{ document_id: id(documento) }} />}
      <Sottoregistro tabella="document_distribution" vincoli={{ document_id: id(documento) }} />
    </>
  );
};

const srsDettaglio = (srs: Riga) => (
  <>
    {["srs_revision", "srs_comment", "srs_attachment", "srs_cross_reference"].map((tabella) => (
      <Sottoregistro key={tabella} tabella={tabella} vincoli={{ srs_id: id(srs) }} />
    ))}
  </>
);

function SchermataEsercizio() {
  const t = usaTraduzione();
  // A row handed over by navigation is a bypass (the dashboard's deadlines): the screen
  // opens on the bypasses, and only their list takes the row, so a demand or a failure
  // with the same id is never opened in its place.
  const apriId = usaNavigazione((s) => s.apriId);
  const [iniziale] = useState(() => (apriId !== null ? "sif_bypass" : "sif_demand"));
  return (
    <Pagina titolo="nav.operations">
      <Schede
        iniziale={iniziale}
        schede={["sif_demand", "sif_bypass", "sif_failure"].map((tabella) => ({
          id: tabella,
          titolo: t(vistaDi(tabella).titolo),
          contenuto: () => <RegistroEntita tabella={tabella} apriDaNavigazione={tabella === "sif_bypass"} />,
        }))}
      />
    </Pagina>
  );
}

/**
 * Zones and conduits, each with its risks, and all the risks in a tab of their own. A row
 * handed over by navigation is a risk (the dashboard's review deadlines): the screen opens
 * on the risks, and only their list takes the row, never a zone with the same id.
 */
function SchermataCyber() {
  const t = usaTraduzione();
  const apriId = usaNavigazione((s) => s.apriId);
  const [iniziale] = useState(() => (apriId !== null ? "rischi" : "zone"));
  return (
    <Pagina titolo="nav.cybersecurity">
      <Schede
        iniziale={iniziale}
        schede={[
          {
            id: "zone",
            titolo: t("cyber.tab.zones"),
            contenuto: () => (
              <RegistroEntita
                tabella="cyber_zone"
                dettaglio={(zona) => <Sottoregistro tabella="cyber_risk" vincoli={{ zone_id: id(zona) }} />}
              />
            ),
          },
          {
            id: "rischi",
            titolo: t("cyber.tab.risks"),
            contenuto: () => <RegistroEntita tabella="cyber_risk" apriDaNavigazione />,
          },
        ]}
      />
    </Pagina>
  );
}

/**
 * The device select of a composite's components: never the composite itself nor another
 * composite (a component is a single device).
 */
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

/** The menu's register screens, by screen id. */
export const schermateRegistri: Readonly<Record<string, ComponentType>> = {
  hazards: schermata("nav.hazards", { tabella: "hazard", apriDaNavigazione: true }),
  hazop: schermata("nav.hazop", { tabella: "hazop_study", dettaglio: nodiHazop }),
  lopa: schermata("nav.lopa", {
    tabella: "lopa_scenario",
    dettaglio: (scenario) => (
      <Sottoregistro
        tabella="lopa_layer"
        vincoli={{ scenario_id: id(scenario) }}
        predefiniti={{ layer_type: "bpcs", pfd: 0.1 }}
      />
    ),
  }),
  // The matrix's cells come with the project; they are edited, never added.
  riskMatrix: schermata("nav.riskMatrix", { tabella: "risk_matrix", senzaNuovo: true }),
  cybersecurity: SchermataCyber,
  ceMatrices: schermata("nav.ceMatrices", {
    tabella: "ce_matrix",
    dettaglio: (matrice) => (
      <Sottoregistro tabella="ce_io" vincoli={{ matrix_id: id(matrice) }} predefiniti={{ io_type: "input" }} />
    ),
  }),
  devices: schermata("nav.devices", {
    tabella: "device",
    dettaglio: (dispositivo) => (
      <Sottoregistro
        tabella="device_component"
        vincoli={{ parent_id: id(dispositivo) }}
        predefiniti={{ quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: 0 }}
        controlli={{ device_id: componenteDi(id(dispositivo)) }}
      />
    ),
  }),
  srs: schermata("nav.srs", { tabella: "srs", dettaglio: srsDettaglio }),
  applicationPrograms: schermata("nav.applicationPrograms", {
    tabella: "application_program",
    apriDaNavigazione: true,
    bloccata: (p) => p.status === "released" || p.status === "superseded",
    dettaglio: (programma) => (
      <Sottoregistro tabella="application_program_sif" vincoli={{ application_program_id: id(programma) }} />
    ),
  }),
  operations: SchermataEsercizio,
  documents: schermata("nav.documents", { tabella: "document", apriDaNavigazione: true, dettaglio: documentoDettaglio }),
  fsAssessments: schermata("nav.fsAssessments", { tabella: "fs_assessment", apriDaNavigazione: true }),
  audits: schermata("nav.audits", { tabella: "fs_audit", apriDaNavigazione: true }),
  competence: schermata("nav.competence", { tabella: "competence_record", apriDaNavigazione: true }),
  modifications: schermata("nav.modifications", { tabella: "modification_request", apriDaNavigazione: true }),
};
