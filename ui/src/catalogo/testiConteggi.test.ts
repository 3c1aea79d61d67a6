import { describe, expect, it } from "vitest";
import { ErroreComando, testoErrore } from "../ponte";
import { erroreStatistiche } from "../esercizio/logica";
import { BANDE_PREDEFINITE, testoBanda } from "../sif/logica";
import { chiavePasswordIniziale } from "../stato/app";
import { etichettaCampo, etichettaEnum, traduci, type Parametri } from "./catalogo";
import type { Lingua } from "./lingua";

const t = (lingua: Lingua) => (chiave: string, parametri?: Parametri) => traduci(chiave, parametri, lingua);

describe("texts with a count", () => {
  it.each<[string, Parametri, string, string]>([
    ["riskMatrix.hazardCount", { count: 1 }, "1 hazard", "1 pericolo"],
    ["riskMatrix.hazardCount", { count: 2 }, "2 hazards", "2 pericoli"],
    ["sif.devices.channels", { count: 1 }, "1 channel", "1 canale"],
    ["sif.devices.channels", { count: 0 }, "0 channels", "0 canali"],
    [
      "operations.activeBypassBanner",
      { active: 1, overdue: 0, count: 1 },
      "1 active bypass, 0 past the planned end.",
      "1 bypass attivo, 0 oltre la fine prevista.",
    ],
    [
      "registers.dashboard.activeBypasses",
      { active: 3, overdue: 1, count: 3 },
      "3 active bypasses, 1 past the planned end",
      "3 bypass attivi, 1 oltre la fine prevista",
    ],
    ["operations.bypassCount", { active: 1, overdue: 1 }, "1 active, 1 overdue", "attivi: 1, scaduti: 1"],
    [
      "operations.bypassClosedLate",
      { days: 1, count: 1 },
      "Bypass closed 1 day after the planned end.",
      "Bypass chiuso 1 giorno dopo la fine prevista.",
    ],
    [
      "registers.dashboard.mocToVerify",
      { count: 1 },
      "1 implemented modification to verify",
      "1 modifica attuata da verificare",
    ],
    [
      "sync.pushed",
      { versions: 1, count: 1, revision: 4 },
      "Pushed 1 version: the hub is at revision 4.",
      "Inviata 1 versione: l'hub è alla revisione 4.",
    ],
    ["report.pages", { count: 1 }, "1 page", "1 pagina"],
  ])("%s with %j", (chiave, parametri, en, it_) => {
    expect(t("en")(chiave, parametri)).toBe(en);
    expect(t("it")(chiave, parametri)).toBe(it_);
  });

  it("leaves no '(s)' in an English text with a count", () => {
    for (const chiave of [
      "ap.sifWithoutProgram",
      "sync.normalized",
      "registers2.dashboard.zoneSl",
      "fsa.independence.short",
    ]) {
      expect(traduci(chiave, { count: 2, user: "u", sifs: "" }, "en")).not.toContain("(s)");
    }
  });
});

describe("texts that name internals", () => {
  it("names the period's ends by their labels in the error of the statistics", () => {
    for (const lingua of ["en", "it"] as const) {
      const errore = erroreStatistiche(new ErroreComando("validation.date_order", { field: "al", after: "dal" }), {
        dal: traduci("operations.from", undefined, lingua),
        al: traduci("operations.to", undefined, lingua),
      });
      const testo = testoErrore(errore, t(lingua));
      expect(testo).toBe(
        lingua === "en"
          ? "To cannot be earlier than From."
          : traduci(
              "error.validation.date_order",
              { field: traduci("operations.to", undefined, "it"), after: traduci("operations.from", undefined, "it") },
              "it",
            ),
      );
      expect(testo).not.toMatch(/\bDal\b.*\bAl\b|\bAl\b cannot/);
    }
    expect(etichettaCampo("To")).toBe("To");
  });

  it("shows a stored value without a label as stored", () => {
    expect(etichettaEnum("device.device_type", "sensor", "en")).toBe("sensor");
    expect(etichettaEnum("device.device_type", "sensor", "it")).toBe("sensor");
    expect(etichettaEnum("device.device_type", "input", "en")).not.toContain("enum.");
  });

  it("names the voting in the sentence on the internal fault tolerance", () => {
    expect(traduci("calc.hftInternal", { voting: "1oo1", interno: 1 }, "en")).toBe(
      "The voting 1oo1 gives the fault tolerance of the subsystem; the devices add an internal HFT of 1.",
    );
  });
});

describe("band limits", () => {
  it("are written in the interface's number form", () => {
    expect(testoBanda(2, "PFDavg", BANDE_PREDEFINITE.low, "en")).toBe("1E-03 ≤ PFDavg < 1E-02");
    expect(testoBanda(2, "PFH", BANDE_PREDEFINITE.high, "it")).toBe("1E-07 ≤ PFH < 1E-06");
    expect(testoBanda(0, "PFDavg", BANDE_PREDEFINITE.low, "en")).toBe("");
  });
});

describe("the initial password in the texts", () => {
  it("is named while the built-in one holds, and pointed to when the installation sets one", () => {
    expect(traduci(chiavePasswordIniziale("newProject.defaultAdmin", true), undefined, "en")).toContain(
      "admin / tuvel",
    );
    expect(traduci(chiavePasswordIniziale("example.credentialsHint", true), undefined, "it")).toContain("tuvel");
    expect(traduci(chiavePasswordIniziale("example.credentialsHint", true), undefined, "en")).toContain(
      "Change password",
    );
    for (const lingua of ["en", "it"] as const) {
      for (const k of ["newProject.defaultAdmin", "example.credentialsHint", "quorvan.usersWithoutPasswordHint"]) {
        const testo = traduci(chiavePasswordIniziale(k, false), undefined, lingua);
        expect(testo).not.toContain("tuvel");
        expect(testo).toMatch(/installation|installazione/);
      }
    }
  });
});
