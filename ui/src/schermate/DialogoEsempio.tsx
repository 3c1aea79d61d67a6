import { usaTraduzione } from "../catalogo/usaTraduzione";
import { DialogoNonDisponibile } from "./DialogoNonDisponibile";

/** The dialog that creates the example project; this version does not build it yet. */
export function DialogoEsempio(p: { aperto: boolean; onChiudi: () => void }) {
  const t = usaTraduzione();
  return <DialogoNonDisponibile aperto={p.aperto} onChiudi={p.onChiudi} titolo={t("example.title")} />;
}
