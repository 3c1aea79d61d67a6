import { useEffect, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, Select, Textarea } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { useElencoEntita } from "../registri/elencoEntita";
import { useApp } from "../stato/app";
import { avvisaOk } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { numero } from "./logica";
import { useModificheNonSalvate } from "../stato/modifiche";

// The dialog that creates a SIF from a cause-and-effect matrix, opened from the SIF list
// (no matrix given) or from a matrix's actions (that matrix given).

interface Valori {
  matrice: number | null;
  /** The code as typed; null while it is the proposed next code. */
  codice: string | null;
  silTarget: number;
  titolo: string;
  descrizione: string;
  modo: string;
}

const INIZIALI: Valori = { matrice: null, codice: null, silTarget: 1, titolo: "", descrizione: "", modo: "low" };

/** The values a chosen matrix proposes. */
function daMatrice(v: Valori, m: Riga | undefined): Valori {
  if (!m) return { ...v };
  const sil = numero(m.sil_target);
  return {
    ...v,
    titolo: traduci("sif.fromCe.defaultTitle", { matrix: testo(m.matrix_id) }),
    descrizione: testo(m.effect_description),
    silTarget: sil !== null && sil >= 1 ? sil : 1,
  };
}

/** The next free SIF code while the dialog is open, or the reason it could not be had. */
function useProssimoCodice(aperto: boolean): { codice: string; errore: string | null } {
  const { dato } = useCaricamento(aperto ? "sif-prossimo-codice" : null, () =>
    api.sifProssimoCodice().then(
      (codice) => ({ codice: typeof codice === "string" ? codice : "", errore: null }),
      (e: unknown) => ({ codice: "", errore: testoErrore(e) }),
    ),
  );
  return dato ?? { codice: "", errore: null };
}

export function DialogoDaMatrice(p: {
  aperto: boolean;
  /** The matrix given by the opener, fixed in the dialog. */
  matrice?: number | null;
  onChiudi: () => void;
  /** Called with the new SIF's id. */
  onCreata: (sifId: number) => void;
}) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { righe: matrici } = useElencoEntita("ce_matrix");
  const [v, setV] = useState<Valori>(INIZIALI);
  const [errore, setErrore] = useState<string | null>(null);
  const [occupato, setOccupato] = useState(false);
  // Whether the user chose or typed anything since the dialog opened: closing asks first.
  const [toccato, setToccato] = useState(false);
  const modulo = useModificheNonSalvate(p.aperto && toccato);
  const data = p.matrice ?? null;
  const proposta = useProssimoCodice(p.aperto);
  const codice = v.codice ?? proposta.codice;

  // Each opening clears the error and the values and selects the given matrix.
  useEffect(() => {
    setV(p.aperto ? { ...INIZIALI, matrice: data } : INIZIALI);
    setToccato(false);
    if (p.aperto) setErrore(null);
  }, [p.aperto, data]);

  // The given matrix fills its values once its row is loaded.
  const scelta = matrici.find((m) => m.id === v.matrice);
  const [riempita, setRiempita] = useState<number | null>(null);
  useEffect(() => {
    if (!p.aperto) {
      setRiempita(null);
      return;
    }
    if (scelta && riempita !== scelta.id) {
      setRiempita(scelta.id as number);
      // Only for the matrix still chosen: a reopened dialog starts from no matrix.
      setV((x) => (x.matrice === scelta.id ? daMatrice(x, scelta) : x));
    }
  }, [p.aperto, scelta, riempita]);

  async function crea() {
    if (v.matrice === null) return;
    setErrore(null);
    setOccupato(true);
    try {
      const id = await api.sifDaMatrice(v.matrice, {
        sif_id: codice,
        title: v.titolo,
        description: v.descrizione,
        sil_target: v.silTarget,
        demand_mode: v.modo,
      });
      dopoScrittura();
      avvisaOk(traduci("sif.fromCe.created", { sif: codice }));
      p.onCreata(Number(id));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setOccupato(false);
    }
  }

  const erroreMostrato = errore ?? proposta.errore;
  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      modulo={modulo}
      titolo={t("sif.fromCe")}
      larghezza="40rem"
      piede={
        <>
          <AnnullaDialogo data-azione="annulla" />
          <Button data-azione="crea" disabled={v.matrice === null || occupato} onClick={() => void crea()}>
            {t("common.create")}
          </Button>
        </>
      }
    >
      <div data-dialogo-da-matrice="" className="flex flex-col gap-3">
        <SceltaMatrice
          matrici={matrici}
          data={data}
          valore={v.matrice}
          onScelta={(id) => {
            setToccato(true);
            setV((x) =>
              daMatrice(
                { ...x, matrice: id },
                matrici.find((m) => m.id === id),
              ),
            );
            setRiempita(id);
          }}
        />
        <CampiSif
          valori={{ ...v, codice }}
          silBloccato={(numero(scelta?.sil_target) ?? 0) >= 1}
          onValori={(cambia) => {
            setToccato(true);
            setV(cambia);
          }}
        />
        {scelta && (
          <p className="text-xs text-muted-foreground">
            {t("sif.fromCe.copied", {
              voting: [scelta.input_voting_required, scelta.logic_voting_required, scelta.output_voting_required]
                .map(testo)
                .join(" / "),
            })}
          </p>
        )}
        {erroreMostrato !== null && (
          <div data-errore="" className="rounded-md border border-destructive p-2 text-sm text-destructive">
            {erroreMostrato}
          </div>
        )}
      </div>
    </Dialogo>
  );
}

/** The matrix select: the matrices no SIF implements yet, and the given one fixed. */
function SceltaMatrice(p: {
  matrici: readonly Riga[];
  data: number | null;
  valore: number | null;
  onScelta: (id: number | null) => void;
}) {
  const t = useTraduzione();
  const { righe: sif } = useElencoEntita("sif");
  const collegate = new Set<unknown>(sif.map((s) => s.ce_matrix_id).filter((x) => typeof x === "number"));
  const offerte = p.matrici.filter((m) => !collegate.has(m.id) || m.id === p.data);
  return (
    <div>
      <Etichetta obbligatorio htmlFor="dm-matrice">
        {t("field.sif.ce_matrix_id")}
      </Etichetta>
      <Select
        id="dm-matrice"
        data-campo-dm="matrice"
        value={p.valore === null ? "" : String(p.valore)}
        disabled={p.data !== null}
        onChange={(e) => p.onScelta(e.target.value === "" ? null : Number(e.target.value))}
      >
        <option value="">{t("common.select")}</option>
        {offerte.map((m) => {
          const causa = testo(m.cause_description);
          return (
            <option key={String(m.id)} value={String(m.id)}>
              {testo(m.matrix_id)}
              {causa !== "" ? ` — ${causa.slice(0, 60)}` : ""}
            </option>
          );
        })}
      </Select>
    </div>
  );
}

/** The new SIF's code, SIL target, title, description and demand mode. */
function CampiSif(p: {
  valori: Valori & { codice: string };
  silBloccato: boolean;
  onValori: (cambia: (v: Valori) => Valori) => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const v = p.valori;
  const imposta = (campo: Partial<Valori>) => p.onValori((x) => ({ ...x, ...campo }));
  return (
    <>
      <div className="grid grid-cols-2 gap-3">
        <div>
          <Etichetta obbligatorio htmlFor="dm-codice">
            {t("field.sif.sif_id")}
          </Etichetta>
          <Input
            id="dm-codice"
            data-campo-dm="codice"
            value={v.codice}
            onChange={(e) => imposta({ codice: e.target.value })}
          />
        </div>
        <div>
          <Etichetta obbligatorio htmlFor="dm-sil">
            {t("field.sif.sil_target")}
          </Etichetta>
          <Select
            id="dm-sil"
            data-campo-dm="sil"
            value={String(v.silTarget)}
            disabled={p.silBloccato}
            onChange={(e) => imposta({ silTarget: Number(e.target.value) })}
          >
            {[1, 2, 3, 4].map((n) => (
              <option key={n} value={String(n)}>
                SIL {n}
              </option>
            ))}
          </Select>
        </div>
      </div>
      <div>
        <Etichetta obbligatorio htmlFor="dm-titolo">
          {t("field.sif.title")}
        </Etichetta>
        <Input
          id="dm-titolo"
          data-campo-dm="titolo"
          value={v.titolo}
          onChange={(e) => imposta({ titolo: e.target.value })}
        />
      </div>
      <div>
        <Etichetta htmlFor="dm-descrizione">{t("field.sif.description")}</Etichetta>
        <Textarea
          id="dm-descrizione"
          data-campo-dm="descrizione"
          value={v.descrizione}
          onChange={(e) => imposta({ descrizione: e.target.value })}
        />
      </div>
      <div>
        <Etichetta htmlFor="dm-modo">{t("field.sif.demand_mode")}</Etichetta>
        <Select id="dm-modo" data-campo-dm="modo" value={v.modo} onChange={(e) => imposta({ modo: e.target.value })}>
          {["low", "high"].map((m) => (
            <option key={m} value={m}>
              {etichettaEnum("sif.demand_mode", m, lingua)}
            </option>
          ))}
        </Select>
      </div>
    </>
  );
}
