// The command driver for the window benchmarks: one vlm-cmd process whose requests are
// answered one line each, in order, with the time each answer took.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import readline from "node:readline";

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
