"""Compares the project dossier printed by two builds of vlm-cmd: the same pages with the
same text in the same order (pdftotext, in layout and in reading order, page by page).
A check for changes to the renderer that must not change what it prints.

Usage: python3 confronta_dossier.py OLD_VLM_CMD NEW_VLM_CMD [PROJECT_FILE PASSWORD]...
Without project files it prints the example project in English and in Italian."""
import json
import os
import subprocess
import sys
import tempfile

PASSWORD_ESEMPIO = "Avvio-esempio-7"


class Vlm:
    def __init__(self, programma, cartella):
        # The example project's administrator takes the password of this setting.
        env = dict(os.environ, VLM_CONFIG_DIR=os.path.join(cartella, "config"),
                   VLM_INITIAL_ADMIN_PASSWORD=PASSWORD_ESEMPIO)
        self.proc = subprocess.Popen([programma], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True,
                                     encoding="utf-8")

    def ok(self, cmd, args):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        risposta = json.loads(self.proc.stdout.readline())
        if "err" in risposta or "ok" not in risposta:
            raise SystemExit(f"{cmd} failed: {risposta}")
        return risposta["ok"]

    def chiudi(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)


def stampa(programma, cartella, progetto, password, lingua, uscita):
    v = Vlm(programma, cartella)
    try:
        v.ok("progetto_apri", {"percorso": progetto})
        v.ok("accedi", {"uid": "admin", "password": password})
        stampe = v.ok("report_stampe_standard", {"lingua": lingua})
        selezione = [s for s in stampe if s["id"] == "project"][0]["selezione"]
        selezione.setdefault("opzioni", {})["lingua"] = lingua
        v.ok("report_salva", {"selezione": selezione, "percorso": uscita})
    finally:
        v.chiudi()


def testo(pdf, *opzioni):
    return subprocess.run(["pdftotext", *opzioni, pdf, "-"], check=True, capture_output=True).stdout


def pagine(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return int([r for r in info.splitlines() if r.startswith("Pages:")][0].split()[1])


def main():
    if len(sys.argv) < 3 or len(sys.argv) % 2 == 0:
        raise SystemExit(__doc__)
    vecchio, nuovo = (os.path.abspath(p) for p in sys.argv[1:3])
    cartella = tempfile.mkdtemp(prefix="vlm-confronto-")
    casi = []
    if len(sys.argv) == 3:
        for lingua in ["en", "it"]:
            progetto = os.path.join(cartella, f"esempio-{lingua}.velmaro")
            v = Vlm(nuovo, cartella)
            v.ok("progetto_crea_esempio", {"percorso": progetto, "lingua": lingua})
            v.chiudi()
            casi.append((progetto, PASSWORD_ESEMPIO, lingua))
    else:
        for i in range(3, len(sys.argv), 2):
            casi.append((os.path.abspath(sys.argv[i]), sys.argv[i + 1], "en"))
    diversi = 0
    for n, (progetto, password, lingua) in enumerate(casi):
        pdf = {}
        for nome, programma in [("old", vecchio), ("new", nuovo)]:
            pdf[nome] = os.path.join(cartella, f"{n}-{nome}.pdf")
            stampa(programma, cartella, progetto, password, lingua, pdf[nome])
        uguale = pagine(pdf["old"]) == pagine(pdf["new"])
        for opzioni in [("-layout",), ()]:
            uguale = uguale and testo(pdf["old"], *opzioni) == testo(pdf["new"], *opzioni)
        print(f"{'same' if uguale else 'DIFFERENT'}: {os.path.basename(progetto)} ({lingua}), "
              f"{pagine(pdf['new'])} pages")
        diversi += not uguale
    if diversi:
        raise SystemExit(f"{diversi} dossier(s) differ; the PDFs are in {cartella}")


if __name__ == "__main__":
    main()
