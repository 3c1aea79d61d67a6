import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testoErrore } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useModificheNonSalvate } from "../stato/modifiche";
import { documentoDa, partiEspansione, testoDaSalvare, testoEditor, type DocumentoSicurezza } from "./logica";

// The state of the safety-document editor: the stored record, the edited text, title and
// number, whether they differ from it, their saving, and the preview expanded from them.

/** Quiet time after the last change before the preview is asked again. */
const ATTESA_ANTEPRIMA_MS = 400;

/**
 * The document of the kind, loaded at the start and after every write, and its edits: an
 * answer arriving while edits are in progress never replaces them, it only says that the
 * stored document changed under them (`mantenute`).
 */
export function useDocumento(tipo: string, editore: boolean) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [record, setRecord] = useState<DocumentoSicurezza | null>(null);
  const [testo, setTesto] = useState("");
  const [titolo, setTitolo] = useState("");
  const [numero, setNumero] = useState("");
  // The stored document changed under edits that were kept.
  const [mantenute, setMantenute] = useState(false);
  const [salvataggio, setSalvataggio] = useState(false);

  const salvato = useMemo(() => (record ? testoEditor(record.content) : ""), [record]);
  const modificato =
    record !== null && (testo !== salvato || titolo !== record.title || numero !== record.documentNumber);
  useModificheNonSalvate(modificato);

  // What the answers that arrive later compare against.
  const stato = useRef({ record, modificato, testo, titolo, numero });
  stato.current = { record, modificato, testo, titolo, numero };

  const prendi = (d: DocumentoSicurezza) => {
    setRecord(d);
    setTesto(testoEditor(d.content));
    setTitolo(d.title);
    setNumero(d.documentNumber);
    setMantenute(false);
  };

  const { dato } = useCaricamento(tipo, () => api.docmdLeggi(tipo));
  useEffect(() => {
    if (dato === null) return;
    const d = documentoDa(dato);
    const { record: prima, modificato: inCorso } = stato.current;
    if (!inCorso) return prendi(d);
    setRecord(d);
    if (
      prima !== null &&
      (prima.content !== d.content ||
        prima.title !== d.title ||
        prima.documentNumber !== d.documentNumber ||
        prima.updatedAt !== d.updatedAt)
    ) {
      setMantenute(true);
    }
  }, [dato]);

  const salva = async () => {
    const { record: prima, modificato: daSalvare, testo: t0, titolo: ti0, numero: n0 } = stato.current;
    if (!editore || !daSalvare || salvataggio || prima === null) return;
    setSalvataggio(true);
    try {
      const r = await tentaComando(() =>
        api.docmdSalva(tipo, { titolo: ti0, numero: n0, contenuto: testoDaSalvare(t0, prima.content) }),
      );
      if (r === FALLITO) return;
      const d = documentoDa(r);
      const ora = stato.current;
      // What was typed while the save ran stays in the editor.
      if (ora.testo === t0 && ora.titolo === ti0 && ora.numero === n0) prendi(d);
      else setRecord(d);
      dopoScrittura();
      avvisaOk(d.revision !== prima.revision ? t("docmd.newRevision", { revision: d.revision }) : t("docmd.saved"));
    } finally {
      setSalvataggio(false);
    }
  };

  return {
    record,
    testo,
    setTesto,
    titolo,
    setTitolo,
    numero,
    setNumero,
    mantenute,
    modificato,
    salvataggio,
    salva,
    prendi,
    /** The edited text now, for handlers that run after the last render. */
    testoAttuale: () => stato.current.testo,
  };
}

/** The expansions of the parts of the texts asked, for one document and one state of the data. */
interface PartiEspanse {
  tipo: string;
  record: DocumentoSicurezza;
  revisione: number;
  parti: Map<string, string>;
}

/**
 * The expansion of `testo`, part by part (partiEspansione): only the parts not expanded
 * before are sent, so a key in a long text sends one part, not the whole text. A failure
 * is the one of the first part that fails, as the whole text's expansion would give.
 */
async function espandiAParti(p: PartiEspanse, testo: string): Promise<{ espanso: string; parti: string[] }> {
  const parti = partiEspansione(testo);
  const noti = parti.map((x) => p.parti.get(x));
  const mancanti = [...new Set(parti.filter((_, i) => noti[i] === undefined))];
  const esiti = await Promise.allSettled(mancanti.map((x) => api.docmdEspandi(p.tipo, x)));
  const nuovi = new Map<string, string>();
  for (const [i, e] of esiti.entries()) {
    if (e.status === "rejected") throw e.reason;
    nuovi.set(mancanti[i], typeof e.value === "string" ? e.value : "");
    p.parti.set(mancanti[i], nuovi.get(mancanti[i]) as string);
  }
  return { espanso: parti.map((x, i) => noti[i] ?? (nuovi.get(x) as string)).join(""), parti };
}

/** The preview: asked 400 ms after the last change; only the latest answer is shown. */
export function useAnteprima(tipo: string, record: DocumentoSicurezza | null, testo: string) {
  const revisione = useApp((s) => s.revisione);
  const [anteprima, setAnteprima] = useState("");
  const [erroreAnteprima, setErroreAnteprima] = useState<string | null>(null);
  const [aggiornamento, setAggiornamento] = useState(false);
  const richiesta = useRef(0);
  const espanse = useRef<PartiEspanse | null>(null);
  // The state of `aggiornamento` as last set: setting it again at every key would draw the
  // whole editor once more after each key.
  const inCorso = useRef(false);
  useEffect(() => () => void ++richiesta.current, []);
  useEffect(() => {
    if (record === null) return;
    if (!inCorso.current) {
      inCorso.current = true;
      setAggiornamento(true);
    }
    const timer = setTimeout(() => {
      const n = ++richiesta.current;
      // The parts expanded before count only for the same document and the same data.
      let p = espanse.current;
      if (p === null || p.tipo !== tipo || p.record !== record || p.revisione !== revisione) {
        p = espanse.current = { tipo, record, revisione, parti: new Map() };
      }
      const attuali = p;
      espandiAParti(attuali, testo).then(
        ({ espanso, parti }) => {
          if (n !== richiesta.current) return;
          // Only the parts of the text shown are kept.
          const tenute = new Set(parti);
          for (const x of attuali.parti.keys()) if (!tenute.has(x)) attuali.parti.delete(x);
          setAnteprima(espanso);
          setErroreAnteprima(null);
          inCorso.current = false;
          setAggiornamento(false);
        },
        (e: unknown) => {
          if (n !== richiesta.current) return;
          setErroreAnteprima(testoErrore(e));
          inCorso.current = false;
          setAggiornamento(false);
        },
      );
    }, ATTESA_ANTEPRIMA_MS);
    return () => {
      clearTimeout(timer);
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a request counter, not a node: moving it on discards this answer
      ++richiesta.current;
    };
  }, [record, testo, tipo, revisione]);
  return { anteprima, erroreAnteprima, aggiornamento };
}
