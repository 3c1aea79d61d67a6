import { describe, expect, it } from "vitest";
import {
  type AnteprimaPull,
  argomentiApplica,
  bloccoApplica,
  chiaveConflitto,
  chiaveRiga,
  type Lato,
  pacchettiDaRicevere,
  testoValore,
} from "./pull";

const riga = (entity: string, uid: string, inConflitto = false) => ({
  entity,
  entityGlobalUid: uid,
  etichetta: uid,
  eNuova: false,
  eliminata: false,
  campi: [],
  inConflitto,
});

// Two field conflicts on one hazard, a delete conflict on a SIF, one clean row.
const ANTEPRIMA: AnteprimaPull = {
  pacchetti: 2,
  revisioneHub: 5,
  versioni: [],
  righe: [riga("hazard", "h1", true), riga("sif", "s1", true), riga("lopa_scenario", "l1")],
  conflitti: [
    {
      entity: "hazard",
      entityGlobalUid: "h1",
      tipo: { tipo: "campoDiverso", campo: "title", valoreMio: "A", valoreLoro: "B" },
    },
    {
      entity: "hazard",
      entityGlobalUid: "h1",
      tipo: { tipo: "campoDiverso", campo: "notes", valoreMio: null, valoreLoro: "x" },
    },
    {
      entity: "sif",
      entityGlobalUid: "s1",
      tipo: {
        tipo: "eliminaVsModifica",
        latoElimina: "loro",
        righeRimosse: 1,
        figli: [{ entity: "srs", entityGlobalUid: "r1", etichetta: "SRS-1" }],
      },
    },
  ],
  modificheNonSalvate: 0,
};
const [titolo, note, elimina] = ANTEPRIMA.conflitti;

describe("pull application", () => {
  it.each<[string, [number, Lato][], string[], AnteprimaPull, string | null]>([
    ["no answer", [], [], ANTEPRIMA, "sync.chooseAll"],
    [
      "one field left",
      [
        [0, "mio"],
        [2, "loro"],
      ],
      [],
      ANTEPRIMA,
      "sync.chooseAll",
    ],
    [
      "all answered",
      [
        [0, "mio"],
        [1, "loro"],
        [2, "mio"],
      ],
      [],
      ANTEPRIMA,
      null,
    ],
    ["the hazard excluded, the SIF answered", [[2, "loro"]], [chiaveRiga(titolo)], ANTEPRIMA, null],
    [
      "unsaved changes",
      [
        [0, "mio"],
        [1, "loro"],
        [2, "mio"],
      ],
      [],
      { ...ANTEPRIMA, modificheNonSalvate: 3 },
      "sync.unsavedBlock",
    ],
  ])("%s", (_n, risposte, esclusi, a, atteso) => {
    const m = new Map(risposte.map(([i, l]) => [chiaveConflitto(ANTEPRIMA.conflitti[i]), l]));
    expect(bloccoApplica(a, m, new Set(esclusi))).toBe(atteso);
  });

  it("sends one answer per answered conflict of a selected record, the field only for field conflicts", () => {
    const risposte = new Map<string, Lato>([
      [chiaveConflitto(titolo), "mio"],
      [chiaveConflitto(note), "loro"],
      [chiaveConflitto(elimina), "loro"],
    ]);
    expect(argomentiApplica(ANTEPRIMA, risposte, new Set())).toEqual({
      risoluzioni: [
        { entity: "hazard", entityGlobalUid: "h1", campo: "title", lato: "mio" },
        { entity: "hazard", entityGlobalUid: "h1", campo: "notes", lato: "loro" },
        { entity: "sif", entityGlobalUid: "s1", lato: "loro" },
      ],
      escludi: [],
    });
    // An excluded record sends no answer, only its exclusion; a clean row can be excluded too.
    const esclusi = new Set([chiaveRiga(titolo), chiaveRiga(ANTEPRIMA.righe[2])]);
    expect(argomentiApplica(ANTEPRIMA, risposte, esclusi)).toEqual({
      risoluzioni: [{ entity: "sif", entityGlobalUid: "s1", lato: "loro" }],
      escludi: [
        { entity: "hazard", entityGlobalUid: "h1" },
        { entity: "lopa_scenario", entityGlobalUid: "l1" },
      ],
    });
  });

  it("counts packages to pull and shows values", () => {
    expect(pacchettiDaRicevere(7, 4)).toBe(3);
    expect(pacchettiDaRicevere(null, 4)).toBeNull();
    expect(testoValore(null, "(empty)")).toBe("(empty)");
    expect(testoValore(2.5, "-")).toBe("2.5");
    expect(testoValore({ a: 1 }, "-")).toBe('{"a":1}');
  });
});
