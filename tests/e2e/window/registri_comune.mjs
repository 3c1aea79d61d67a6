// What the register tests of the real window share: a project seeded through the page's
// bridge with at least one row for every register, and the page helpers that find a
// register's rows, open them, type into forms, read the notices and answer the system's
// confirmation box.
import assert from "node:assert/strict";
import path from "node:path";

export const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

/** The six document types that have a record of their own, with that record's required value. */
export const SOTTOTIPI = {
  procedure: { procedure_type: "operating" },
  fsmp: {},
  io_list: { list_type: "complete" },
  certificate: { certificate_type: "conformity" },
  manual: { manual_type: "user" },
  drawing: { drawing_type: "pid" },
};

// A point of an element, brought to the middle of its scrolling box, where the element
// (or a part of it) is the topmost thing, in the window's coordinates; null when none is.
const PUNTO_LIBERO = `
  const e = arguments[0];
  e.scrollIntoView({ block: "center" });
  const r = e.getBoundingClientRect();
  for (const fy of [0.5, 0.25, 0.15, 0.75]) {
    for (const fx of [0.5, 0.25, 0.75]) {
      const x = r.x + r.width * fx, y = r.y + r.height * fy;
      const sopra = document.elementFromPoint(x, y);
      if (sopra && (sopra === e || e.contains(sopra))) return [Math.round(x), Math.round(y)];
    }
  }
  return null;`;

/**
 * The helpers of one driver session: bridge calls, page scripts, clicks on the rows of a
 * register, typing into a form, notices and the system's confirmation box.
 */
export function pagina(b, s) {
  const script = (testo, ...args) => b.script(s, testo, args);
  const ok = async (nome, args) => {
    const r = await b.invoca(s, nome, args);
    assert.ok("ok" in r, `${nome} ${JSON.stringify(args)}: ${JSON.stringify(r)}`);
    return r.ok;
  };
  const presente = (css) => script("return document.querySelector(arguments[0]) !== null;", css);
  const attendiCss = (descrizione, css) =>
    b.attendi(descrizione, 20_000, async () => ((await presente(css)) ? true : undefined));
  const attendiAssente = (descrizione, css) =>
    b.attendi(descrizione, 20_000, async () => ((await presente(css)) ? undefined : true));

  // A click through the driver on the element that a page script gives. When something
  // lies over the element's middle (a list's scroll bar over its last row, its sticky
  // header over a row scrolled to the top), the pointer goes to a point of the element
  // that is free; a notice in the corner may cover it for a few seconds, and the click is
  // tried again until nothing does.
  const clicSu = async (descrizione, trova, ...args) => {
    const el = await b.attendi(descrizione, 20_000, async () => (await script(trova, ...args)) ?? undefined);
    const fine = Date.now() + 20_000;
    for (;;) {
      try {
        await b.richiesta("POST", `/session/${s}/element/${Object.values(el)[0]}/click`, {});
        return;
      } catch (e) {
        if (!/not interactable|intercepted/.test(e.message)) throw e;
        const punto = await script(PUNTO_LIBERO, el);
        if (punto) return clicNelPunto(punto);
        if (Date.now() > fine) throw e;
      }
      await b.pausa(200);
    }
  };
  const clicNelPunto = async ([x, y]) => {
    const azioni = [
      { type: "pointerMove", origin: "viewport", x, y },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await b.richiesta("POST", `/session/${s}/actions`, {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: azioni }],
    });
    await b.richiesta("DELETE", `/session/${s}/actions`);
  };
  const clic = (css) => clicSu(css, "return document.querySelector(arguments[0]);", css);

  // The rows of a register are those whose nearest register is that one: a register's
  // detail may hold the registers of the open row's own rows.
  const TROVA_REGISTRO = `
    const registri = [...document.querySelectorAll('[data-registro="' + arguments[0] + '"]')];
    const registro = registri[registri.length - 1] ?? null;`;
  const righe = (tabella) =>
    script(
      `${TROVA_REGISTRO}
       if (!registro) return null;
       return [...registro.querySelectorAll("tr[data-riga]")]
         .filter((r) => r.closest("[data-registro]") === registro)
         .map((r) => ({ id: r.getAttribute("data-riga"), selezionata: r.hasAttribute("data-selezionata") }));`,
      tabella,
    );
  const attendiRighe = (tabella, prova, descrizione = `the rows of ${tabella}`) =>
    b.attendi(descrizione, 20_000, async () => {
      const r = await righe(tabella);
      return r && prova(r) ? r : undefined;
    });
  /** Opens the row of that id in the last register of the table. */
  const apriRiga = (tabella, id) =>
    clicSu(
      `the row ${id} of ${tabella}`,
      `${TROVA_REGISTRO}
       if (!registro) return null;
       const riga = [...registro.querySelectorAll("tr[data-riga]")].find(
         (r) => r.closest("[data-registro]") === registro && r.getAttribute("data-riga") === String(arguments[1]),
       );
       return riga?.querySelector("td") ?? null;`,
      tabella,
      id,
    );
  /** A control of the last register of the table: a button of its own, not of a nested register. */
  const CONTROLLO = `
    ${TROVA_REGISTRO}
    const trovato = registro && [...registro.querySelectorAll(arguments[1])].find((e) => e.closest("[data-registro]") === registro);
    // A compact register shows its detail in a dialog, outside its own element.
    const dialoghi = [...document.querySelectorAll("[data-dialogo]")];
    const nelDialogo = dialoghi.length > 0 ? [...dialoghi[dialoghi.length - 1].querySelectorAll(arguments[1])] : [];
    return trovato ?? nelDialogo.find((e) => e.closest("[data-registro]") === null || e.closest("[data-registro]") === registro) ?? null;`;
  const controllo = (tabella, css) => script(CONTROLLO, tabella, css);
  const clicControllo = (tabella, css) => clicSu(`${css} of ${tabella}`, CONTROLLO, tabella, css);

  // The form of a table: the last one on the page (a nested register's dialog comes last).
  const TROVA_CAMPO = `
    const moduli = [...document.querySelectorAll('[data-modulo="' + arguments[0] + '"]')];
    const modulo = moduli[moduli.length - 1] ?? null;
    const campo = modulo?.querySelector('[data-campo="' + arguments[1] + '"]') ?? null;
    const controllo = campo?.querySelector("input, textarea, select") ?? null;`;
  /** The value and disabled state of a form's field. */
  const campo = (tabella, colonna) =>
    script(
      `${TROVA_CAMPO}
       return controllo ? { valore: controllo.value, disabilitato: controllo.disabled } : null;`,
      tabella,
      colonna,
    );
  /** Types a text into a form's field in place of what it holds (a select picks the option of that value). */
  const scrivi = async (tabella, colonna, testo) => {
    const el = await b.attendi(`the field ${tabella}.${colonna}`, 20_000, async () =>
      (await script(`${TROVA_CAMPO} return controllo;`, tabella, colonna)) ?? undefined,
    );
    const tag = await script(`${TROVA_CAMPO} return controllo.tagName;`, tabella, colonna);
    if (tag === "SELECT") {
      await clicSu(
        `the option ${testo} of ${tabella}.${colonna}`,
        // The box brought into the middle of its form first: a box low in a tall form
        // would open its list beyond the window's edge, where no option can be clicked.
        `${TROVA_CAMPO} controllo.scrollIntoView({ block: "center" });
         return [...controllo.options].find((o) => o.value === arguments[2]) ?? null;`,
        tabella,
        colonna,
        testo,
      );
      return;
    }
    await sostituisci(el, testo);
  };
  // What the field holds is selected; the typed text, or Backspace for none, replaces it.
  const sostituisci = async (el, testo) => {
    await script("arguments[0].focus(); arguments[0].select(); return null;", el);
    await b.richiesta("POST", `/session/${s}/element/${Object.values(el)[0]}/value`, { text: testo === "" ? "\uE003" : testo });
  };
  /** Types the query into the search box of the last register of the table. */
  const cerca = async (tabella, testo) => {
    const el = await b.attendi(`the search box of ${tabella}`, 20_000, async () =>
      (await controllo(tabella, 'input[name="ricerca"]')) ?? undefined,
    );
    await sostituisci(el, testo);
  };

  // Every notice shown since the page was loaded, in order, recorded by an observer of
  // the page: the notices stay in React's hands, shown and removed by their own timers.
  const osservaAvvisi = () =>
    script(`
      window.__avvisiVisti = [];
      // A notice moves between an open dialog and the corner: each one is noted once, by its id.
      const noti = new Set();
      const nota = (n) => {
        if (n.nodeType !== 1) return;
        const avvisi = n.matches("[data-avviso]") ? [n] : [...n.querySelectorAll("[data-avviso]")];
        for (const a of avvisi) {
          const id = a.getAttribute("data-avviso-id");
          if (noti.has(id)) continue;
          noti.add(id);
          window.__avvisiVisti.push({ tipo: a.getAttribute("data-avviso"), testo: a.textContent });
        }
      };
      document.querySelectorAll("[data-avviso]").forEach(nota);
      // The clicks the page received, told when a notice awaited does not come: a click
      // that hit nothing shows as such.
      window.__clicVisti = [];
      const nome = (x) => (x ? x.tagName + (x.getAttribute("data-azione") ? "[" + x.getAttribute("data-azione") + "]" : "") : null);
      document.addEventListener("click", (e) => {
        const t = e.target instanceof Element ? e.target : null;
        window.__clicVisti.push({ x: e.clientX, y: e.clientY, su: nome(t), pulsante: nome(t?.closest("button")) });
      }, true);
      new MutationObserver((m) => m.forEach((r) => r.addedNodes.forEach(nota))).observe(document.body, { childList: true, subtree: true });
      return null;`);
  const avvisi = () => script("return window.__avvisiVisti ?? null;");
  /** The first notice of this kind ("ok" or "errore") from the `dopo`-th on. */
  const avviso = async (tipo, dopo) => {
    try {
      return await b.attendi(`a notice of kind ${tipo}`, 20_000, async () => {
        const v = (await avvisi()).slice(dopo).find((a) => a.tipo === tipo);
        return v ? v.testo : undefined;
      });
    } catch (e) {
      const visti = JSON.stringify((await avvisi()).slice(dopo));
      const erroriModulo = JSON.stringify(await script("return [...document.querySelectorAll('[data-errore]')].map((e) => e.textContent);"));
      const clic = JSON.stringify((await script("return window.__clicVisti ?? null;"))?.slice(-3));
      throw new Error(`${e.message}; notices since: ${visti}; form errors: ${erroriModulo}; clicks: ${clic}`);
    }
  };
  const errori = async () => (await avvisi()).filter((a) => a.tipo === "errore").map((a) => a.testo);

  /**
   * Loads the page again (it finds the open project and the signed-in user) and watches
   * its notices.
   */
  const ricarica = async () => {
    // The old page is marked before it is asked to go: on a busy machine the reload may
    // come after the first look, and the old page must not pass for the new one.
    try {
      await script("window.__paginaVecchia = true; setTimeout(() => location.reload(), 0); return null;");
    } catch {
      // The page may be going away while the driver answers.
    }
    // A page going away while the driver asks ("no such frame", a callback not called
    // before the unload event) is a page not yet loaded: asked again.
    await b.attendi("the page loaded again", 20_000, async () => {
      const pronta = await script(
        "return window.__paginaVecchia === undefined && document.querySelector('[data-schermata]') !== null;",
      );
      if (!pronta) return undefined;
      await osservaAvvisi();
      return true;
    });
  };

  /** Opens a menu screen, once any dialog left open is closed. */
  const vai = async (voce) => {
    await chiudiDialoghi();
    await clic(`[data-voce="${voce}"]`);
  };
  const chiudiDialoghi = async () => {
    for (;;) {
      const n = await script("return document.querySelectorAll('[data-dialogo]').length;");
      if (n === 0) return;
      await clicSu(
        "the last dialog's close button",
        "const d = [...document.querySelectorAll('[data-dialogo]')]; return d[d.length - 1].querySelector('[data-azione=\"chiudi-dialogo\"]');",
      );
      await b.attendi("the dialog closed", 20_000, async () =>
        (await script("return document.querySelectorAll('[data-dialogo]').length;")) < n ? true : undefined,
      );
    }
  };

  // The page's confirm is the shell's native message box, which the driver cannot reach:
  // xdotool answers it with the OK button's mnemonic or Escape (Cancel). The box is the
  // one visible window of the system that was not there before.
  const rispondiConferma = async (prima, si) => {
    await b.tastiInFinestra(prima, si ? "alt+o" : "Escape");
    await b.attendi("the confirmation box closed", 20_000, () =>
      b.finestreSistema().length === prima.length ? true : undefined,
    );
  };

  /** Saves a version through the header's dialog and waits for its notice. */
  const salvaVersione = async (messaggio) => {
    const n = (await avvisi()).length;
    await clic('[data-azione="salva-versione"]');
    await b.digita(s, 'input[name="messaggio"]', messaggio);
    await clic('[data-azione="conferma-salva-versione"]');
    assert.match(await avviso("ok", n), /^Version saved/);
    await attendiAssente("the version dialog closed", "[data-dialogo]");
  };

  /** Signs out, if someone is signed in, and in again through the sign-in form. */
  const accedi = async (uid, password) => {
    if (await presente('[data-azione="esci"]')) await clic('[data-azione="esci"]');
    await b.attendiSchermata(s, "accesso");
    await b.digita(s, 'input[name="uid"]', uid);
    await b.digita(s, 'input[name="password"]', password);
    await clic('button[type="submit"]');
    try {
      await b.attendiSchermata(s, "guscio");
    } catch (e) {
      const errori = await script("return [...document.querySelectorAll('[data-errore], [data-avviso]')].map((e) => e.textContent);");
      throw new Error(`${e.message}; errors shown: ${JSON.stringify(errori)}`);
    }
    // Signed in with the initial password, the window asks at once for a new one: these
    // tests keep it and close the question.
    if (await presente("[data-password-iniziale]")) await chiudiDialoghi();
  };

  return {
    script,
    ok,
    presente,
    attendiCss,
    attendiAssente,
    clic,
    clicSu,
    righe,
    attendiRighe,
    apriRiga,
    controllo,
    clicControllo,
    campo,
    scrivi,
    cerca,
    avvisi,
    avviso,
    errori,
    ricarica,
    vai,
    chiudiDialoghi,
    rispondiConferma,
    salvaVersione,
    accedi,
  };
}

/**
 * A new project in the test's folder with the administrator signed in, through the
 * page's bridge. Gives the project file's path.
 */
export async function nuovoProgetto(b, s, p, codice) {
  await b.attendiSchermata(s, "iniziale");
  const percorso = path.join(b.cartella, `${codice}.velmaro`);
  await p.ok("progetto_crea", { percorso, dati: { name: "Impianto nord", projectCode: codice, lingua: "en" } });
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  return percorso;
}

/**
 * One row, or more, in every register through the bridge. Gives the ids by name: the
 * table's name for its row, "device_composito" for the device with components and
 * "document_<type>" for the document of each type that has a record of its own.
 */
export async function semina(p) {
  const id = {};
  const crea = async (nome, tabella, dati) => {
    const riga = await p.ok("entita_crea", { tabella, dati });
    id[nome] = riga.id ?? riga.document_id;
    return riga;
  };
  await crea("hazard", "hazard", { hazard_id: "HZ001", title: "Overpressure", severity: 3, likelihood: 3 });
  await crea("hazop_study", "hazop_study", { study_id: "HS-01", title: "Reactor area" });
  await crea("hazop_node", "hazop_node", { study_id: id.hazop_study, node_number: "N1", name: "Feed line" });
  await crea("hazop_entry", "hazop_entry", { node_id: id.hazop_node, parameter: "flow", guide_word: "no" });
  await crea("lopa_scenario", "lopa_scenario", {
    scenario_id: "LS-01",
    title: "Vessel rupture",
    initiating_event_frequency: 0.1,
    severity: 4,
    target_frequency: 1e-5,
  });
  await crea("lopa_layer", "lopa_layer", { scenario_id: id.lopa_scenario, layer_type: "bpcs", pfd: 0.1 });
  await crea("ce_matrix", "ce_matrix", { matrix_id: "CE-01" });
  await crea("ce_io", "ce_io", { matrix_id: id.ce_matrix, io_type: "input", tag_number: "PT-101" });
  await crea("device", "device", { device_type: "input", manufacturer: "Acme", model: "PT-9", sil_capable: 2 });
  await crea("device_composito", "device", {
    device_type: "input",
    manufacturer: "Acme",
    model: "Loop PT",
    sil_capable: 2,
    is_composite: 1,
  });
  await crea("device_component", "device_component", { parent_id: id.device_composito, device_id: id.device, quantity: 1, voting: "1oo1" });
  await crea("sif", "sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 });
  await crea("sif_device", "sif_device", { sif_id: id.sif, device_id: id.device, subsystem: "input" });
  await crea("srs", "srs", {
    sif_id: id.sif,
    document_number: "SRS-001",
    title: "High pressure trip SRS",
    sil_requirement: 2,
    pfd_target: 0.005,
    response_time_requirement: 2,
    proof_test_interval: 8760,
  });
  await crea("srs_revision", "srs_revision", { srs_id: id.srs, revision_number: "A", revision_date: "2024-01-10" });
  await crea("srs_comment", "srs_comment", { srs_id: id.srs, comment: "Check the trip value" });
  await crea("srs_cross_reference", "srs_cross_reference", {
    srs_id: id.srs,
    reference_type: "pid",
    reference_number: "PID-1",
    reference_title: "Feed P&ID",
  });
  await crea("cyber_zone", "cyber_zone", { code: "Z1", name: "Control network" });
  await crea("cyber_risk", "cyber_risk", { zone_id: id.cyber_zone, threat: "Malware on the engineering station" });
  await crea("application_program", "application_program", { code: "AP-1", name: "Trip logic", version: "1.0" });
  await crea("application_program_sif", "application_program_sif", { application_program_id: id.application_program, sif_id: id.sif });
  for (const [tipo, dati] of Object.entries(SOTTOTIPI)) {
    await crea(`document_${tipo}`, "document", {
      document_number: `DOC-${tipo}`,
      title: `Document ${tipo}`,
      document_type: tipo,
      revision_date: "2024-01-10",
    });
    await crea(`sottotipo_${tipo}`, `document_${tipo}`, { document_id: id[`document_${tipo}`], ...dati });
  }
  id.document = id.document_procedure;
  await crea("document_distribution", "document_distribution", {
    document_id: id.document,
    recipient_id: 1,
    distribution_date: "2024-01-12",
    distribution_method: "email",
  });
  await crea("sil_validation", "sil_validation", { sif_id: id.sif });
  await crea("proof_test", "proof_test", { sif_id: id.sif, test_date: "2024-02-01", next_test_date: "2025-02-01" });
  await crea("sif_demand", "sif_demand", { sif_id: id.sif, event_date: "2024-03-01", event_type: "test" });
  await crea("sif_bypass", "sif_bypass", { sif_id: id.sif, start_date: "2024-03-02" });
  await crea("sif_failure", "sif_failure", {
    sif_id: id.sif,
    detected_date: "2024-03-03",
    failure_mode: "safe_detected",
    detected_by: "other",
  });
  await crea("fs_assessment", "fs_assessment", { stage: 1, title: "Stage 1 assessment" });
  await crea("fs_audit", "fs_audit", { title: "Yearly audit" });
  await crea("competence_record", "competence_record", { person_name: "Mario Rossi" });
  await crea("modification_request", "modification_request", { request_number: "MR-001", title: "New trip value" });
  await crea("hazard_category", "hazard_category", { name: "Toxic release" });
  await crea("document_category", "document_category", { name: "Procedures" });
  await crea("setting", "setting", { config_type: "general", key: "site", value: "North" });
  return id;
}
