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
// One level down, the members of a record argument (`dati` of `docmd_salva`) are checked
// against the members the command reads ("membri" of the table): the back end ignores any
// other member, so a misspelt one would be dropped without a word.

/** One call as written in the sources: command name, keys sent, where. */
interface Chiamata {
  comando: string;
  chiavi: string[];
  /** For each key whose value is an object literal or a typed parameter, its members (null: not readable). */
  membri: Record<string, string[] | null>;
  dove: string;
}

type Contratto = Readonly<Record<string, readonly string[]>>;
type ContrattoMembri = Readonly<Record<string, Readonly<Record<string, readonly string[]>>>>;

const comandi: Contratto = contratto.comandi;
const membriComandi: ContrattoMembri = contratto.membri;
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

/** Members of the named interfaces and type literals of every source file, for types imported from another file. */
type TipiNoti = ReadonlyMap<string, string[]>;

/** The members of a declared type: its name looked up in the file, then among the known types; `X | null` as X. */
function membriDelTipo(file: ts.SourceFile, tipo: ts.TypeNode, noti: TipiNoti): string[] | undefined {
  if (ts.isUnionTypeNode(tipo)) {
    const resto = tipo.types.filter((t) => !(ts.isLiteralTypeNode(t) && t.literal.kind === ts.SyntaxKind.NullKeyword));
    return resto.length === 1 ? membriDelTipo(file, resto[0], noti) : undefined;
  }
  // A list of records: the members of one of them.
  if (ts.isArrayTypeNode(tipo)) return membriDelTipo(file, tipo.elementType, noti);
  if (ts.isTypeLiteralNode(tipo)) {
    return tipo.members.flatMap((m) => (m.name && nomeProprieta(m.name) ? [nomeProprieta(m.name)!] : []));
  }
  if (ts.isTypeReferenceNode(tipo) && ts.isIdentifier(tipo.typeName)) {
    return membriTipo(file, tipo.typeName.text) ?? noti.get(tipo.typeName.text);
  }
  return undefined;
}

/** The members of the declared type of the parameter named by the expression, in the function around it. */
function membriParametro(file: ts.SourceFile, espressione: ts.Expression, noti: TipiNoti): string[] | undefined {
  if (!ts.isIdentifier(espressione)) return undefined;
  for (let n: ts.Node | undefined = espressione; n; n = n.parent) {
    if (!ts.isFunctionLike(n)) continue;
    const p = n.parameters.find((p) => ts.isIdentifier(p.name) && p.name.text === espressione.text);
    if (p) return p.type ? membriDelTipo(file, p.type, noti) : undefined;
  }
  return undefined;
}

/** The keys a spread `...x` brings in: the members of the declared type of the parameter x. */
function chiaviSpread(
  file: ts.SourceFile,
  espressione: ts.Expression,
  noti: TipiNoti = new Map(),
): string[] | undefined {
  return membriParametro(file, espressione, noti);
}

/** The members an argument's value sends: an object literal's keys, or the members of a typed parameter. */
function membriValore(file: ts.SourceFile, valore: ts.Expression, noti: TipiNoti): string[] | null {
  if (ts.isObjectLiteralExpression(valore)) {
    const membri: string[] = [];
    for (const p of valore.properties) {
      if (ts.isSpreadAssignment(p)) {
        const s = membriParametro(file, p.expression, noti);
        if (!s) return null;
        membri.push(...s);
      } else if (p.name && nomeProprieta(p.name) !== undefined) membri.push(nomeProprieta(p.name)!);
      else return null;
    }
    return membri;
  }
  return membriParametro(file, valore, noti) ?? null;
}

/** The members of every named interface and type literal of the sources, by name. */
function tipiDi(sorgentiTesto: Readonly<Record<string, string>>): TipiNoti {
  const noti = new Map<string, string[]>();
  for (const [percorso, testo] of Object.entries(sorgentiTesto)) {
    const file = ts.createSourceFile(percorso, testo, ts.ScriptTarget.ES2022, true, ts.ScriptKind.TSX);
    for (const d of file.statements) {
      const nome = ts.isInterfaceDeclaration(d) || ts.isTypeAliasDeclaration(d) ? d.name.text : undefined;
      const membri = nome ? membriTipo(file, nome) : undefined;
      if (nome && membri) noti.set(nome, membri);
    }
  }
  return noti;
}

/**
 * The calls of `invocaComando` with a literal command name in one source file. A call
 * whose arguments are not an object literal (or spread from a typed parameter) cannot be
 * checked and is reported as a problem itself.
 */
function chiamateDi(percorso: string, testo: string, problemi: string[], noti: TipiNoti = new Map()): Chiamata[] {
  const file = ts.createSourceFile(percorso, testo, ts.ScriptTarget.ES2022, true, ts.ScriptKind.TSX);
  const trovate: Chiamata[] = [];
  const visita = (n: ts.Node): void => {
    if (ts.isCallExpression(n) && ts.isIdentifier(n.expression) && n.expression.text === "invocaComando") {
      const [nome, argomenti] = n.arguments;
      const dove = `${percorso}:${file.getLineAndCharacterOfPosition(n.getStart()).line + 1}`;
      if (nome && ts.isStringLiteralLike(nome)) {
        const chiavi: string[] = [];
        const membri: Record<string, string[] | null> = {};
        if (argomenti && !ts.isObjectLiteralExpression(argomenti)) problemi.push(`${dove}: arguments not written out`);
        for (const p of argomenti && ts.isObjectLiteralExpression(argomenti) ? argomenti.properties : []) {
          const spread = ts.isSpreadAssignment(p) ? chiaviSpread(file, p.expression, noti) : undefined;
          const nomeP = p.name && !ts.isSpreadAssignment(p) ? nomeProprieta(p.name) : undefined;
          if (spread) chiavi.push(...spread);
          else if (nomeP !== undefined) chiavi.push(nomeP);
          else problemi.push(`${dove}: an argument key cannot be read`);
          if (ts.isShorthandPropertyAssignment(p)) membri[p.name.text] = membriValore(file, p.name, noti);
          else if (ts.isPropertyAssignment(p) && nomeP !== undefined)
            membri[nomeP] = membriValore(file, p.initializer, noti);
        }
        trovate.push({ comando: nome.text, chiavi, membri, dove });
      }
    }
    ts.forEachChild(n, visita);
  };
  visita(file);
  return trovate;
}

/**
 * What does not match the table: unknown commands, keys the command does not read, and
 * members of a record argument it does not read (or a record whose members cannot be read).
 */
function problemiContratto(
  chiamate: readonly Chiamata[],
  tabella: Contratto,
  shell: ReadonlySet<string>,
  membriTabella: ContrattoMembri = membriComandi,
): string[] {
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
    for (const [k, letti] of Object.entries(membriTabella[c.comando] ?? {})) {
      if (!(k in c.membri)) continue;
      const inviati = c.membri[k];
      if (inviati === null) problemi.push(`${c.dove}: ${c.comando} ${k} is sent without a declared type`);
      else
        for (const m of inviati)
          if (!letti.includes(m)) problemi.push(`${c.dove}: ${c.comando} ${k} has no member ${m}`);
    }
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

  it("catches a misspelt member of a record argument, literal or typed", () => {
    const problemi: string[] = [];
    const chiamate = chiamateDi(
      "prova.ts",
      [
        "interface Dati { titolo?: string; contenuti?: string }",
        'const a = { salva: () => invocaComando("docmd_salva", { tipo: "fsmp", dati: { contenuti: "x", titolo: "t" } }),',
        '  tipizzato: (dati: Dati | null) => invocaComando("docmd_salva", { tipo: "fsmp", dati }),',
        '  libero: (dati: Record<string, unknown>) => invocaComando("docmd_salva", { tipo: "fsmp", dati }),',
        '  giusto: (dati: Importato) => invocaComando("docmd_salva", { tipo: "fsmp", dati }) };',
      ].join("\n"),
      problemi,
      new Map([["Importato", ["titolo", "numero", "contenuto"]]]),
    );
    expect([...problemi, ...problemiContratto(chiamate, comandi, operazioniShell)]).toEqual([
      "prova.ts:2: docmd_salva dati has no member contenuti",
      "prova.ts:3: docmd_salva dati has no member contenuti",
      "prova.ts:4: docmd_salva dati is sent without a declared type",
    ]);
  });

  it("holds for every command the interface calls", () => {
    const problemi: string[] = [];
    const noti = tipiDi(sorgenti);
    const chiamate = Object.entries(sorgenti).flatMap(([percorso, testo]) =>
      chiamateDi(percorso, testo, problemi, noti),
    );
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
