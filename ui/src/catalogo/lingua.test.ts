import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { localeCorrente, useLingua } from "./lingua";
import { useTraduzione } from "./useTraduzione";

afterEach(() => useLingua.leggi().imposta("en"));

describe("the language store", () => {
  it("starts in English and tells its observers of a change", () => {
    expect(useLingua.leggi().lingua).toBe("en");
    expect(localeCorrente()).toBe("en-GB");
    const viste: string[] = [];
    const smetti = useLingua.osserva(() => viste.push(useLingua.leggi().lingua));
    useLingua.leggi().imposta("it");
    smetti();
    useLingua.leggi().imposta("en");
    expect(viste).toEqual(["it"]);
    useLingua.leggi().imposta("it");
    expect(localeCorrente()).toBe("it-IT");
  });

  it("gives components their texts in the current language", () => {
    function Titolo() {
      const t = useTraduzione();
      return createElement("h1", null, t("shell.unsaved", { count: 2 }));
    }
    expect(renderToString(createElement(Titolo))).toBe("<h1>2 unsaved changes</h1>");
    useLingua.leggi().imposta("it");
    expect(renderToString(createElement(Titolo))).toBe("<h1>2 modifiche non salvate</h1>");
  });
});
