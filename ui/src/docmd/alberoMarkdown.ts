import type { Root } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";

// The Markdown of the preview turned into the HTML tree it shows, as the Markdown view of
// the other screens makes it (GitHub's tables, raw HTML shown as its text, link addresses
// of unsafe protocols dropped), without drawing anything: a long text is analysed away
// from the page (see lavoroMarkdown.ts) and the page only draws the trees.

const processore = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

/** The HTML tree of a Markdown text, with no source positions (they are not shown). */
export function alberoMarkdown(testo: string): Root {
  const albero = processore.runSync(processore.parse(testo));
  visit(albero, (nodo, indice, padre) => {
    delete nodo.position;
    if (nodo.type === "raw" && padre && typeof indice === "number") {
      padre.children[indice] = { type: "text", value: nodo.value };
      return;
    }
    if (nodo.type !== "element") return;
    for (const [nome, elementi] of Object.entries(urlAttributes)) {
      if (!Object.hasOwn(nodo.properties, nome)) continue;
      if (elementi === null || elementi.includes(nodo.tagName)) {
        nodo.properties[nome] = defaultUrlTransform(String(nodo.properties[nome] ?? ""));
      }
    }
  });
  return albero;
}
