import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { traduci } from "./catalogo/catalogo";
import { impostaTraduttore } from "./ponte";
import "./stile.css";

// Page entry: with a `doc` parameter the page is a help window and loads only the help
// viewer (with its style sheet, the math fonts and, later, the one document it shows);
// otherwise it loads the application. Each is a chunk of its own, fetched on demand.
const parametri = new URLSearchParams(window.location.search);
const doc = parametri.get("doc");
impostaTraduttore(traduci);

async function pagina(): Promise<ReactNode> {
  if (doc) {
    const { Visualizzatore } = await import("./aiuto/Visualizzatore");
    return <Visualizzatore doc={doc} lingua={parametri.get("lang")} />;
  }
  const { App } = await import("./App");
  return <App />;
}

void pagina().then((p) => createRoot(document.getElementById("root")!).render(<StrictMode>{p}</StrictMode>));
