import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Avvio } from "./Avvio";
import "./stile.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Avvio />
  </StrictMode>,
);
