import { Redo2, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { api } from "../api";
import type { VersioneAccantonata } from "./pull";
import { formattaData } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Riquadro } from "../componenti/ui";
import { conferma } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";

// The versions set aside on this workstation: saved versions whose user or role change the
// hub will not take from their author. They stay here, out of every push, until an
// administrator redoes the change under their own name or drops it.

type Traduci = ReturnType<typeof useTraduzione>;

/** One version set aside as a line: when, who, what and why. */
export function testoAccantonata(t: Traduci, v: VersioneAccantonata): string {
  return t("sync.setAside.item", {
    date: formattaData(v.creataIl),
    author: v.autore,
    message: v.messaggio,
    reason: t(`sync.setAside.reason.${v.motivo}`),
  });
}

/** The notice of a push for each version it set aside. */
export function avvisiAccantonate(t: Traduci, voci: readonly VersioneAccantonata[]): string[] {
  return voci.map((v) =>
    t("sync.setAside.pushed", {
      message: v.messaggio,
      author: v.autore,
      reason: t(`sync.setAside.reason.${v.motivo}`),
    }),
  );
}

/** The versions set aside, as a list; the administrator's actions beside each when given. */
export function ElencoAccantonate(p: {
  voci: readonly VersioneAccantonata[];
  azioni?: (v: VersioneAccantonata) => ReactNode;
}) {
  const t = useTraduzione();
  return (
    <ul className="flex flex-col gap-1 text-sm">
      {p.voci.map((v) => (
        <li key={v.versione} data-accantonata={v.versione} className="flex flex-wrap items-center gap-2">
          <span className="flex-1">{testoAccantonata(t, v)}</span>
          {p.azioni?.(v)}
        </li>
      ))}
    </ul>
  );
}

/** The versions set aside, inside the pull preview; nothing when there are none. */
export function AccantonateInAnteprima(p: { voci?: readonly VersioneAccantonata[] }) {
  const t = useTraduzione();
  if (!p.voci || p.voci.length === 0) return null;
  return (
    <div data-anteprima-accantonate="" className="mt-2">
      <p className="mb-1 text-sm font-medium">{t("sync.setAside.title")}</p>
      <ElencoAccantonate voci={p.voci} />
    </div>
  );
}

/**
 * The panel of the synchronisation screen; nothing when no version is set aside. Loaded
 * again whenever `giro` changes (after a push) and after a decision.
 */
export function VersioniAccantonate(p: { giro: number }) {
  const t = useTraduzione();
  const amministratore = haRuolo(
    useApp((s) => s.attore),
    ruoliAmministratore,
  );
  const { dato: voci, ricarica } = useCaricamento(`accantonate:${p.giro}`, () => api.syncAccantonate());
  if (!voci || voci.length === 0) return null;

  const decidi = async (v: VersioneAccantonata, rifai: boolean) => {
    if (!rifai && !(await conferma(t("sync.setAside.confirmDrop", { message: v.messaggio })))) return;
    const r = await tentaComando(() =>
      rifai ? api.syncAccantonataRifai(v.versione) : api.syncAccantonataScarta(v.versione),
    );
    if (r === FALLITO) return;
    avvisaOk(t(rifai ? "sync.setAside.redone" : "sync.setAside.dropped"));
    ricarica();
  };

  return (
    <Riquadro titolo={t("sync.setAside.title")}>
      <div data-accantonate="" className="flex flex-col gap-2 text-sm">
        <p>{t("sync.setAside.intro")}</p>
        <ElencoAccantonate
          voci={voci}
          azioni={
            amministratore
              ? (v) => (
                  <>
                    <Button size="sm" variant="outline" data-azione="rifai" onClick={() => void decidi(v, true)}>
                      <Redo2 />
                      {t("sync.setAside.redo")}
                    </Button>
                    <Button size="sm" variant="outline" data-azione="scarta" onClick={() => void decidi(v, false)}>
                      <Trash2 />
                      {t("sync.setAside.drop")}
                    </Button>
                  </>
                )
              : undefined
          }
        />
        {!amministratore && <p className="text-muted-foreground">{t("sync.setAside.adminOnly")}</p>}
      </div>
    </Riquadro>
  );
}
