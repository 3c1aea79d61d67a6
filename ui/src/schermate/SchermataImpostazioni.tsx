import { useTraduzione } from "../catalogo/useTraduzione";
import { Schede } from "../componenti/Schede";
import { IntestazionePagina } from "../componenti/ui";
import { RegistroEntita } from "../registri/RegistroEntita";

// The project's reference tables and key/value settings, one compact register per tab.
export function SchermataImpostazioni() {
  const t = useTraduzione();
  return (
    <div data-schermata-interna="impostazioni">
      <IntestazionePagina titolo={t("nav.settings")} />
      <Schede
        schede={[
          {
            id: "cat",
            titolo: t("nav.hazardCategories"),
            contenuto: () => <RegistroEntita tabella="hazard_category" compatto />,
          },
          {
            id: "doc",
            titolo: t("nav.documentCategories"),
            contenuto: () => <RegistroEntita tabella="document_category" compatto />,
          },
          {
            id: "lopa",
            titolo: t("nav.lopaTargets"),
            contenuto: () => <RegistroEntita tabella="lopa_target_frequency" compatto />,
          },
          {
            id: "conf",
            titolo: t("nav.systemSettings"),
            contenuto: () => (
              <RegistroEntita tabella="setting" compatto predefiniti={{ config_type: "general", is_active: 1 }} />
            ),
          },
        ]}
      />
    </div>
  );
}
