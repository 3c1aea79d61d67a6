import { useEffect, useState, type FormEvent } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input } from "../componenti/ui";
import { useModificheNonSalvate } from "../stato/modifiche";

/**
 * Asks for one line of text, pre-filled. OK gives the text trimmed; Cancel, Escape and
 * an empty text give nothing.
 */
export function DialogoNome(p: {
  aperto: boolean;
  titolo: string;
  iniziale: string;
  onRisposta: (testo: string | null) => void;
}) {
  const t = useTraduzione();
  const [testo, setTesto] = useState(p.iniziale);
  useEffect(() => {
    if (p.aperto) setTesto(p.iniziale);
  }, [p.aperto, p.iniziale]);
  // A name typed and not yet given: closing asks first.
  const modulo = useModificheNonSalvate(p.aperto && testo !== p.iniziale);
  const conferma = (e?: FormEvent) => {
    e?.preventDefault();
    const pulito = testo.trim();
    p.onRisposta(pulito === "" ? null : pulito);
  };
  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={() => p.onRisposta(null)}
      modulo={modulo}
      titolo={p.titolo}
      piede={
        <>
          <AnnullaDialogo />
          <Button data-azione="conferma-nome" onClick={() => conferma()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form onSubmit={conferma}>
        <Etichetta htmlFor="dialogo-nome">{p.titolo}</Etichetta>
        <Input id="dialogo-nome" name="nome" autoFocus value={testo} onChange={(e) => setTesto(e.target.value)} />
      </form>
    </Dialogo>
  );
}
