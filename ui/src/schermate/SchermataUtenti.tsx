import { usaTraduzione } from "../catalogo/usaTraduzione";

/** The users screen of the administrators. */
export function SchermataUtenti() {
  const t = usaTraduzione();
  return <h1 className="text-xl font-semibold">{t("users.title")}</h1>;
}
