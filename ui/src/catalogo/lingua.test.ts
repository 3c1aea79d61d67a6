import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { localeCorrente, usaLingua } from "./lingua";
import { usaTraduzione } from "./usaTraduzione";

afterEach(() => usaLingua.leggi().imposta("en"));

describe("the language store", () => {
  it("starts in English and tells its observers of a change", () => {
    expect(usaLingua.leggi().lingua).toBe("en");
    expect(localeCorrente()).toBe("en-GB");
    const viste: string[] = [];
    const smetti = usaLingua.osserva(() => viste.push(usaLingua.leggi().lingua));
    usaLingua.leggi().imposta("it");
    smetti();
    usaLingua.leggi().imposta("en");
    expect(viste).toEqual(["it"]);
    usaLingua.leggi().imposta("it");
    expect(localeCorrente()).toBe("it-IT");
  });

  it("gives components their texts in the current language", () => {
    function Titolo() {
      const t = usaTraduzione();
      return createElement("h1", null, t("shell.unsaved", { count: 2 }));
    }
    expect(renderToString(createElement(Titolo))).toBe("<h1>2 unsaved changes</h1>");
    usaLingua.leggi().imposta("it");
    expect(renderToString(createElement(Titolo))).toBe("<h1>2 modifiche non salvate</h1>");
  });
});
