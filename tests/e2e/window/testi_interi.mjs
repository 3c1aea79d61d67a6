// End-to-end test of texts shown whole in the real window at 1280×800, in English and in
// Italian, on the example project: a register cell cut with "…" or lying partly under a
// column kept in sight shows its whole text on hover, and a status badge is never cut
// (hazards, SIFs, SRS, application programs with a row open, verifications, validations,
// proof tests, operations), as does a column header cut or hidden at rest; a status badge
// and the marks of a SIF's state are never cut or covered, and no text in sight runs
// beneath the status column, at rest or scrolled sideways; a select box of the SIF and
// LOPA forms keeps to its column and shows its chosen text whole on hover. The "Open
// project" chooser comes up with a title of its own.
import assert from "node:assert/strict";
import { eseguiProva, RIGA_CRITICA } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

// The last register's table.
const REGISTRO = `
  const tabelle = [...document.querySelectorAll("table")].filter((t) => t.querySelector("tr[data-riga]"));
  const registro = tabelle[tabelle.length - 1];`;

// The cells of the last register's rows that cannot be read whole and carry no tooltip
// after the pointer entered them, the status cells whose badge is cut, the cells whose
// text lies under the status column kept in sight, and those whose text in sight (inside
// the boxes that clip it) runs beneath that column; whether the list is wider than its box.
const CELLE = `${REGISTRO}
  const esito = { righe: 0, stati: 0, senzaTitolo: [], badgeTagliati: [], sottoStato: 0, conTitolo: 0, coperte: [], largo: false,
    titoliTagliati: 0, titoliSenzaTitolo: [], marche: 0, marcheTagliate: [] };
  if (!registro) return esito;
  const scatola = registro.closest(".registro-scorrimento");
  const vista = scatola.getBoundingClientRect();
  esito.largo = scatola.scrollWidth > scatola.clientWidth + 1;
  // The header's titles in sight, clipped as the cells' texts, against the status title.
  const titoli = registro.querySelector(":scope > thead > tr");
  const statoTitolo = titoli.querySelector(":scope > th.registro-fissa-destra");
  for (const th of statoTitolo ? titoli.children : []) {
    if (th === statoTitolo || th.textContent.trim() === "") continue;
    const t = document.createRange();
    t.selectNodeContents(th);
    const clip = [t.getBoundingClientRect(), th.getBoundingClientRect(), ...[...th.querySelectorAll(".truncate")].map((e) => e.getBoundingClientRect())];
    const sinistra = Math.max(vista.left + scatola.clientLeft, ...clip.map((b) => b.left));
    const destra = Math.min(vista.left + scatola.clientLeft + scatola.clientWidth, ...clip.map((b) => b.right));
    const s = statoTitolo.getBoundingClientRect();
    if (destra - sinistra > 0.5 && destra > s.left + 0.5 && sinistra < s.right - 0.5)
      esito.coperte.push("header " + th.textContent.trim() + " (" + Math.round(destra - s.left) + " px)");
  }
  // A header in sight cut at rest, or partly hidden under the status column, has its whole
  // text on hover (one wholly under that column or past the list's edge cannot be pointed at).
  for (const th of titoli.children) {
    const intero = th.textContent.trim();
    if (intero === "" || th === statoTitolo) continue;
    const h = th.getBoundingClientRect();
    const bordo = Math.min(vista.left + scatola.clientLeft + scatola.clientWidth, statoTitolo?.getBoundingClientRect().left ?? Infinity);
    if (h.left >= bordo - 0.5 || h.right <= vista.left + scatola.clientLeft + 0.5) continue;
    th.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    const t = document.createRange();
    t.selectNodeContents(th);
    const tagliato = [...th.querySelectorAll(".truncate")].some((e) => e.scrollWidth > e.clientWidth)
      || (statoTitolo && t.getBoundingClientRect().right > statoTitolo.getBoundingClientRect().left + 0.5);
    if (!tagliato) continue;
    esito.titoliTagliati++;
    const suggerimenti = [th, ...th.querySelectorAll("[title]")].map((e) => e.getAttribute("title") ?? "");
    if (!suggerimenti.some((x) => x.split("\\n")[0] === intero)) esito.titoliSenzaTitolo.push(intero);
  }
  for (const tr of registro.querySelectorAll("tr[data-riga]")) {
    if (tr.closest("table") !== registro) continue;
    esito.righe++;
    // The marks of a SIF's state (incomplete, changed since verification) whole in sight:
    // inside the list's box, before the status column, not cut.
    for (const m of tr.querySelectorAll("[data-esito-sif] [data-tono]")) {
      esito.marche++;
      const r = m.getBoundingClientRect();
      const stato = tr.querySelector("td.registro-fissa-destra")?.getBoundingClientRect();
      const testoBox = m.closest(".registro-testo");
      const fine = vista.left + scatola.clientLeft + scatola.clientWidth;
      if (r.right > fine + 0.5 || (stato && r.right > stato.left + 0.5) || m.scrollWidth > m.clientWidth
        || (testoBox && testoBox.scrollWidth > testoBox.clientWidth + 0.5))
        esito.marcheTagliate.push(m.textContent);
    }
    const stato = tr.querySelector("td.registro-fissa-destra");
    for (const td of tr.children) {
      td.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
      const testo = td.textContent.trim();
      const r = document.createRange();
      r.selectNodeContents(td);
      const interno = td.querySelector(":scope > .registro-testo");
      const box = (interno ?? td).getBoundingClientRect();
      const fine = Math.min(r.getBoundingClientRect().right, box.right);
      const sotto = stato && td !== stato && testo !== "" && fine > stato.getBoundingClientRect().left + 0.5
        && box.left < stato.getBoundingClientRect().left;
      if (sotto) esito.sottoStato++;
      if (stato && td !== stato && testo !== "") {
        // The text in sight: its box within the cell's, its text box's and the list's.
        const t = r.getBoundingClientRect();
        const c = td.getBoundingClientRect();
        const sinistra = Math.max(t.left, box.left, c.left, vista.left + scatola.clientLeft);
        const destra = Math.min(t.right, box.right, c.right, vista.left + scatola.clientLeft + scatola.clientWidth);
        const s = stato.getBoundingClientRect();
        if (destra - sinistra > 0.5 && destra > s.left + 0.5 && sinistra < s.right - 0.5)
          esito.coperte.push(testo + " (" + Math.round(destra - s.left) + " px)");
      }
      const tagliato = td.scrollWidth > td.clientWidth || (interno !== null && interno.scrollWidth > interno.clientWidth) || sotto;
      const titolo = td.getAttribute("title") ?? td.querySelector("[title]")?.getAttribute("title") ?? null;
      if (tagliato && titolo === null) esito.senzaTitolo.push(testo);
      if (tagliato && titolo !== null) esito.conTitolo++;
    }
    if (stato) {
      // The badge in sight inside the list's box, not cut by its edge.
      esito.stati++;
      const fine = scatola.getBoundingClientRect().left + scatola.clientLeft + scatola.clientWidth;
      if (stato.getBoundingClientRect().right > fine + 0.5) esito.badgeTagliati.push(stato.textContent);
      const badge = stato.querySelector("[data-tono]") ?? stato;
      if (stato.scrollWidth > stato.clientWidth || badge.scrollWidth > badge.clientWidth) esito.badgeTagliati.push(stato.textContent);
    }
  }
  return esito;`;

// Scrolls the last register sideways to the fraction arguments[0] of the way (0: at rest,
// 1: fully right).
const SCORRI = `${REGISTRO}
  const scatola = registro.closest(".registro-scorrimento");
  scatola.scrollLeft = arguments[0] * (scatola.scrollWidth - scatola.clientWidth);
  return scatola.scrollLeft;`;

// The selects of the last form: those whose chosen text is wider than the box and has no
// tooltip, and how many are cut with the tooltip.
const SCELTE = `
  const moduli = [...document.querySelectorAll(arguments[0])];
  const modulo = moduli[moduli.length - 1];
  const misura = document.createElement("span");
  misura.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
  document.body.appendChild(misura);
  const esito = { scelte: 0, tagliateSenzaTitolo: [], tagliate: 0 };
  for (const sel of modulo.querySelectorAll("select")) {
    const scelta = sel.selectedOptions[0]?.text ?? "";
    if (scelta === "") continue;
    esito.scelte++;
    const s = getComputedStyle(sel);
    misura.style.font = s.font;
    misura.textContent = scelta;
    const serve = misura.getBoundingClientRect().width + parseFloat(s.paddingLeft) + parseFloat(s.paddingRight);
    if (serve > sel.getBoundingClientRect().width + 1) {
      esito.tagliate++;
      if (sel.title !== scelta) esito.tagliateSenzaTitolo.push(scelta);
    }
  }
  misura.remove();
  return esito;`;

await eseguiProva(
  "real window: cut cells whole on hover, badges whole, selects whole, models unbroken, titled chooser",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    assert.deepEqual(await p.script("return [innerWidth, innerHeight];"), [1280, 800]);

    // The open-project chooser comes up with a title of its own, and goes with Escape.
    await b.attendiSchermata(s, "iniziale");
    const prima = b.finestreSistema();
    await p.clic('[data-azione="apri"]');
    await b.tastiInFinestra("Open project", "Escape");
    await b.attendi("the chooser closed", 20_000, () =>
      b.finestreSistema().length === prima.length ? true : undefined,
    );
    assert.doesNotMatch(b.erroriProgramma(), RIGA_CRITICA);

    await progettoEsempio(b, s, p, "en");
    // A SIF changed since its verification, and one incomplete (its logic solver taken
    // away, then verified again): the widest marks of the SIF list.
    const elencoSif = await p.ok("entita_elenco", { tabella: "sif", filtri: {} });
    const idSif = (codice) => elencoSif.find((r) => r.sif_id === codice).id;
    await p.ok("entita_aggiorna", { tabella: "sif", id: idSif("SIF001"), dati: { input_beta_factor: 0.2 } });
    const logica = await p.ok("entita_elenco", {
      tabella: "sif_device",
      filtri: { sif_id: idSif("SIF006"), subsystem: "logic" },
    });
    for (const r of logica) await p.ok("entita_elimina", { tabella: "sif_device", id: r.id });
    await p.ok("sif_calcola_verifica", { sifId: idSif("SIF006") });
    await p.ricarica();
    for (const lingua of ["en", "it"]) {
      if (lingua === "it") await p.clic('select[name="lingua"] option[value="it"]');
      await b.attendi(`the page in ${lingua}`, 20_000, async () =>
        (await p.script("return document.documentElement.lang;")) === lingua ? true : undefined,
      );

      // ---- Registers: every cell whole or whole on hover, every badge whole.
      for (const [voce, tabella] of [
        ["hazards", "hazard"],
        ["sifs", "sif"],
        ["srs", "srs"],
        ["applicationPrograms", "application_program"],
        ["validations", "sil_validation"],
        ["proofTests", "proof_test"],
        ["operations", "sif_demand"],
      ]) {
        await p.vai(voce);
        const righe = await p.attendiRighe(tabella, (r) => r.length > 0, `the rows of ${voce} in ${lingua}`);
        if (voce === "applicationPrograms") {
          await p.apriRiga(tabella, righe[0].id);
          await p.attendiCss("the program's detail", `[data-modulo="${tabella}"]`);
        }
        // The marks of the SIFs' state come with their calculations, after the rows.
        if (voce === "sifs")
          await p.attendiCss("the marks of the changed and the incomplete SIF", "[data-registro] [data-modificata]");
        // The list's reference labels are read after its rows: measured once they show.
        await b.attendi(`the labels of ${voce}`, 20_000, async () =>
          (await p.script("return /#[0-9]/.test(document.querySelector('table tbody')?.textContent ?? '');"))
            ? undefined
            : true,
        );
        const esito = await p.script(CELLE);
        assert.ok(esito.righe > 0, `${voce} ${lingua}`);
        // No text in sight runs beneath the status column: at rest, halfway and fully
        // scrolled to the right (the cut follows the scroll, once the page has drawn it).
        for (const dove of [0, 0.5, 1]) {
          await p.script(SCORRI, dove);
          const e = await b
            .attendi(`${voce} in ${lingua} scrolled to ${dove}`, 20_000, async () => {
              const x = await p.script(CELLE);
              return x.coperte.length === 0 ? x : undefined;
            })
            .catch(async () => p.script(CELLE));
          assert.deepEqual(e.coperte, [], `${voce} in ${lingua} scrolled to ${dove}: texts under the status column`);
        }
        await p.script(SCORRI, 0);
        // The hazard register is wider than its box at this width: the check has a list
        // that scrolls under its status column.
        if (voce === "hazards") assert.ok(esito.largo, `the hazard register wider than its box in ${lingua}`);
        assert.deepEqual(esito.senzaTitolo, [], `${voce} in ${lingua}: cut cells without their text on hover`);
        assert.deepEqual(esito.badgeTagliati, [], `${voce} in ${lingua}: cut badges`);
        assert.deepEqual(esito.titoliSenzaTitolo, [], `${voce} in ${lingua}: cut headers without their text on hover`);
        assert.deepEqual(esito.marcheTagliate, [], `${voce} in ${lingua}: covered or cut marks of a SIF's state`);
        // The example project has a SIF changed since its verification, and the SIF list
        // is wider than its box in both languages: marks and cut headers to look at.
        if (voce === "sifs") {
          // The figure's column stays in sight at rest, before the status column, and its
          // header's tooltip names the column before its hint.
          const metrica = await p.script(`
            const th = document.querySelector('[data-registro="sif"] th[data-colonna="metrica"]');
            const stato = th.parentElement.querySelector("th.registro-fissa-destra");
            return { destra: th.getBoundingClientRect().right, stato: stato.getBoundingClientRect().left,
              testo: th.textContent.trim(), titolo: th.getAttribute("title") };`);
          assert.ok(metrica.destra <= metrica.stato + 0.5, `the figure's header in sight in ${lingua}: ${JSON.stringify(metrica)}`);
          assert.equal(metrica.titolo.split("\n")[0], metrica.testo, `the figure's header names its column on hover in ${lingua}`);
          assert.ok(esito.marche > 0, `marks in the SIF list in ${lingua}`);
          assert.ok(esito.titoliTagliati > 0, `cut headers in the SIF list in ${lingua}: ${JSON.stringify(esito)}`);
        }
        // Every row has its status in the column kept in sight.
        if (voce === "hazards" || voce === "applicationPrograms") {
          assert.equal(esito.stati, esito.righe, `${voce} in ${lingua}: status cells`);
        }
        // The hazards' titles and likelihoods are cut at this width: the check has cells to look at.
        if (voce === "hazards")
          assert.ok(esito.conTitolo > 0, `cut hazard cells in ${lingua}: ${JSON.stringify(esito)}`);
      }

      // A real pointer on a cut title gives it its whole text.
      await p.vai("hazards");
      await p.attendiRighe("hazard", (r) => r.length > 0);
      const titolo = await p.script(`
        const td = [...document.querySelectorAll('[data-registro="hazard"] tr[data-riga] td')]
          .find((c) => {
            const t = c.querySelector(":scope > .registro-testo") ?? c;
            return t.scrollWidth > t.clientWidth;
          });
        if (!td) return null;
        td.removeAttribute("title");
        td.setAttribute("data-prova-cella", "");
        return td.textContent.trim();`);
      assert.ok(titolo, `a cut title in the hazard register in ${lingua}`);
      await p.clicSu("the cut cell", "return document.querySelector('[data-prova-cella]');");
      await b.attendi("the cell's tooltip", 20_000, async () =>
        (await p.script("return document.querySelector('[data-prova-cella]')?.title ?? null;")) === titolo
          ? true
          : undefined,
      );

      // ---- Forms: the chosen text of every select whole, or whole on hover.
      for (const [voce, tabella] of [
        ["sifs", "sif"],
        ["lopa", "lopa_scenario"],
      ]) {
        await p.vai(voce);
        const righe = await p.attendiRighe(tabella, (r) => r.length > 0, `the rows of ${voce} in ${lingua}`);
        await p.apriRiga(tabella, righe[0].id);
        await p.attendiCss(`the form of ${voce}`, `[data-modulo="${tabella}"] select`);
        const esito = await b
          .attendi(`the selects of ${voce} measured`, 20_000, async () => {
            const e = await p.script(SCELTE, `[data-modulo="${tabella}"]`);
            return e.tagliateSenzaTitolo.length === 0 && e.scelte > 0 ? e : undefined;
          })
          .catch(async () => p.script(SCELTE, `[data-modulo="${tabella}"]`));
        assert.deepEqual(esito.tagliateSenzaTitolo, [], `${voce} in ${lingua}: cut choices without a tooltip`);
      }
    }
  },
  { limiteMs: 230_000 },
);
