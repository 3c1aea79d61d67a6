import ts from "typescript";
import { describe, expect, it } from "vitest";
import permessiShell from "../../libs/shell/include/shell/permessi.h?raw";
import contratto from "./comandi.gen.json";
import { ruoliDocumento } from "./docmd/logica";
import { RUOLI_AZIONE_MOC, RUOLI_AZIONE_PROGRAMMA } from "./registri/cicloVita";

// Every call of a back-end command the interface makes, read from its sources, against
// the dispatcher's command table (comandi.gen.json, written from the table itself): the
// command must exist and every argument key sent must be one the command reads. A
// misspelt name or key would otherwise be found only when the call runs (a missing
// command) or never (an extra key is ignored and the argument silently left out).
// Names with ":" are the shell's own operations and are checked against its list.

/** One call as written in the sources: command name, keys sent, where. */
interface Chiamata {
  comando: string;
  chiavi: string[];
  dove: string;
}

type Contratto = Readonly<Record<string, readonly string[]>>;

const comandi: Contratto = contratto.comandi;
const operazioniShell = new Set([...permessiShell.matchAll(/=\s*"([a-z_]+:[a-z_]*)"/g)].map((m) => m[1]));

const sorgenti = import.meta.glob<string>(["./**/*.{ts,tsx}", "!./**/*.test.{ts,tsx}", "!./prova/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

function nomeProprieta(n: ts.PropertyName): string | undefined {
  return ts.isIdentifier(n) || ts.isStringLiteral(n) ? n.text : undefined;
}

/** The members of the interface or type alias of that name declared in the file. */
function membriTipo(file: ts.SourceFile, nome: string): string[] | undefined {
  for (const d of file.statements) {
    if (ts.isInterfaceDeclaration(d) && d.name.text === nome) {
      return d.members.flatMap((m) => (m.name && nomeProprieta(m.name) ? [nomeProprieta(m.name)!] : []));
    }
    if (ts.isTypeAliasDeclaration(d) && d.name.text === nome && ts.isTypeLiteralNode(d.type)) {
      return d.type.members.flatMap((m) => (m.name && nomeProprieta(m.name) ? [nomeProprieta(m.name)!] : []));
    }
  }
  return undefined;
}

/** The keys a spread `...x` brings in: the members of the declared type of the parameter x. */
function chiaviSpread(file: ts.SourceFile, espressione: ts.Expression): string[] | undefined {
  if (!ts.isIdentifier(espressione)) return undefined;
  for (let n: ts.Node | undefined = espressione; n; n = n.parent) {
    if (!ts.isFunctionLike(n)) continue;
    const p = n.parameters.find((p) => ts.isIdentifier(p.name) && p.name.text === espressione.text);
    if (p?.type && ts.isTypeReferenceNode(p.type) && ts.isIdentifier(p.type.typeName)) {
      return membriTipo(file, p.type.typeName.text);
    }
  }
  return undefined;
}

/**
 * The calls of `invocaComando` with a literal command name in one source file. A call
 * whose arguments are not an object literal (or spread from a typed parameter) cannot be
 * checked and is reported as a problem itself.
 */
function chiamateDi(percorso: string, testo: string, problemi: string[]): Chiamata[] {
  const file = ts.createSourceFile(percorso, testo, ts.ScriptTarget.ES2022, true, ts.ScriptKind.TSX);
  const trovate: Chiamata[] = [];
  const visita = (n: ts.Node): void => {
    if (ts.isCallExpression(n) && ts.isIdentifier(n.expression) && n.expression.text === "invocaComando") {
      const [nome, argomenti] = n.arguments;
      const dove = `${percorso}:${file.getLineAndCharacterOfPosition(n.getStart()).line + 1}`;
      if (nome && ts.isStringLiteralLike(nome)) {
        const chiavi: string[] = [];
        if (argomenti && !ts.isObjectLiteralExpression(argomenti)) problemi.push(`${dove}: arguments not written out`);
        for (const p of argomenti && ts.isObjectLiteralExpression(argomenti) ? argomenti.properties : []) {
          const spread = ts.isSpreadAssignment(p) ? chiaviSpread(file, p.expression) : undefined;
          const nomeP = p.name && !ts.isSpreadAssignment(p) ? nomeProprieta(p.name) : undefined;
          if (spread) chiavi.push(...spread);
          else if (nomeP !== undefined) chiavi.push(nomeP);
          else problemi.push(`${dove}: an argument key cannot be read`);
        }
        trovate.push({ comando: nome.text, chiavi, dove });
      }
    }
    ts.forEachChild(n, visita);
  };
  visita(file);
  return trovate;
}

/** What does not match the table: unknown commands and keys the command does not read. */
function problemiContratto(chiamate: readonly Chiamata[], tabella: Contratto, shell: ReadonlySet<string>): string[] {
  const problemi: string[] = [];
  for (const c of chiamate) {
    if (c.comando.includes(":")) {
      if (!shell.has(c.comando)) problemi.push(`${c.dove}: shell operation ${c.comando} does not exist`);
      continue;
    }
    const chiavi = Object.prototype.hasOwnProperty.call(tabella, c.comando) ? tabella[c.comando] : undefined;
    if (!chiavi) {
      problemi.push(`${c.dove}: command ${c.comando} does not exist`);
      continue;
    }
    for (const k of c.chiavi) if (!chiavi.includes(k)) problemi.push(`${c.dove}: ${c.comando} does not read ${k}`);
  }
  return problemi;
}

describe("the command contract", () => {
  it("catches a misspelt command, a misspelt key and a call it cannot read", () => {
    const problemi: string[] = [];
    const chiamate = chiamateDi(
      "prova.ts",
      [
        "interface Modifica { lingua?: string; temi?: string }",
        'const a = { esci: () => invocaComando("esci"),',
        '  accedi: (uid: string, pwd: string) => invocaComando("accedi", { uid, pasword: pwd }),',
        '  elenco: (tabella: string) => invocaComando("entita_elenchi", { tabella }),',
        '  imposta: (m: Modifica) => invocaComando("imposta_preferenze", { ...m }),',
        '  finestra: () => invocaComando("finestra:chiudi_tutto"),',
        '  libero: (x: object) => invocaComando("sessione", x) };',
      ].join("\n"),
      problemi,
    );
    expect(chiamate.map((c) => c.comando)).toEqual([
      "esci",
      "accedi",
      "entita_elenchi",
      "imposta_preferenze",
      "finestra:chiudi_tutto",
      "sessione",
    ]);
    expect([...problemi, ...problemiContratto(chiamate, comandi, operazioniShell)]).toEqual([
      "prova.ts:7: arguments not written out",
      "prova.ts:3: accedi does not read pasword",
      "prova.ts:4: command entita_elenchi does not exist",
      "prova.ts:5: imposta_preferenze does not read temi",
      "prova.ts:6: shell operation finestra:chiudi_tutto does not exist",
    ]);
  });

  it("holds for every command the interface calls", () => {
    const problemi: string[] = [];
    const chiamate = Object.entries(sorgenti).flatMap(([percorso, testo]) => chiamateDi(percorso, testo, problemi));
    problemi.push(...problemiContratto(chiamate, comandi, operazioniShell));
    expect(problemi).toEqual([]);
    // The client names most of the table; the count guards against a reader finding nothing.
    const nomi = new Set(chiamate.filter((c) => !c.comando.includes(":")).map((c) => c.comando));
    expect(nomi.size).toBeGreaterThan(100);
    expect(operazioniShell.size).toBeGreaterThan(8);
  });

  it("gives every workflow action and document kind of the screens the roles the back end admits", () => {
    const vuoti = Object.entries({
      ...Object.fromEntries(Object.entries(RUOLI_AZIONE_MOC).map(([a, r]) => [`moc ${a}`, r])),
      ...Object.fromEntries(Object.entries(RUOLI_AZIONE_PROGRAMMA).map(([a, r]) => [`program ${a}`, r])),
      ...Object.fromEntries(["fsmp", "srs_overall"].map((k) => [`document ${k}`, ruoliDocumento(k)])),
    }).filter(([, r]) => r.length === 0);
    expect(vuoti).toEqual([]);
    expect(RUOLI_AZIONE_MOC.approve).toEqual(["amministratore", "project_manager"]);
  });
});
