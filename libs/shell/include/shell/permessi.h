#pragma once
// Which shell operations each window may call. The application's own commands are
// not under this control: every window of the application's pages may call them.
#include <string_view>

namespace vlm {

// Shell operations reachable through the bridge (names contain ":", so they never
// clash with the application's commands).
inline constexpr std::string_view OP_DIALOGO_APRI = "dialog:apri";
inline constexpr std::string_view OP_DIALOGO_SALVA = "dialog:salva";
inline constexpr std::string_view OP_DIALOGO_MESSAGGIO = "dialog:messaggio";
inline constexpr std::string_view OP_DIALOGO_CONFERMA = "dialog:conferma";
inline constexpr std::string_view OP_APRI_URL = "opener:apri_url";
inline constexpr std::string_view OP_RIVELA = "opener:rivela";
inline constexpr std::string_view OP_FINESTRA_CREA = "finestra:crea";
inline constexpr std::string_view OP_FINESTRA_TITOLO = "finestra:titolo";
inline constexpr std::string_view OP_FINESTRA_ELENCO = "finestra:elenco";
inline constexpr std::string_view OP_FINESTRA_EMETTI = "finestra:emetti";
inline constexpr std::string_view OP_FINESTRA_RIPRISTINA = "finestra:ripristina";
inline constexpr std::string_view OP_FINESTRA_FUOCO = "finestra:fuoco";
// The page says whether it holds edits not yet saved: the window's close request then
// asks the page before the window goes.
inline constexpr std::string_view OP_FINESTRA_MODIFICHE = "finestra:modifiche";
// The next part of a long answer of the window's own page (the bridge asks for it).
inline constexpr std::string_view OP_RISPOSTA_PARTE = "risposta:parte";

// True when the name is a shell operation rather than an application command.
bool operazione_shell(std::string_view nome);

// True when the window with this label may call this shell operation: "main" may call
// every one; the help windows "guida-iec" and "manuale" every one but the dialogs; a
// window with any other label none but the parts of its own long answers, which every
// window that may call a command must be able to read.
bool permesso_concesso(std::string_view etichetta, std::string_view operazione);

// True when the opener may open this URL: "mailto:", "tel:", "http://" or "https://".
bool url_apribile(std::string_view url);

}  // namespace vlm
