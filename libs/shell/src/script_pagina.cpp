#include "shell/script_pagina.h"

namespace vlm {

// The bridge: `window.__vlm.invoca(name, args)` posts {"cmd", "args"} to the native
// handler and resolves with the result, or rejects with the error object or the
// shell's plain rejection text. Raw bytes arrive as a Uint8Array. The shell answers
// with plain text only, the reply's message: the answer as JSON text ({"ok"},
// {"byte"} or {"err"}), parsed here, or a rejection of the shell in words. Called with
// the options {testo: true}, an answer's value resolves as its JSON text, unparsed: the
// page then reads a long list in parts (its first rows first).
// A long answer crosses in parts, each a small message: the first reply is a line of JSON
// {"parti":N,"id":…,"lunghezza":L,"prima":B} followed by the first part of the value's
// JSON text; the bridge asks for the following parts ("risposta:parte" {id, parte}) a few
// at a time, and each comes as a line {"parte":K} followed by its text.
// Such an answer resolves as the value, or with {testo: true} as its whole text; with
// {testo: true, parti: true} as a reader: `parte()` gives the parts in order, then null,
// and `lunghezza` is the whole text's length in characters, reckoned from its first part.
// Events sent to this window: `window.__vlm.ascolta(event, f)` calls `f` with the data
// of every event of that name and returns the function that stops it. The shell hands
// an event over through `consegna(event, text)`, the data as JSON text that the page
// parses: nothing the sender wrote ever becomes script source. A listener that throws
// is reported like an uncaught error and the others still run.
// The window's close request: the page names with `window.__vlm.alChiudere(f)` the one
// function that decides, `f` answering (perhaps later) true to close, false to stay;
// the shell calls `chiediChiusura()`, which answers true when no function is named or
// when it fails, so a broken page never keeps its window open.
const char* const SCRIPT_PONTE = R"JS(
(function () {
  "use strict";
  if (window.__vlm) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var gestore = handlers && handlers.vlm;
  var inviaMessaggio = gestore ? gestore.postMessage.bind(gestore) : null;
  function daBase64(testo) {
    var s = atob(testo);
    var b = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
    return b;
  }
  function testoDi(e) {
    return e !== null && typeof e === "object" && typeof e.message === "string" ? e.message : String(e);
  }
  // A reply in parts: its first line (JSON) and the text after it; null when it has none.
  function divisa(testo) {
    var a = testo.indexOf("\n");
    if (a < 0) return null;
    try {
      var testa = JSON.parse(testo.slice(0, a));
      return testa !== null && typeof testa === "object" ? { testa: testa, corpo: testo.slice(a + 1) } : null;
    } catch (e) {
      return null;
    }
  }
  // The parts of a long answer after its first, asked for a few at a time (`IN_VOLO`
  // requests outstanding): while the page takes one part the shell is already sending the
  // next ones. They may come back in any order and are given in order. The function gives
  // the parts in order (the first included), then null; a part the shell refuses rejects
  // it with the refusal once the parts before it are given, and no later part is asked.
  var IN_VOLO = 4;
  function lettoreParti(testa, primo) {
    var arrivate = new Map([[0, { testo: primo }]]);
    var daDare = 0;
    var daChiedere = 1;
    var inVolo = 0;
    var fermo = false;
    var attesa = null;
    function servi() {
      if (attesa === null) return;
      var chi = attesa;
      if (daDare >= testa.parti) {
        attesa = null;
        return chi.risolvi(null);
      }
      var esito = arrivate.get(daDare);
      if (esito === undefined) return;
      attesa = null;
      if (esito.errore !== undefined) return chi.rifiuta(esito.errore);
      arrivate.delete(daDare);
      daDare++;
      chi.risolvi(esito.testo);
    }
    function arrivata(k, esito) {
      inVolo--;
      if (esito.errore !== undefined) fermo = true;
      arrivate.set(k, esito);
      chiedi();
      servi();
    }
    function chiedi() {
      while (!fermo && inVolo < IN_VOLO && daChiedere < testa.parti) {
        var k = daChiedere++;
        inVolo++;
        var messaggio = JSON.stringify({ cmd: "risposta:parte", args: { id: testa.id, parte: k } });
        inviaMessaggio(messaggio).then(
          arrivata.bind(null, k, { errore: "invalid answer of the shell" }),
          function (k, e) {
            var t = testoDi(e);
            var p = t.charAt(0) === "{" ? divisa(t) : null;
            if (p !== null && p.testa.parte === k) arrivata(k, { testo: p.corpo });
            else arrivata(k, { errore: t.charAt(0) === "{" ? "invalid answer of the shell" : t });
          }.bind(null, k),
        );
      }
    }
    chiedi();
    return function parte() {
      return new Promise(function (risolvi, rifiuta) {
        attesa = { risolvi: risolvi, rifiuta: rifiuta };
        servi();
      });
    };
  }
  // The whole text of an answer in parts.
  function unisci(parte) {
    var tutte = [];
    function passo(p) {
      if (p === null) return tutte.join("");
      tutte.push(p);
      return parte().then(passo);
    }
    return parte().then(passo);
  }
  function invoca(nome, argomenti, opzioni) {
    if (!inviaMessaggio) return Promise.reject("command bridge unavailable");
    var comeTesto = opzioni !== null && typeof opzioni === "object" && opzioni.testo === true;
    var aParti = comeTesto && opzioni.parti === true;
    var messaggio;
    try {
      messaggio = JSON.stringify({ cmd: String(nome), args: argomenti === undefined ? {} : argomenti });
    } catch (e) {
      return Promise.reject("invalid args for command " + String(nome) + ": " + String(e));
    }
    return inviaMessaggio(messaggio).then(
      function () {
        throw "invalid answer of the shell";
      },
      function (e) {
        var testo = testoDi(e);
        // An answer is a JSON object; anything else is the shell's refusal in words.
        if (testo.charAt(0) !== "{") throw testo;
        if (testo.lastIndexOf('{"parti":', 0) === 0) {
          var d = divisa(testo);
          if (d === null || typeof d.testa.id !== "string" || !(d.testa.parti >= 1)) throw "invalid answer of the shell";
          var parte = lettoreParti(d.testa, d.corpo);
          if (aParti) {
            var perCarattere = d.testa.prima > 0 ? d.corpo.length / d.testa.prima : 1;
            return Object.freeze({ parte: parte, lunghezza: Math.round(d.testa.lunghezza * perCarattere) });
          }
          return unisci(parte).then(function (t) {
            return comeTesto ? t : JSON.parse(t);
          });
        }
        // The shell writes a value's answer as {"ok":VALUE} and nothing else.
        if (comeTesto && testo.lastIndexOf('{"ok":', 0) === 0 && testo.charAt(testo.length - 1) === "}")
          return testo.slice(6, -1);
        var r = JSON.parse(testo);
        if (Object.prototype.hasOwnProperty.call(r, "ok")) return r.ok;
        if (Object.prototype.hasOwnProperty.call(r, "byte")) return daBase64(r.byte);
        if (Object.prototype.hasOwnProperty.call(r, "err")) throw r.err;
        throw testo;
      },
    );
  }
  var ascoltatori = new Map();
  function ascolta(evento, ascoltatore) {
    if (typeof ascoltatore !== "function") throw new TypeError("the listener is not a function");
    var nome = String(evento);
    var voce = { f: ascoltatore, attiva: true };
    var lista = ascoltatori.get(nome);
    if (!lista) ascoltatori.set(nome, (lista = []));
    lista.push(voce);
    return function () {
      if (!voce.attiva) return;
      voce.attiva = false;
      var attuale = ascoltatori.get(nome);
      var i = attuale ? attuale.indexOf(voce) : -1;
      if (i >= 0) attuale.splice(i, 1);
      if (attuale && attuale.length === 0) ascoltatori.delete(nome);
    };
  }
  function segnala(errore) {
    if (typeof reportError === "function") reportError(errore);
    else setTimeout(function () { throw errore; }, 0);
  }
  function consegna(evento, testo) {
    var lista = ascoltatori.get(String(evento));
    if (!lista) return;
    var dati = JSON.parse(String(testo));
    // The listeners of this moment, each unless an earlier one stopped it.
    lista.slice().forEach(function (voce) {
      if (!voce.attiva) return;
      try {
        voce.f.call(undefined, dati);
      } catch (e) {
        segnala(e);
      }
    });
  }
  var decideChiusura = null;
  function alChiudere(f) {
    if (typeof f !== "function") throw new TypeError("the close handler is not a function");
    decideChiusura = f;
  }
  function chiediChiusura() {
    var f = decideChiusura;
    if (!f) return Promise.resolve(true);
    return new Promise(function (risolvi) { risolvi(f()); }).then(
      function (r) { return r !== false; },
      function (e) { segnala(e); return true; },
    );
  }
  Object.defineProperty(window, "__vlm", {
    value: Object.freeze({
      invoca: invoca, ascolta: ascolta, consegna: consegna, alChiudere: alChiudere, chiediChiusura: chiediChiusura,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// What the shell runs in a window to hand it an event, with the arguments `evento` (the
// event's name) and `dati` (its data as JSON text) passed as values.
const char* const SCRIPT_CONSEGNA_EVENTO = R"JS(
var ponte = window.__vlm;
if (ponte && typeof ponte.consegna === "function") ponte.consegna(evento, dati);
)JS";

const char* const SCRIPT_RICHIESTA_CHIUSURA = R"JS(
var ponte = window.__vlm;
if (!ponte || typeof ponte.chiediChiusura !== "function") return true;
return ponte.chiediChiusura();
)JS";

// Opener: a click the page did not handle itself, with the primary button and without
// Meta or Alt, on a link that opens a new window ("_blank", its own or the document's
// base target) or made with Ctrl or Shift, to an http(s), mailto or tel address, goes
// to the system's default handler instead of the web view.
const char* const SCRIPT_OPENER = R"JS(
(function () {
  "use strict";
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var el = e.target;
    while (el && !(el instanceof HTMLAnchorElement)) el = el.parentElement;
    if (!el || !el.href) return;
    var base = document.querySelector("base[target]");
    var target = el.target || (base ? base.target : "");
    if (!(target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(el.href); } catch (_) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    window.__vlm.invoca("opener:apri_url", { url: url.href }).catch(function () {});
  });
})();
)JS";

// Dialogs: alert shows a native message box without waiting for it; confirm shows a
// native box with OK and Cancel and answers asynchronously (the page awaits it), true
// for OK. The application's pages may pass, after the text, the buttons' texts in their
// language and their theme ({okLabel, cancelLabel, theme}); other members are ignored.
const char* const SCRIPT_DIALOGHI = R"JS(
(function () {
  "use strict";
  function testo(m) { return m === undefined ? "" : String(m); }
  function argomenti(m, o) {
    var a = { message: testo(m) };
    if (o !== null && typeof o === "object") {
      ["okLabel", "cancelLabel", "theme"].forEach(function (k) {
        if (typeof o[k] === "string") a[k] = o[k];
      });
    }
    return a;
  }
  window.alert = function (m, o) {
    window.__vlm.invoca("dialog:messaggio", argomenti(m, o)).catch(function () {});
  };
  window.confirm = function (m, o) {
    return window.__vlm.invoca("dialog:conferma", argomenti(m, o)).then(function (r) { return r === true; });
  };
})();
)JS";

}  // namespace vlm
