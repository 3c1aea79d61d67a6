import Markdown from "react-markdown";
import type { PluggableList } from "unified";
import rehypeKatex from "rehype-katex";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { rehypeAiuto } from "./rehypeAiuto";

// The Markdown of a help document as elements: GitHub-flavoured extensions, maths between
// single dollars (inline) and double dollars (display), raw HTML shown as written text,
// every address through the renderer's safe-address filter. Heading ids are given from
// the text as written; the formulas are typeset afterwards.

// Formulas are typeset with errors not thrown and strict checking off: a formula that
// fails is retried leniently and, failing that, shown as its source marked as an error,
// while the rest of the document renders.
const OPZIONI_KATEX = { throwOnError: false, strict: false } as const;

/** The Markdown steps of a help document (GitHub-flavoured extensions, maths). */
export const PASSI_MARKDOWN: PluggableList = [remarkGfm, [remarkMath, { singleDollarTextMath: true }]];

/** The steps after it: the help documents' reshaping, then the typesetting. */
export function passiDocumento(doc: string): PluggableList {
  return [
    [rehypeAiuto, { doc }],
    [rehypeKatex, OPZIONI_KATEX],
  ];
}

export function VisualizzatoreArticolo({ doc, testo }: { doc: string; testo: string }) {
  return (
    <Markdown remarkPlugins={PASSI_MARKDOWN} rehypePlugins={passiDocumento(doc)}>
      {testo}
    </Markdown>
  );
}
