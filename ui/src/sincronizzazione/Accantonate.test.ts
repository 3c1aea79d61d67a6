import { describe, expect, it } from "vitest";
import type { VersioneAccantonata } from "./pull";
import { type Parametri, traduci } from "../catalogo/catalogo";
import type { Lingua } from "../catalogo/lingua";
import { avvisiAccantonate, testoAccantonata } from "./Accantonate";

// A version set aside is named with its message, its author and the reason, in words of the
// interface's language, for every reason the back end gives.

const MOTIVI = ["non_amministratore", "disattivato", "autore_sconosciuto"];

const versione = (motivo: string): VersioneAccantonata => ({
  versione: "v-1",
  creataIl: "2026-03-01T10:00:00.000000Z",
  autore: "Mario",
  messaggio: "Ruoli di Anna",
  motivo,
  modifiche: 2,
  accantonataIl: "2026-03-01T10:05:00.000000Z",
});

describe("a version set aside", () => {
  it.each(MOTIVI.flatMap((m) => (["en", "it"] as Lingua[]).map((l) => [m, l] as const)))(
    "with the reason %s is named in %s",
    (motivo, lingua) => {
      const t = (chiave: string, parametri?: Parametri) => traduci(chiave, parametri, lingua);
      const ragione = t(`sync.setAside.reason.${motivo}`);
      expect(ragione).not.toBe(`sync.setAside.reason.${motivo}`);
      const [avviso] = avvisiAccantonate(t, [versione(motivo)]);
      for (const parte of ["Ruoli di Anna", "Mario", ragione]) expect(avviso).toContain(parte);
      expect(testoAccantonata(t, versione(motivo))).toContain(ragione);
    },
  );

  it("gives one notice per version", () => {
    const t = (chiave: string, parametri?: Parametri) => traduci(chiave, parametri, "en");
    expect(avvisiAccantonate(t, [versione("disattivato"), versione("non_amministratore")])).toEqual([
      'Set aside, not pushed: version "Ruoli di Anna" by Mario, because the author is deactivated on the hub.',
      'Set aside, not pushed: version "Ruoli di Anna" by Mario, because the author is not an administrator on the hub.',
    ]);
  });
});
