import { Pencil, Plus, Trash2 } from "lucide-react";
import { useId, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { localeDi, useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { TabellaSemplice, type ColonnaTabella } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, Riquadro, Select, TestoErrore } from "../componenti/ui";
import { conferma, testoErrore } from "../ponte";
import { CampoNumero } from "../registri/campi/CampiTesto";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useValoriModulo } from "../stato/modifiche";
import { PREDEFINITI_COMPONENTE, numero } from "./costanti";

export interface ProprietaComponentiComposito {
  /** The composite library device. */
  padre: Riga;
  /** Runs after every successful change of the components. */
  onCambiato: () => void;
}

/** β as the list shows it: exactly three decimals, in the interface language's form. */
function testoBeta(v: number, lingua: Lingua): string {
  return new Intl.NumberFormat(localeDi(lingua), { minimumFractionDigits: 3, maximumFractionDigits: 3 }).format(v);
}

/** The component rows of a composite library device, with the dialog that adds or edits one. */
export function ComponentiComposito({ padre, onCambiato }: ProprietaComponentiComposito) {
  const t = useTraduzione();
  const id = Number(padre.id);
  const chiave = String(id);
  const [aperto, setAperto] = useState<Riga | null>(null);
  // The library is a file of its own: a write of the project does not load it again.
  const caricati = useCaricamento(chiave, () => api.libreriaComponenti(id), {
    dopoScritture: false,
    aggiornamento: padre.updated_at,
  });
  const componenti = caricati.dato ?? [];
  // The devices a component may be: the simple ones, never the composite itself.
  const semplici =
    useCaricamento(chiave, () => api.libreriaElenco({ soloSemplici: true }), { dopoScritture: false }).dato ?? [];

  const cambiato = () => {
    caricati.ricarica();
    onCambiato();
  };

  async function elimina(c: Riga) {
    if (!(await conferma(t("library.confirmDeleteComponent")))) return;
    if ((await tentaComando(() => api.libreriaComponenteElimina(Number(c.id)))) === FALLITO) return;
    cambiato();
  }

  return (
    <Riquadro
      titolo={t("library.components")}
      azioni={
        <Button
          size="sm"
          variant="outline"
          data-azione="aggiungi-componente"
          onClick={() => setAperto({ ...PREDEFINITI_COMPONENTE, sort_order: componenti.length })}
        >
          <Plus />
          {t("common.add")}
        </Button>
      }
    >
      <div data-componenti="" className="flex flex-col gap-2">
        <p className="text-xs text-muted-foreground">
          {t(componenti.length > 0 ? "library.componentsHint" : "library.noComponents")}
        </p>
        {componenti.length > 0 && (
          <div className="overflow-x-auto">
            <TabellaComponenti
              componenti={componenti}
              onModifica={(c) => setAperto({ ...c })}
              onElimina={(c) => void elimina(c)}
            />
          </div>
        )}
      </div>
      {aperto && (
        <DialogoComponente
          iniziale={aperto}
          padre={id}
          semplici={semplici.filter((d) => d.id !== id)}
          onChiudi={() => setAperto(null)}
          onSalvato={() => {
            setAperto(null);
            cambiato();
          }}
        />
      )}
    </Riquadro>
  );
}

/** The components as rows: position, device with its type, quantity, voting, β, and the row's actions. */
function TabellaComponenti(p: {
  componenti: readonly Riga[];
  onModifica: (c: Riga) => void;
  onElimina: (c: Riga) => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const colonne: ColonnaTabella<Riga>[] = [
    { chiave: "sort_order", titolo: "#", classe: "tabular-nums", cella: (c) => testo(c.sort_order) },
    {
      chiave: "device_id",
      titolo: t("field.device_component.device_id"),
      cella: (c) => (
        <>
          <div>{`${testo(c.device_manufacturer)} ${testo(c.device_model)}`.trim()}</div>
          <div className="text-xs text-muted-foreground">
            {etichettaEnum("device.device_type", c.device_device_type, lingua)}
          </div>
        </>
      ),
    },
    {
      chiave: "quantity",
      titolo: t("field.device_component.quantity"),
      numerica: true,
      cella: (c) => testo(c.quantity),
    },
    {
      chiave: "voting",
      titolo: t("field.device_component.voting"),
      classe: "font-mono",
      cella: (c) => testo(c.voting),
    },
    {
      chiave: "beta_factor",
      titolo: t("field.device_component.beta_factor"),
      numerica: true,
      cella: (c) => (numero(c.beta_factor) ? testoBeta(c.beta_factor, lingua) : ""),
    },
    {
      chiave: "azioni",
      titolo: "",
      classe: "whitespace-nowrap text-right",
      cella: (c) => (
        <>
          <Button
            size="icon"
            variant="ghost"
            data-azione="modifica-componente"
            title={t("common.edit")}
            aria-label={t("common.edit")}
            onClick={() => p.onModifica(c)}
          >
            <Pencil />
          </Button>
          <Button
            size="icon"
            variant="ghost"
            data-azione="elimina-componente"
            title={t("common.delete")}
            aria-label={t("common.delete")}
            onClick={() => p.onElimina(c)}
          >
            <Trash2 />
          </Button>
        </>
      ),
    },
  ];
  return (
    <TabellaSemplice
      colonne={colonne}
      righe={p.componenti}
      chiaveRiga={(c) => String(c.id)}
      attributiRiga={(c) => ({ "data-componente": String(c.id) })}
    />
  );
}

function DialogoComponente(p: {
  iniziale: Riga;
  padre: number;
  semplici: readonly Riga[];
  onChiudi: () => void;
  onSalvato: () => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const base = useId();
  const testiNonLetti = useTestiNonLetti();
  // What is typed here is guarded: closing the dialog asks first.
  const { valori: riga, imposta, id: modulo } = useValoriModulo<Riga>(p.iniziale, { altre: testiNonLetti.presenti });
  const [errore, setErrore] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);

  async function salva() {
    if (salvando) return;
    const nonLetti = testiNonLetti.nonLetti();
    setErrore(nonLetti);
    if (nonLetti !== null) return;
    setSalvando(true);
    try {
      const { id, ...dati } = riga;
      if (typeof id === "number") await api.libreriaComponenteAggiorna(id, dati);
      else await api.libreriaComponenteCrea({ ...dati, parent_id: p.padre });
      p.onSalvato();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setSalvando(false);
    }
  }

  return (
    <Dialogo
      aperto
      modulo={modulo}
      onChiudi={p.onChiudi}
      titolo={t("entity.device_component")}
      piede={
        <>
          <AnnullaDialogo data-azione="annulla-componente" />
          <Button data-azione="salva-componente" disabled={salvando} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <testiNonLetti.Ambito>
        <div data-dialogo-componente="" className="grid grid-cols-2 gap-3">
          <div className="col-span-2">
            <Etichetta htmlFor={`${base}-d`} obbligatorio>
              {t("field.device_component.device_id")}
            </Etichetta>
            <Select
              id={`${base}-d`}
              name="device_id"
              value={testo(riga.device_id)}
              onChange={(e) => imposta("device_id", e.target.value === "" ? null : Number(e.target.value))}
            >
              <option value="">{t("common.select")}</option>
              {p.semplici.map((d) => (
                <option key={String(d.id)} value={String(d.id)}>
                  {`${testo(d.manufacturer)} ${testo(d.model)} — ${etichettaEnum("device.device_type", d.device_type, lingua)}`}
                </option>
              ))}
            </Select>
          </div>
          <div>
            <Etichetta htmlFor={`${base}-q`}>{t("field.device_component.quantity")}</Etichetta>
            <CampoNumero
              id={`${base}-q`}
              name="quantity"
              intero
              etichetta={t("field.device_component.quantity")}
              valore={riga.quantity}
              onChange={(v) => imposta("quantity", v)}
            />
          </div>
          <div>
            <Etichetta htmlFor={`${base}-v`}>{t("field.device_component.voting")}</Etichetta>
            <Input
              id={`${base}-v`}
              name="voting"
              className="font-mono"
              placeholder="1oo1"
              value={testo(riga.voting)}
              onChange={(e) => imposta("voting", e.target.value)}
            />
          </div>
          <div>
            <Etichetta htmlFor={`${base}-b`}>{t("field.device_component.beta_factor")}</Etichetta>
            <CampoNumero
              id={`${base}-b`}
              name="beta_factor"
              etichetta={t("field.device_component.beta_factor")}
              valore={riga.beta_factor}
              onChange={(v) => imposta("beta_factor", v)}
            />
          </div>
          <div>
            <Etichetta htmlFor={`${base}-o`}>{t("field.device_component.sort_order")}</Etichetta>
            <CampoNumero
              id={`${base}-o`}
              name="sort_order"
              intero
              etichetta={t("field.device_component.sort_order")}
              valore={riga.sort_order}
              onChange={(v) => imposta("sort_order", v)}
            />
          </div>
          <div className="col-span-2">
            <TestoErrore testo={errore} />
          </div>
        </div>
      </testiNonLetti.Ambito>
    </Dialogo>
  );
}
