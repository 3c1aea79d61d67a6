import { isValidElement, useId, type ReactNode } from "react";
import { etichettaEnum } from "../../catalogo/catalogo";
import { formattaData, formattaEsponenziale, formattaNumero } from "../../catalogo/formati";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { testo } from "../../componenti/testo";
import { CasellaSpunta, Etichetta, Input, Select, Textarea, classi } from "../../componenti/ui";
import {
  colonnaBooleana,
  colonnaConIntervallo,
  colonnaElencata,
  colonnaNumerica,
  campoObbligatorio,
  colonnaRiferimento,
  colonnaSchema,
} from "../schema";
import type { TipoWidget } from "../tipi";
import { AiutoCampo } from "./Aiuti";
import { CampoData, CampoNumero } from "./CampiTesto";
import { chiaveAiutoCampo, chiavePlaceholder, nomeEnum, widgetDaColonna } from "./inferenza";
import { NumeroScientifico } from "./NumeroScientifico";
import type { OpzioneRiferimento } from "./opzioni";
import { SelezioneRiferimento } from "./Riferimenti";
import { silTesto } from "./sil";

// The editor of one column of one table: its label row and a control chosen from the
// schema copy first (boolean, reference, list, range) and then from the widget kind the
// caller gives or the column's name suggests. The control never validates: a required
// value left empty goes to the back end, which answers with its own errors. A typed
// number or date that cannot be read stays in its box, marked, named by this label.

/** Read-only numbers in exponent form: probabilities, failure rates, reduction factors. */
const INIZI_ESPONENZIALI = ["pfd", "pfh", "lambda_", "probability_metric", "rrf"];

/** What the control of one column is chosen and drawn from. */
interface Contesto {
  id: string;
  tabella: string;
  colonna: string;
  valore: unknown;
  onChange: (valore: unknown) => void;
  schema: ReturnType<typeof colonnaSchema>;
  tipo: TipoWidget | undefined;
  solaLettura: boolean;
  obbligatorio: boolean;
  etichetta: string;
  segnaposto: string | undefined;
  intero: boolean;
  lingua: Lingua;
  ammessa?: (opzione: OpzioneRiferimento) => boolean;
}

/** A choice among rows or values: a user, a referenced row, a list's word, a step of a range; null for other columns. */
function controlloScelta(c: Contesto): ReactNode {
  const { id, tabella, colonna, valore, onChange, schema, tipo, solaLettura, obbligatorio, intero, lingua } = c;
  const scala = nomeEnum(tabella, colonna);
  if (tipo === "utente") {
    return (
      <SelezioneRiferimento
        id={id}
        tabella="user_profile"
        valore={valore as number | null}
        disabled={solaLettura}
        onChange={onChange}
      />
    );
  }
  if (colonnaRiferimento(schema)) {
    return (
      <SelezioneRiferimento
        id={id}
        tabella={schema!.ref!}
        valore={valore as number | null}
        disabled={solaLettura}
        obbligatorio={obbligatorio}
        ammessa={c.ammessa}
        onChange={onChange}
      />
    );
  }
  if (colonnaElencata(schema) || scala !== undefined) {
    // A list's values, or the five steps of a risk scale; INTEGER values travel as numbers.
    const valori = colonnaElencata(schema) ? schema!.valori! : [1, 2, 3, 4, 5];
    const cifre = intero && scala === undefined;
    return (
      <Select
        id={id}
        value={testo(valore)}
        disabled={solaLettura}
        onChange={(e) => {
          const scelto = e.target.value;
          onChange(scelto === "" ? null : intero ? Number(scelto) : scelto);
        }}
      >
        <option value="">—</option>
        {valori.map((v) => (
          <option key={String(v)} value={String(v)}>
            {cifre ? String(v) : etichettaEnum(scala ?? `${tabella}.${colonna}`, v, lingua)}
          </option>
        ))}
      </Select>
    );
  }
  if (colonnaConIntervallo(schema)) {
    const [minimo, massimo] = schema!.intervallo!;
    const numeri = Array.from({ length: massimo - minimo + 1 }, (_, i) => minimo + i);
    return (
      <Select
        id={id}
        value={testo(valore)}
        disabled={solaLettura}
        onChange={(e) => onChange(e.target.value === "" ? null : Number(e.target.value))}
      >
        <option value="">—</option>
        {numeri.map((n) => (
          <option key={n} value={String(n)}>
            {n === 0 && colonna === "sff_sil" ? `0 – ${silTesto(0)}` : String(n)}
          </option>
        ))}
      </Select>
    );
  }
  return null;
}

/** A typed value: numbers, dates, colours, texts; shown formatted when read-only. */
function controlloValore(c: Contesto): ReactNode {
  const { id, colonna, valore, onChange, schema, tipo, solaLettura, etichetta, segnaposto, intero, lingua } = c;
  if (
    solaLettura &&
    typeof valore === "number" &&
    (INIZI_ESPONENZIALI.some((i) => colonna.startsWith(i)) || colonna.endsWith("_rate"))
  ) {
    return (
      <Input
        id={id}
        type="text"
        disabled
        className="font-mono tabular-nums"
        value={formattaEsponenziale(valore, 3, lingua)}
        readOnly
      />
    );
  }
  if (tipo === "scientifico") {
    return (
      <NumeroScientifico
        id={id}
        valore={typeof valore === "number" ? valore : null}
        disabled={solaLettura}
        placeholder={solaLettura ? "" : segnaposto}
        etichetta={etichetta}
        onChange={onChange}
      />
    );
  }
  if (tipo === "data") {
    return (
      <CampoData
        id={id}
        valore={valore}
        disabled={solaLettura}
        placeholder={segnaposto}
        etichetta={etichetta}
        onChange={onChange}
      />
    );
  }
  if (solaLettura && typeof valore === "string" && widgetDaColonna(colonna) === "data") {
    // A read-only date (a view's "solaLettura" on a date column) in the language's form too.
    return (
      <Input id={id} type="text" disabled readOnly className="tabular-nums" value={formattaData(valore, lingua)} />
    );
  }
  if (tipo === "colore") {
    return (
      <div className="flex items-center gap-2">
        <input
          type="color"
          aria-label={etichetta}
          className="h-8 w-10 shrink-0 cursor-pointer rounded-md border border-input bg-background p-0.5 disabled:cursor-not-allowed"
          value={typeof valore === "string" ? valore : "#ffffff"}
          disabled={solaLettura}
          onChange={(e) => onChange(e.target.value)}
        />
        <Input
          id={id}
          type="text"
          value={testo(valore)}
          disabled={solaLettura}
          placeholder={segnaposto}
          onChange={(e) => onChange(e.target.value)}
        />
      </div>
    );
  }
  if (tipo === "percentuale") {
    // A REAL column holds a fraction, edited as a percentage (0.9 as 90).
    return (
      <CampoNumero
        id={id}
        valore={valore}
        scala={schema?.tipo === "REAL" ? 100 : 1}
        intero={intero}
        disabled={solaLettura}
        placeholder={segnaposto}
        dopo="%"
        etichetta={etichetta}
        onChange={onChange}
      />
    );
  }
  if (colonnaNumerica(schema) && solaLettura) {
    // A derived number (MTBF, λD…) grouped and rounded as the lists show it.
    return (
      <Input
        id={id}
        type="text"
        disabled
        readOnly
        className="tabular-nums"
        value={typeof valore === "number" ? formattaNumero(valore, 4, lingua) : testo(valore)}
      />
    );
  }
  if (colonnaNumerica(schema)) {
    return (
      <CampoNumero
        id={id}
        valore={valore}
        intero={intero}
        disabled={solaLettura}
        placeholder={segnaposto}
        etichetta={etichetta}
        onChange={onChange}
      />
    );
  }
  if (tipo === "textarea") {
    return (
      <Textarea
        id={id}
        value={typeof valore === "string" ? valore : ""}
        disabled={solaLettura}
        placeholder={segnaposto}
        onChange={(e) => onChange(e.target.value)}
      />
    );
  }
  {
    const voting = tipo === "voting";
    return (
      <Input
        id={id}
        type="text"
        className={classi(voting && "font-mono")}
        value={testo(valore)}
        disabled={solaLettura}
        placeholder={segnaposto ?? (voting && !solaLettura ? "1oo1" : undefined)}
        onChange={(e) => onChange(e.target.value)}
      />
    );
  }
}

export function CampoEntita(p: {
  tabella: string;
  colonna: string;
  valore: unknown;
  onChange: (valore: unknown) => void;
  widget?: TipoWidget;
  disabled?: boolean;
  /** For a reference: offers only the rows it accepts (and the current one). */
  ammessa?: (opzione: OpzioneRiferimento) => boolean;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const id = useId();
  const { tabella, colonna, valore, onChange } = p;

  const schema = colonnaSchema(tabella, colonna);
  const tipo = p.widget ?? widgetDaColonna(colonna);
  const solaLettura = p.disabled === true || tipo === "solaLettura";
  const obbligatorio = campoObbligatorio(tabella, colonna, schema) && !solaLettura;
  const etichetta = t(`field.${tabella}.${colonna}`);
  const chiaveSegnaposto = solaLettura ? undefined : chiavePlaceholder(tabella, colonna);
  const segnaposto = chiaveSegnaposto !== undefined ? t(chiaveSegnaposto) : undefined;
  const chiaveAiuto = chiaveAiutoCampo(tabella, colonna);
  const aiuto = chiaveAiuto !== undefined ? <AiutoCampo chiave={chiaveAiuto} etichetta={etichetta} /> : null;
  const intero = schema?.tipo === "INTEGER";

  // A boolean carries its label on the checkbox itself, the help button beside it.
  if (colonnaBooleana(schema)) {
    return (
      <div data-campo={colonna} className="flex items-center gap-1.5 self-end py-1.5">
        <CasellaSpunta
          label={etichetta}
          checked={valore === 1 || valore === true}
          disabled={solaLettura}
          onChange={(spuntata) => onChange(spuntata ? 1 : 0)}
        />
        {aiuto}
      </div>
    );
  }

  const contesto: Contesto = {
    id,
    tabella,
    colonna,
    valore,
    onChange,
    schema,
    tipo,
    solaLettura,
    obbligatorio,
    etichetta,
    segnaposto,
    intero,
    lingua,
    ammessa: p.ammessa,
  };
  const controllo = controlloScelta(contesto) ?? controlloValore(contesto);
  // A long text takes the form's whole width.
  const larghezzaPiena = isValidElement(controllo) && controllo.type === Textarea;

  return (
    <div data-campo={colonna} className={classi("min-w-0", larghezzaPiena && "col-span-full")}>
      <div className="flex items-center gap-1">
        <Etichetta htmlFor={id} obbligatorio={obbligatorio}>
          {etichetta}
        </Etichetta>
        {aiuto && <span className="mb-1">{aiuto}</span>}
      </div>
      {controllo}
    </div>
  );
}
