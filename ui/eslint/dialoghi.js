// Rules of the interface's dialogs, whatever way their buttons are written.
//
// `uscita-dialogo`: inside the body of a shared dialog (<Dialogo onChiudi={X}>), nothing
// may reach the dialog's closing function X, neither calling it (in a handler of any
// shape: an arrow, a block, a named function of the body) nor handing it on to a button or
// a form as its way out (onClick={X}, onAnnulla={X}). A way out of the body runs through
// the dialog's own guarded exit (`AnnullaDialogo`, `EsciDialogo`, or the dialog's close
// button), which asks before it drops what was typed. Handing X on is allowed only to the
// callbacks that run after the work was saved or chosen (`onSalvato`, `onScelto`, …): by
// then nothing typed is left to lose.
//
// `overlay-fuori-dialogo`: a window-covering layer (a fixed element over the whole
// window, or one centred on it) and the dialog roles are drawn only by the shared dialog
// blocks of componenti/ui.tsx; one drawn by hand would have no guard at all.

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

/**
 * The handlers of the component around a dialog that reach its closing function: their
 * names. A handler that waits for work first (a save, a command) closes once that work is
 * done, with nothing typed left to lose, and is no way out.
 */
function alias(sorgente, elemento, chiusura) {
  const cercato = chiusura.riferimento ?? chiusura.chiamata;
  let componente = elemento.parent;
  while (
    componente &&
    !["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression"].includes(componente.type)
  )
    componente = componente.parent;
  const nomi = new Set();
  const corpo = componente && componente.body && componente.body.type === "BlockStatement" ? componente.body.body : [];
  for (const istruzione of corpo) {
    const esce = (n) => {
      const testo = sorgente.getText(n);
      return testo.includes(cercato) && !/\bawait\b|\.then\(/.test(testo);
    };
    if (istruzione.type === "FunctionDeclaration" && istruzione.id && esce(istruzione)) nomi.add(istruzione.id.name);
    if (istruzione.type !== "VariableDeclaration") continue;
    for (const d of istruzione.declarations) {
      const funzione = d.init && ["ArrowFunctionExpression", "FunctionExpression"].includes(d.init.type);
      if (funzione && d.id.type === "Identifier" && esce(d.init)) nomi.add(d.id.name);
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

/** The class tokens of a className given as a plain string or a template without expressions. */
function classiDi(valore) {
  if (!valore) return null;
  if (valore.type === "Literal" && typeof valore.value === "string") return valore.value.split(/\s+/);
  if (valore.type === "JSXExpressionContainer") return classiDi(valore.expression);
  if (valore.type === "TemplateLiteral")
    return valore.quasis
      .map((q) => q.value.cooked)
      .join(" ")
      .split(/\s+/);
  return null;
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
        else if (nome === "className") {
          const c = classiDi(nodo.value);
          if (!c || !c.includes("fixed")) return;
          const copre = c.includes("inset-0") || (c.includes("inset-x-0") && c.includes("inset-y-0"));
          const centrato = c.includes("left-1/2") && c.includes("top-1/2");
          if (copre || centrato) context.report({ node: nodo, messageId: "overlay" });
        }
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
