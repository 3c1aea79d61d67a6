// End-to-end test of how the real window's web process collects its JavaScript heap: every
// collection is a whole one. The elements of a screen taken away stay in the engine until
// a collection finds their script objects unreachable; with collections of the young
// objects only, those of the screens seen before piled up over a day of work (the memory
// bench, `make bench-memoria`, shows the growth). The engine logs its collections
// (`JSC_logGC`) on the program's error output: after screens drawn and taken away and
// enough garbage to make it collect, the main web process has collected, always whole.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

// The program sets the engine's choice itself: none comes from the test's environment.
delete process.env.JSC_useGenerationalGC;
process.env.JSC_logGC = "1";

await eseguiProva("real window: the web process collects its heap whole at every collection", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");

  // The program's web processes carry the choice in their environment.
  const programma = Number(fs.readFileSync(path.join(b.cartella, "pid"), "utf8").trim());
  const web = fs
    .readdirSync("/proc")
    .filter((v) => /^\d+$/.test(v))
    .filter((v) => {
      try {
        const stat = fs.readFileSync(`/proc/${v}/stat`, "utf8");
        return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === programma &&
          fs.readFileSync(`/proc/${v}/comm`, "utf8").startsWith("WebKitWebProces");
      } catch {
        return false;
      }
    });
  assert.ok(web.length > 0, "the program has a web process");
  for (const pid of web) {
    const ambiente = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    assert.ok(ambiente.includes("JSC_useGenerationalGC=false"), `web process ${pid}: ${ambiente.filter((x) => x.startsWith("JSC_"))}`);
  }

  // Screens drawn and taken away, then garbage enough for the engine to collect.
  for (const voce of ["hazards", "devices", "sifs", "hazards"]) await p.vai(voce);
  const raccolte = () => {
    const testo = b.erroriProgramma();
    return {
      intere: (testo.match(/=> FullCollection/g) ?? []).length,
      giovani: (testo.match(/=> EdenCollection/g) ?? []).length,
    };
  };
  const viste = await b.attendi("collections of the web process", 60_000, async () => {
    await p.script("let a = []; for (let i = 0; i < 400000; i++) a.push({ i, t: 'x' + i }); a = null; return null;");
    const r = raccolte();
    return r.intere + r.giovani >= 3 ? r : undefined;
  });
  assert.deepEqual({ ...viste, intere: viste.intere > 0 }, { intere: true, giovani: 0 }, `collections seen: ${JSON.stringify(viste)}`);
  await b.chiudiProgramma(s);
});
