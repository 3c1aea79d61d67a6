import { useLayoutEffect, useRef, type ComponentProps, type RefObject } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { CLASSE_FORMULA, componiFormula } from "./formule";
import { rehypeAiuto } from "./rehypeAiuto";

// The Markdown of a help document as elements: GitHub-flavoured extensions, maths between
// single dollars (inline) and double dollars (display), raw HTML shown as written text,
// every address through the renderer's safe-address filter. Heading ids are given from
// the text as written; the formulas are typeset afterwards, each in its own element.

function Formula({ sorgente, blocco }: { sorgente: string; blocco: boolean }) {
  const elemento = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (elemento.current) componiFormula(elemento.current, sorgente, blocco);
  }, [sorgente, blocco]);
  return blocco ? (
    <div ref={elemento as RefObject<HTMLDivElement>} className={CLASSE_FORMULA} />
  ) : (
    <span ref={elemento as RefObject<HTMLSpanElement>} className={CLASSE_FORMULA} />
  );
}

type ConFormula = { "data-formula"?: string };

const COMPONENTI: Components = {
  span: ({ node: _node, ...p }: ComponentProps<"span"> & ConFormula & { node?: unknown }) =>
    p["data-formula"] !== undefined ? <Formula sorgente={p["data-formula"]} blocco={false} /> : <span {...p} />,
  div: ({ node: _node, ...p }: ComponentProps<"div"> & ConFormula & { node?: unknown }) =>
    p["data-formula"] !== undefined ? <Formula sorgente={p["data-formula"]} blocco /> : <div {...p} />,
};

export function VisualizzatoreArticolo({ doc, testo }: { doc: string; testo: string }) {
  return (
    <Markdown
      remarkPlugins={[remarkGfm, [remarkMath, { singleDollarTextMath: true }]]}
      rehypePlugins={[[rehypeAiuto, { doc }]]}
      components={COMPONENTI}
    >
      {testo}
    </Markdown>
  );
}
