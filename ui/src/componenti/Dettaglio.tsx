import { Clock, Trash2, X } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testoErrore } from "../ponte";
import { AnnullaDialogo, Button, Dialogo, Etichetta, TestoErrore, Textarea } from "./ui";

/**
 * The icon buttons at the head of an open record: its history, its deletion (only when
 * given, i.e. for those who may delete it) and, when given, closing the detail.
 */
export function PulsantiDettaglio(p: { onStoria: () => void; onElimina?: () => void; onChiudi?: () => void }) {
  const t = useTraduzione();
  return (
    <>
      <Button
        size="icon"
        variant="ghost"
        data-azione="storia"
        title={t("common.history")}
        aria-label={t("common.history")}
        onClick={p.onStoria}
      >
        <Clock />
      </Button>
      {p.onElimina && (
        <Button
          size="icon"
          variant="ghost"
          data-azione="elimina"
          title={t("common.delete")}
          aria-label={t("common.delete")}
          onClick={p.onElimina}
        >
          <Trash2 />
        </Button>
      )}
      {p.onChiudi && (
        <Button
          size="icon"
          variant="ghost"
          data-azione="chiudi"
          title={t("common.close")}
          aria-label={t("common.close")}
          onClick={p.onChiudi}
        >
          <X />
        </Button>
      )}
    </>
  );
}

/**
 * The dialog of a workflow step (submit for review, approve, reject …): the step's hint,
 * an optional notice, the comment box when the step takes one, and the step's button.
 * A refusal is shown in the dialog, which stays open; `esegui` closes it on success.
 */
export function DialogoTransizione(p: {
  titolo: string;
  suggerimento: string;
  /** The comment box's label; null when the step takes no comment. */
  etichettaCommento: string | null;
  /** The table whose field labels name the fields of a refusal. */
  tabella: string;
  /** A notice above the comment box (e.g. "save first"). */
  avviso?: ReactNode;
  /** The step's button is disabled (besides while it runs). */
  bloccato?: boolean;
  esegui: (commenti: string | null) => Promise<void>;
  onChiudi: () => void;
}) {
  const [commenti, setCommenti] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);
  const conCommento = p.etichettaCommento !== null;

  async function esegui() {
    setInvio(true);
    setErrore(null);
    try {
      await p.esegui(conCommento ? commenti : null);
    } catch (e) {
      setErrore(testoErrore(e, undefined, p.tabella));
    } finally {
      setInvio(false);
    }
  }

  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={p.titolo}
      piede={
        <>
          <Button data-azione="conferma-azione" disabled={p.bloccato || invio} onClick={() => void esegui()}>
            {p.titolo}
          </Button>
          <AnnullaDialogo data-azione="annulla" />
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted-foreground">{p.suggerimento}</p>
        {p.avviso}
        {conCommento && (
          <div className="flex flex-col gap-1">
            <Etichetta htmlFor="commenti-transizione">{p.etichettaCommento}</Etichetta>
            <Textarea
              id="commenti-transizione"
              data-commenti-azione=""
              rows={4}
              value={commenti}
              onChange={(e) => setCommenti(e.target.value)}
            />
          </div>
        )}
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}
