import { configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { messaggiFuoriContratto } from "./ponteSimulato";

// The tests run beside the whole build and the other suites: a page that renders a long
// help document can take seconds there, so the waits give up only after 10 s. A wait
// that succeeds returns as soon as its condition holds.
configure({ asyncUtilTimeout: 10_000 });

// A test whose screens sent a command the back end's table refuses fails, whatever the
// screen made of the rejection: what the window sends is what the back end takes.
afterEach(() => {
  const rifiutati = messaggiFuoriContratto();
  if (rifiutati.length > 0)
    throw new Error(
      `the back end refuses what the test sent:\n${rifiutati
        .map((r) => `  ${JSON.stringify(r.messaggio)}\n    -> ${r.rifiuto}`)
        .join("\n")}`,
    );
});
