// End-to-end test of the register forms in the real window, by clicks and typing: dates
// shown and typed in the interface language's form alike in list, heading and field (an
// empty date empty), numbers grouped and with the decimal comma in Italian, typed with it
// too, a text that reads as two numbers a thousand apart refused in a plain and an exponent
// field alike in both languages,
// and role names, not stored words, in version history.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina } from "./registri_comune.mjs";

await eseguiProva("real window: dates and numbers in the interface language, role names in history", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  await p.ricarica();
  await p.salvaVersione("Seeded rows");
  await p.ok("utente_crea", { dati: { uid: "mario", nome: "Mario Rossi", attivo: true, ruoli: ["team_member"] }, password: "secretpass1" });
  let n;

  // ---- Dates in the language's form: list, heading and field alike; an empty date empty.
  await p.vai("proofTests");
  await p.apriRiga("proof_test", id.proof_test);
  const prova = () =>
    p.script(`
      const c = (col) => document.querySelector('[data-modulo="proof_test"] [data-campo="' + col + '"] input');
      const riga = document.querySelector('[data-registro="proof_test"] tr[data-riga="${id.proof_test}"]');
      const th = [...document.querySelectorAll('[data-registro="proof_test"] th')].map((t) => t.getAttribute("data-colonna"));
      return { tipo: c("test_date").type, campo: c("test_date").value, lista: riga.children[th.indexOf("test_date")].textContent,
               titolo: document.querySelector('[data-registro="proof_test"] [data-dettaglio] h2').textContent };`);
  assert.deepEqual(await prova(), { tipo: "text", campo: "01/02/2024", lista: "01/02/2024", titolo: "01/02/2024" });
  await p.clicControllo("proof_test", '[data-azione="annulla"]');
  await p.clicControllo("proof_test", '[data-azione="nuovo"]');
  const vuota = await p.script(
    "const i = document.querySelector('[data-modulo=\"proof_test\"] [data-campo=\"next_test_date\"] input'); return [i.type, i.value, i.placeholder];",
  );
  assert.deepEqual(vuota, ["text", "", "dd/mm/yyyy"]);
  await p.clicControllo("proof_test", '[data-azione="annulla"]');
  await p.apriRiga("proof_test", id.proof_test);
  await p.scrivi("proof_test", "next_test_date", "15/3/2025");
  n = (await p.avvisi()).length;
  await p.clicControllo("proof_test", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  assert.equal((await p.ok("entita_leggi", { tabella: "proof_test", id: id.proof_test })).next_test_date, "2025-03-15");
  assert.equal((await p.campo("proof_test", "next_test_date")).valore, "15/03/2025");

  // ---- Numbers in Italian: grouping and decimal comma when shown, a comma when typed.
  await p.clic('select[name="lingua"] option[value="it"]');
  await p.ok("entita_aggiorna", { tabella: "device", id: id.device, dati: { lambda_du: 100, lambda_dd: 200, lambda_su: 30, lambda_sd: 0 } });
  await p.vai("devices");
  await p.apriRiga("device", id.device);
  const mtbf = await b.attendi("the derived MTBF", 20_000, async () => {
    const c = await p.campo("device", "mtbf_hours");
    return c && c.valore !== "" ? c.valore : undefined;
  });
  assert.match(mtbf, /^\d{1,3}(\.\d{3})*(,\d{1,4})?$/, `MTBF in the Italian form: ${mtbf}`);
  assert.match((await p.campo("device", "lambda_du")).valore, /^\d,\d{3}E[+-]\d{2}$/, "a scientific value with a comma");
  await p.scrivi("device", "operational_years", "2,5");
  n = (await p.avvisi()).length;
  await p.clicControllo("device", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Salvato");
  assert.equal((await p.ok("entita_leggi", { tabella: "device", id: id.device })).operational_years, 2.5);
  assert.equal((await p.campo("device", "operational_years")).valore, "2,5");

  // ---- One text never means values a thousand apart: the exponent field reads "1.500" as
  // 1.5, so the plain field refuses it and asks for one of the two; each field then shows
  // what it read in the window's form. The same in English with "1,500".
  const erroreModulo = () =>
    b.attendi("the form's error", 20_000, async () =>
      (await p.script(`return document.querySelector('[data-modulo="device"] [data-errore]')?.textContent ?? null;`)) ?? undefined,
    );
  const salvaDispositivo = async (atteso) => {
    const prima = (await p.avvisi()).length;
    await p.clicControllo("device", '[data-azione="salva"]');
    assert.equal(await p.avviso("ok", prima), atteso);
  };
  const letto = async () => await p.ok("entita_leggi", { tabella: "device", id: id.device });
  const casiAmbigui = [
    { lingua: "it", ambiguo: "1.500", messaggio: "«1500» per le migliaia o «1,5» per il numero decimale", salvato: "Salvato",
      chiari: [["1.500,25", 1500.25, "1500,25"], ["1500", 1500, "1500"]], decimale: "1,500", esponente: "1,500E+00" },
    { lingua: "en", ambiguo: "1,500", messaggio: "“1500” for the thousands or “1.5” for the decimal number", salvato: "Saved",
      chiari: [["1,500.25", 1500.25, "1500.25"], ["1500", 1500, "1500"]], decimale: "1.500", esponente: "1.500E+00" },
  ];
  for (const c of casiAmbigui) {
    await p.clic(`select[name="lingua"] option[value="${c.lingua}"]`);
    await p.scrivi("device", "operational_years", c.ambiguo);
    await p.clicControllo("device", '[data-azione="salva"]');
    const errore = await erroreModulo();
    assert.ok(errore.includes(c.ambiguo) && errore.includes(c.messaggio), `${c.lingua}: ${errore}`);
    assert.equal((await letto()).operational_years, 2.5, `${c.lingua}: nothing saved`);
    assert.equal(
      await p.script(`return document.querySelector('[data-modulo="device"] [data-campo="operational_years"] input').getAttribute("aria-invalid");`),
      "true",
    );
    for (const [testo, valore, mostrato] of c.chiari) {
      await p.scrivi("device", "operational_years", testo);
      await salvaDispositivo(c.salvato);
      assert.equal((await letto()).operational_years, valore, `${c.lingua}: ${testo}`);
      assert.equal((await p.campo("device", "operational_years")).valore, mostrato, `${c.lingua}: ${testo} shown back`);
    }
    // The exponent field reads as the plain one: the same text asks the same question,
    // the language's own decimal mark reads as a decimal.
    await p.scrivi("device", "lambda_du", c.ambiguo);
    await p.clicControllo("device", '[data-azione="salva"]');
    const erroreEsponente = await erroreModulo();
    assert.ok(erroreEsponente.includes(c.ambiguo) && erroreEsponente.includes(c.messaggio), `${c.lingua}: ${erroreEsponente}`);
    await p.scrivi("device", "lambda_du", c.decimale);
    await salvaDispositivo(c.salvato);
    assert.equal((await letto()).lambda_du, 1.5, c.lingua);
    assert.equal((await p.campo("device", "lambda_du")).valore, c.esponente, c.lingua);
    await p.scrivi("device", "operational_years", "2.5".replace(".", c.lingua === "it" ? "," : "."));
    await salvaDispositivo(c.salvato);
  }
  await p.clic('select[name="lingua"] option[value="en"]');

  // ---- Version history: roles by their names, not their stored words.
  await p.salvaVersione("New user");
  await p.vai("versions");
  await p.clic("[data-versione]");
  const ruoli = await b.attendi("the role row of the new user", 20_000, async () => {
    const v = await p.script(`
      return [...document.querySelectorAll("[data-commit]")]
        .filter((c) => c.querySelector("tr[data-campo=role]"))
        .map((c) => [c.querySelector("[data-etichetta]")?.textContent, c.querySelector("tr[data-campo=role]").children[2].textContent]);`);
    return v.length > 0 ? v : undefined;
  });
  assert.deepEqual(ruoli, [["Team member", "Team member"]]);

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
