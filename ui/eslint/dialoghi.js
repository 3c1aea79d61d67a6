// Rules of the interface's dialogs, whatever way their buttons are written.
//
// `uscita-dialogo`: inside the body of a shared dialog (<Dialogo onChiudi={X}>), nothing
// may reach the dialog's closing function X, neither calling it (in a handler of any
// shape: an arrow, a block, a named function of the body) nor handing it on to a button or
// a form as its way out (onClick={X}, onAnnulla={X}). A way out of the body runs through
// the dialog's own guarded exit (`AnnullaDialogo`, `EsciDialogo`, or the dialog's close
// button), which asks before it drops what was typed. A handler of the component or a
// helper of the module that reaches X is the same way out. Handing X on is allowed only to the
// callbacks that run after the work was saved or chosen (`onSalvato`, `onScelto`, …): by
// then nothing typed is left to lose.
//
// `overlay-fuori-dialogo`: a window-covering layer (a fixed element over the whole
// window, or one centred on it) and the dialog roles are drawn only by the shared dialog
// blocks of componenti/ui.tsx; one drawn by hand would have no guard at all. Its classes
// are refused in any text of a source, not only in a className: a helper that joins
// classes would otherwise carry them past.

/** The callbacks that run once the dialog's work is done: closing then loses nothing. */
const DOPO_IL_LAVORO =
  /^on(Salvat[oa]|Creat[oa]|Scelt[oa]|Fatt[oa]|Importat[oa]|Applicat[oa]|Confermat[oa]|Eseguit[oa])$/;

function nomeElemento(n) {
  if (!n) return "";
  if (n.type === "JSXIdentifier") return n.name;
  if (n.type === "JSXMemberExpression") return `${nomeElemento(n.object)}.${n.property.name}`;
  return "";
}

function attributo(apertura, nome) {
  return apertura.attributes.find((a) => a.type === "JSXAttribute" && a.name && a.name.name === nome);
}

/** The closing function given to a dialog: its text, and for an arrow that calls one thing, that call. */
function funzioneChiusura(sorgente, espressione) {
  if (!espressione) return null;
  if (espressione.type === "Identifier" || espressione.type === "MemberExpression")
    return { riferimento: sorgente.getText(espressione), chiamata: null };
  if (espressione.type === "ArrowFunctionExpression" || espressione.type === "FunctionExpression") {
    let corpo = espressione.body;
    if (corpo.type === "BlockStatement" && corpo.body.length === 1 && corpo.body[0].type === "ExpressionStatement")
      corpo = corpo.body[0].expression;
    if (corpo.type === "UnaryExpression" && corpo.operator === "void") corpo = corpo.argument;
    if (corpo.type === "CallExpression") return { riferimento: null, chiamata: sorgente.getText(corpo) };
  }
  return null;
}

/** The name of the innermost JSX attribute a node lies in, below the dialog element. */
function attributoDi(nodo, limite) {
  for (let n = nodo.parent; n && n !== limite; n = n.parent) if (n.type === "JSXAttribute") return n.name.name;
  return null;
}

/** A reference or call inside a callback that runs once the work is done. */
function dopoIlLavoro(nodo, limite) {
  const nome = attributoDi(nodo, limite);
  return nome !== null && DOPO_IL_LAVORO.test(nome);
}

/** The named functions a list of statements declares (exported or not): name and node. */
function funzioniDichiarate(istruzioni) {
  const out = [];
  for (let istruzione of istruzioni) {
    if (istruzione.type === "ExportNamedDeclaration" || istruzione.type === "ExportDefaultDeclaration")
      istruzione = istruzione.declaration;
    if (!istruzione) continue;
    if (istruzione.type === "FunctionDeclaration" && istruzione.id)
      out.push({ nome: istruzione.id.name, nodo: istruzione });
    if (istruzione.type !== "VariableDeclaration") continue;
    for (const d of istruzione.declarations) {
      const funzione = d.init && ["ArrowFunctionExpression", "FunctionExpression"].includes(d.init.type);
      if (funzione && d.id.type === "Identifier") out.push({ nome: d.id.name, nodo: d.init });
    }
  }
  return out;
}

function eParola(testo, nome) {
  return new RegExp(`(^|[^\\w$])${nome.replace(/\$/g, "\\$")}($|[^\\w$])`).test(testo);
}

/**
 * The functions around a dialog that reach its closing function: their names. Inside the
 * component, a handler that names the closing function (or a handler already found); in
 * the module, a helper of any other function that names its last part (`onChiudi` of
 * `p.onChiudi`: the helper is handed the props) or a handler already found. A function
 * that waits for work first (a save, a command) closes once that work is done, with
 * nothing typed left to lose, and is no way out.
 */
function alias(sorgente, elemento, chiusura) {
  const cercato = chiusura.riferimento ?? chiusura.chiamata;
  // The last part of the closing function's name: `onChiudi` of `p.onChiudi`, `setAperto` of `setAperto(false)`.
  const ultimo = (chiusura.riferimento ?? chiusura.chiamata.slice(0, chiusura.chiamata.indexOf("("))).split(".").pop();
  let componente = elemento.parent;
  while (
    componente &&
    !["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression"].includes(componente.type)
  )
    componente = componente.parent;
  const corpo = componente && componente.body && componente.body.type === "BlockStatement" ? componente.body.body : [];
  let programma = elemento;
  while (programma.parent) programma = programma.parent;
  const contiene = (n) => n.range[0] <= elemento.range[0] && elemento.range[1] <= n.range[1];
  const candidati = [
    ...funzioniDichiarate(corpo).map((f) => ({ ...f, interna: true })),
    ...funzioniDichiarate(programma.body ?? [])
      .filter((f) => !contiene(f.nodo))
      .map((f) => ({ ...f, interna: false })),
  ];
  const nomi = new Set();
  for (let nuovi = true; nuovi;) {
    nuovi = false;
    for (const f of candidati) {
      if (nomi.has(f.nome)) continue;
      const testo = sorgente.getText(f.nodo);
      if (/\bawait\b|\.then\(/.test(testo)) continue;
      const raggiunge =
        (f.interna ? testo.includes(cercato) : eParola(testo, ultimo)) ||
        [...nomi].some((n) => n !== f.nome && eParola(testo, n));
      if (raggiunge) {
        nomi.add(f.nome);
        nuovi = true;
      }
    }
  }
  return nomi;
}

const usciteDialogo = {
  meta: {
    type: "problem",
    schema: [],
    messages: {
      chiamata:
        "The dialog's closing function {{x}} is reached from inside its body: a way out of a dialog goes through AnnullaDialogo or EsciDialogo, which ask before dropping what was typed.",
    },
  },
  create(context) {
    const sorgente = context.sourceCode ?? context.getSourceCode();
    return {
      JSXElement(elemento) {
        if (nomeElemento(elemento.openingElement.name) !== "Dialogo") return;
        const a = attributo(elemento.openingElement, "onChiudi");
        const valore = a && a.value && a.value.type === "JSXExpressionContainer" ? a.value.expression : null;
        const chiusura = funzioneChiusura(sorgente, valore);
        if (!chiusura) return;
        // A handler of the component that reaches the closing function is the same way out.
        const nomiAlias = alias(sorgente, elemento, chiusura);
        // The body: the children, and every attribute but onChiudi itself (a footer is body too).
        const radici = [
          ...elemento.children,
          ...elemento.openingElement.attributes.filter((x) => x !== a && x.type === "JSXAttribute"),
        ];
        const visita = (nodo) => {
          if (!nodo || typeof nodo.type !== "string") return;
          if (chiusura.chiamata && nodo.type === "CallExpression" && sorgente.getText(nodo) === chiusura.chiamata) {
            if (!dopoIlLavoro(nodo, elemento))
              context.report({ node: nodo, messageId: "chiamata", data: { x: chiusura.chiamata } });
            return;
          }
          if (
            chiusura.riferimento &&
            (nodo.type === "Identifier" || nodo.type === "MemberExpression") &&
            sorgente.getText(nodo) === chiusura.riferimento
          ) {
            if (!dopoIlLavoro(nodo, elemento))
              context.report({ node: nodo, messageId: "chiamata", data: { x: chiusura.riferimento } });
            return;
          }
          if (nodo.type === "Identifier" && nomiAlias.has(nodo.name) && !dopoIlLavoro(nodo, elemento)) {
            context.report({ node: nodo, messageId: "chiamata", data: { x: nodo.name } });
            return;
          }
          for (const chiave of Object.keys(nodo)) {
            if (chiave === "parent") continue;
            const figlio = nodo[chiave];
            if (Array.isArray(figlio)) figlio.forEach(visita);
            else if (figlio && typeof figlio.type === "string") visita(figlio);
          }
        };
        radici.forEach(visita);
      },
    };
  },
};

/** Whether class tokens draw a layer over the window: fixed over all of it, or fixed and centred on it. */
function copreFinestra(classi) {
  if (!classi.includes("fixed")) return false;
  const copre = classi.includes("inset-0") || (classi.includes("inset-x-0") && classi.includes("inset-y-0"));
  const centrato = classi.includes("left-1/2") && classi.includes("top-1/2");
  return copre || centrato;
}

/** The class tokens of a string or a template (its fixed parts), or null for another node. */
function classiTesto(nodo) {
  if (nodo.type === "Literal" && typeof nodo.value === "string") return nodo.value.split(/\s+/);
  if (nodo.type === "TemplateLiteral")
    return nodo.quasis
      .map((q) => q.value.cooked ?? "")
      .join(" ")
      .split(/\s+/);
  return null;
}

/** The class tokens of every string an expression may give (a choice, a fallback, a list), together. */
function classiEspressione(nodo) {
  if (!nodo) return [];
  const proprie = classiTesto(nodo);
  if (proprie) return proprie;
  if (nodo.type === "ConditionalExpression")
    return [...classiEspressione(nodo.consequent), ...classiEspressione(nodo.alternate)];
  if (nodo.type === "LogicalExpression") return [...classiEspressione(nodo.left), ...classiEspressione(nodo.right)];
  if (nodo.type === "ArrayExpression") return nodo.elements.flatMap((e) => classiEspressione(e));
  return [];
}

const overlayFuoriDialogo = {
  meta: {
    type: "problem",
    schema: [],
    messages: {
      overlay:
        "A layer over the whole window, or a dialog role, drawn by hand: use the shared Dialogo, whose ways out ask before dropping what was typed.",
    },
  },
  create(context) {
    return {
      JSXAttribute(nodo) {
        const nome = nodo.name && nodo.name.name;
        if (nome === "role" && nodo.value && nodo.value.type === "Literal" && /^(alert)?dialog$/.test(nodo.value.value))
          context.report({ node: nodo, messageId: "overlay" });
        else if (nome === "aria-modal") context.report({ node: nodo, messageId: "overlay" });
      },
      // The classes of such a layer, in any text of the source (a className, a helper
      // joining classes, a constant): the layer is drawn wherever the text goes.
      Literal(nodo) {
        const c = classiTesto(nodo);
        if (c && copreFinestra(c)) context.report({ node: nodo, messageId: "overlay" });
      },
      TemplateLiteral(nodo) {
        if (copreFinestra(classiTesto(nodo))) context.report({ node: nodo, messageId: "overlay" });
      },
      // Spread over the texts of one call (`classi("fixed", aperto && "inset-0")`).
      CallExpression(nodo) {
        const testi = nodo.arguments.map((a) => classiEspressione(a));
        if (testi.some((c) => copreFinestra(c))) return;
        if (copreFinestra(testi.flat())) context.report({ node: nodo, messageId: "overlay" });
      },
      Property(nodo) {
        const chiave = nodo.key && (nodo.key.name ?? nodo.key.value);
        if (chiave === "position" && nodo.value.type === "Literal" && nodo.value.value === "fixed")
          context.report({ node: nodo, messageId: "overlay" });
      },
      ImportDeclaration(nodo) {
        if (/^@radix-ui\/react-(alert-)?dialog$/.test(nodo.source.value))
          context.report({ node: nodo, messageId: "overlay" });
      },
    };
  },
};

export default { rules: { "uscita-dialogo": usciteDialogo, "overlay-fuori-dialogo": overlayFuoriDialogo } };
