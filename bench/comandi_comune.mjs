// The command driver for the window benchmarks: one vlm-cmd process whose requests are
// answered one line each, in order, with the time each answer took.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import readline from "node:readline";

export const mediana = (v) => {
  const o = [...v].sort((a, b) => a - b);
  const m = Math.floor(o.length / 2);
  return o.length % 2 ? o[m] : (o[m - 1] + o[m]) / 2;
};
export const ms = (v) => (v < 10 ? `${v.toFixed(3)} ms` : `${v.toFixed(1)} ms`);

// The machine's load (one-minute average) as it was at each run: its median and range.
export const caricoTesto = (carichi) =>
  `load ${mediana(carichi).toFixed(1)} (${Math.min(...carichi).toFixed(1)}–${Math.max(...carichi).toFixed(1)})`;

// Puts this process, and every process it starts from now on (Xvfb, the driver, the
// program with its web processes, vlm-cmd), on the processor it runs on now: the window's
// step and its floor are timed on the same processor, not one on a processor another guest
// of the machine slows and one on another. The processor's number, or null where the
// system does not allow it.
export function unProcessore() {
  const stato = fs.readFileSync("/proc/self/stat", "utf8");
  // The fields after the command's name in parentheses; the processor is field 39.
  const campi = stato.slice(stato.lastIndexOf(")") + 2).split(" ");
  const cpu = campi[39 - 3];
  const r = spawnSync("taskset", ["-a", "-p", "-c", cpu, String(process.pid)], { encoding: "utf8" });
  return r.status === 0 ? Number(cpu) : null;
}

// One row of a window bench's table: what was measured and its median; beside it, when
// it has them, the ratio to the floor's median and the target; and the load over its runs.
export function rigaStampa(cosa, misura, { pavimento, obiettivo, carichi } = {}) {
  let rapporto = "";
  if (pavimento) {
    const x = misura / pavimento;
    rapporto = `${x.toFixed(2)}x`;
    if (obiettivo !== undefined) rapporto += `  target <= ${obiettivo}x ${x <= obiettivo ? "met" : "NOT MET"}`;
  }
  const carico = carichi?.length ? caricoTesto(carichi) : "";
  console.log(`  ${cosa.padEnd(60)} ${ms(misura).padStart(10)}  ${rapporto.padEnd(30)} ${carico}`);
}

export class Comandi {
  constructor(vlmCmd, configurazione) {
    this.p = spawn(vlmCmd, [], {
      env: { ...process.env, VLM_CONFIG_DIR: configurazione },
      stdio: ["pipe", "pipe", "inherit"],
    });
    this.attese = [];
    readline.createInterface({ input: this.p.stdout }).on("line", (riga) => this.attese.shift()?.(riga));
  }

  // Sends a request and gives the answer's value with the time to the answer line.
  chiedi(cmd, args) {
    return new Promise((risolvi, rifiuta) => {
      const inizio = performance.now();
      this.attese.push((riga) => {
        const ms = performance.now() - inizio;
        const r = JSON.parse(riga);
        if (!Object.prototype.hasOwnProperty.call(r, "ok")) rifiuta(new Error(`${cmd}: ${riga.slice(0, 500)}`));
        else risolvi({ valore: r.ok, ms });
      });
      this.p.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
    });
  }

  async chiudi() {
    const fine = new Promise((r) => this.p.once("exit", r));
    this.p.stdin.end();
    assert.equal(await fine, 0, "vlm-cmd's exit code");
  }
}

// Opens the recent project from the start screen and signs the administrator in. Signed
// in with the initial password, the window asks at once for a new one: the benches keep
// it and close the question before they measure.
export async function accediProgettoRecente(b, s, password) {
  await b.attendiSchermata(s, "iniziale");
  await b.clic(s, "[data-recente]");
  await b.attendiSchermata(s, "accesso");
  await b.digita(s, 'input[name="uid"]', "admin");
  await b.digita(s, 'input[name="password"]', password);
  await b.clic(s, 'button[type="submit"]');
  await b.attendiSchermata(s, "guscio");
  const domanda = await b
    .attendi("the initial password's question", 10_000, async () =>
      (await b.script(s, "return document.querySelector('[data-password-iniziale]') !== null;")) ? true : undefined,
    )
    .catch(() => false);
  if (!domanda) return;
  await b.clic(s, '[data-dialogo] [data-azione="chiudi-dialogo"]');
  await b.attendi("the question closed", 10_000, async () =>
    (await b.script(s, "return document.querySelector('[data-dialogo]') === null;")) ? true : undefined,
  );
}

// The raw command and the window's step in alternating order — raw, window, window, raw,
// … — so that a change of the machine's load falls on both alike. The first round of each
// warms up and is not kept. Each step is called with the round's number; what the steps
// give is returned in two lists, in order, with the machine's load after each kept round.
export async function alterna(corse, grezzo, finestra) {
  const grezzi = [];
  const finestre = [];
  const carichi = [];
  for (let i = 0; i < corse + 1; i++) {
    const passi = i % 2 === 0 ? [grezzo, finestra] : [finestra, grezzo];
    for (const passo of passi) {
      const r = await passo(i);
      if (i > 0) (passo === grezzo ? grezzi : finestre).push(r);
    }
    if (i > 0) carichi.push(os.loadavg()[0]);
  }
  return { grezzi, finestre, carichi };
}
