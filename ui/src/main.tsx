import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { FinestraAiuto } from "./FinestraAiuto";
import { traduci } from "./catalogo/catalogo";
import { usaLingua } from "./catalogo/lingua";
import { impostaTraduttore } from "./ponte";
import "./stile.css";

// Page entry: with a `doc` parameter the page is a help window, otherwise the application.
const parametri = new URLSearchParams(window.location.search);
const doc = parametri.get("doc");
impostaTraduttore(traduci);

let pagina;
if (doc) {
  const lingua = parametri.get("lang") === "it" ? "it" : "en";
  usaLingua.leggi().imposta(lingua);
  document.documentElement.lang = lingua;
  pagina = <FinestraAiuto doc={doc} />;
} else {
  pagina = <App />;
}

createRoot(document.getElementById("root")!).render(<StrictMode>{pagina}</StrictMode>);
