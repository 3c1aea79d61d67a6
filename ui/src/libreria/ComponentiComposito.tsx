import { Pencil, Plus, Trash2 } from "lucide-react";
import { useEffect, useId, useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { localeDi, useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Dialogo, Etichetta, Input, Riquadro, Select, TestoErrore } from "../componenti/ui";
import { conferma, testoErrore } from "../ponte";
import { CampoNumero } from "../registri/campi/CampiTesto";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { apiLibreria } from "./apiLibreria";
import { PREDEFINITI_COMPONENTE, numero } from "./costanti";

export interface ProprietaComponentiComposito {
  /** The composite library device. */
  padre: Riga;
  /** Runs after every successful change of the components. */
  onCambiato: () => void;
}

function testo(v: unknown): string {
  return v === null || v === undefined ? "" : String(v);
}

/** β as the list shows it: exactly three decimals, in the interface language's form. */
function testoBeta(v: number, lingua: Lingua): string {
  return new Intl.NumberFormat(localeDi(lingua), { minimumFractionDigits: 3, maximumFractionDigits: 3 }).format(v);
}

/** The component rows of a composite library device, with the dialog that adds or edits one. */
export function ComponentiComposito({ padre, onCambiato }: ProprietaComponentiComposito) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const id = Number(padre.id);
  const [componenti, setComponenti] = useState<Riga[]>([]);
  const [semplici, setSemplici] = useState<Riga[]>([]);
  const [aperto, setAperto] = useState<Riga | null>(null);
  const [ricarica, setRicarica] = useState(0);

  useEffect(() => {
    let valido = true;
    void tentaComando(() => apiLibreria.componenti(id)).then((r) => {
      if (valido && r !== FALLITO) setComponenti(Array.isArray(r) ? r : []);
    });
    return () => {
      valido = false;
    };
  }, [id, padre.updated_at, ricarica]);

  // The devices a component may be: the simple ones, never the composite itself.
  useEffect(() => {
    let valido = true;
    void tentaComando(() => apiLibreria.elenco({ soloSemplici: true })).then((r) => {
      if (valido && r !== FALLITO) setSemplici((Array.isArray(r) ? r : []).filter((d) => d.id !== id));
    });
    return () => {
      valido = false;
    };
  }, [id]);

  const cambiato = () => {
    setRicarica((n) => n + 1);
    onCambiato();
  };

  async function elimina(c: Riga) {
    if (!(await conferma(t("library.confirmDeleteComponent")))) return;
    if ((await tentaComando(() => apiLibreria.componenteElimina(Number(c.id)))) === FALLITO) return;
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
            <table className="w-full text-sm">
              <thead className="text-left text-xs text-muted-foreground">
                <tr>
                  <th className="px-2 py-1 font-medium">#</th>
                  <th className="px-2 py-1 font-medium">{t("field.device_component.device_id")}</th>
                  <th className="px-2 py-1 text-right font-medium">{t("field.device_component.quantity")}</th>
                  <th className="px-2 py-1 font-medium">{t("field.device_component.voting")}</th>
                  <th className="px-2 py-1 text-right font-medium">{t("field.device_component.beta_factor")}</th>
                  <th className="px-2 py-1" />
                </tr>
              </thead>
              <tbody>
                {componenti.map((c) => (
                  <tr key={String(c.id)} data-componente={String(c.id)} className="border-t">
                    <td className="px-2 py-1 tabular-nums">{testo(c.sort_order)}</td>
                    <td className="px-2 py-1">
                      <div>{`${testo(c.device_manufacturer)} ${testo(c.device_model)}`.trim()}</div>
                      <div className="text-xs text-muted-foreground">
                        {etichettaEnum("device.device_type", c.device_device_type, lingua)}
                      </div>
                    </td>
                    <td className="px-2 py-1 text-right tabular-nums">{testo(c.quantity)}</td>
                    <td className="px-2 py-1 font-mono">{testo(c.voting)}</td>
                    <td className="px-2 py-1 text-right tabular-nums">
                      {numero(c.beta_factor) ? testoBeta(c.beta_factor, lingua) : ""}
                    </td>
                    <td className="whitespace-nowrap px-2 py-1 text-right">
                      <Button
                        size="icon"
                        variant="ghost"
                        data-azione="modifica-componente"
                        title={t("common.edit")}
                        aria-label={t("common.edit")}
                        onClick={() => setAperto({ ...c })}
                      >
                        <Pencil />
                      </Button>
                      <Button
                        size="icon"
                        variant="ghost"
                        data-azione="elimina-componente"
                        title={t("common.delete")}
                        aria-label={t("common.delete")}
                        onClick={() => void elimina(c)}
                      >
                        <Trash2 />
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
      {aperto && (
        <DialogoComponente
          iniziale={aperto}
          padre={id}
          semplici={semplici}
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
  const [riga, setRiga] = useState<Riga>(p.iniziale);
  const [errore, setErrore] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);
  const imposta = (c: string, v: unknown) => setRiga((r) => ({ ...r, [c]: v }));
  const testiNonLetti = useTestiNonLetti();

  async function salva() {
    if (salvando) return;
    const nonLetti = testiNonLetti.nonLetti();
    setErrore(nonLetti);
    if (nonLetti !== null) return;
    setSalvando(true);
    try {
      const { id, ...dati } = riga;
      if (typeof id === "number") await apiLibreria.componenteAggiorna(id, dati);
      else await apiLibreria.componenteCrea({ ...dati, parent_id: p.padre });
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
      onChiudi={p.onChiudi}
      titolo={t("entity.device_component")}
      piede={
        <>
          <Button variant="outline" data-azione="annulla-componente" onClick={p.onChiudi}>
            {t("common.cancel")}
          </Button>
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
