// A code, a tag or a model ("PT-100", "HZ001-A") reads as one word: a line may break
// between the words of a list of tags, never at a hyphen inside one of them.

export function Codice({ testo }: { testo: string }) {
  const parti = testo.split(/(\s+)/u);
  return (
    <>
      {parti.map((p, i) =>
        p.includes("-") ? (
          <span key={i} className="whitespace-nowrap">
            {p}
          </span>
        ) : (
          p
        ),
      )}
    </>
  );
}
