#include "shell/shell.h"

#include "shell/permessi.h"
#include "shell/script_pagina.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace vlm {

namespace {

struct Finestra {
  std::string etichetta;
  // The window's own page, without query and fragment: the one document it may show.
  std::string pagina;
  GtkWidget* finestra = nullptr;
  WebKitWebView* vista = nullptr;
  WebKitUserContentManager* contenuti = nullptr;
  // The page holds edits not yet saved (as it last said): a close request asks it first.
  bool modifiche_in_pagina = false;
  // A close request is waiting for the page's answer: another one adds nothing.
  bool chiusura_chiesta = false;
  // This window among all the windows the program opened, and its page's load: an
  // answer is kept for the page that asked for it, never for a later one.
  std::uint64_t numero = 0;
  std::uint64_t caricamento = 0;
  // The long answers its page is still reading, a part at a time.
  RisposteLunghe lunghe;
};

struct Shell {
  ConfigShell config;
  ContestoApp contesto;
  WebKitWebContext* web = nullptr;
  std::map<std::string, Finestra*> finestre;  // open windows by label
  std::unique_ptr<CodaLavori> coda;
  int codice_uscita = 0;
  bool consegnata_automazione = false;
  std::uint64_t finestre_aperte = 0;
};

Shell* g_shell = nullptr;

// The memory of a web process against which WebKit reckons when to give memory back.
constexpr guint LIMITE_MEMORIA_WEB_MB = 1024;

bool inizia_con(std::string_view testo, std::string_view prefisso) {
  return testo.size() >= prefisso.size() && testo.substr(0, prefisso.size()) == prefisso;
}

// A page of the application's own scheme and origin.
bool uri_dell_app(const char* uri) { return uri != nullptr && inizia_con(uri, ORIGINE_APP); }

// ---------------------------------------------------------------------------------
// Answers to the page

// A page's message waiting for its answer: only the reply handle is kept, never a
// value or context of the message.
struct Attesa {
  WebKitScriptMessageReply* risposta;
};

// The answer's JSON text goes back as the reply's plain text (the page's bridge reads it
// from the settled promise and parses it), so the shell never makes a JavaScriptCore
// value of its own. Such a value lives in a context of this process: WebKit's, which it
// drops and makes anew after a while without messages, so an answer given late (a file
// dialog left open) would be made in a context about to go while another one serves;
// or one of the shell's, a second engine beside WebKit's. Both were seen to corrupt the
// engine's heap. Plain text also skips making an engine string here: a long list
// crosses faster.
void rispondi_testo(Attesa* a, const std::string& testo) {
  webkit_script_message_reply_return_error_message(a->risposta, testo.c_str());
  webkit_script_message_reply_unref(a->risposta);
  delete a;
}

void rispondi(Attesa* a, RispostaComando r) { rispondi_testo(a, risposta_testo(r)); }

// Runs a function on the main loop (from any thread).
void sul_ciclo(std::function<void()> f) {
  auto* p = new std::function<void()>(std::move(f));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer d) -> gboolean {
        (*static_cast<std::function<void()>*>(d))();
        return G_SOURCE_REMOVE;
      },
      p, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

// Readers of a page's arguments that never throw: a member of another kind counts as absent.
bool booleano_di(const Json& args, const char* nome) {
  auto it = args.find(nome);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

int intero_di(const Json& args, const char* nome, int predefinito, int minimo, int massimo) {
  const auto v = json_intero(args, nome);
  if (!v) return predefinito;
  return static_cast<int>(std::clamp<std::int64_t>(*v, minimo, massimo));
}

// ---------------------------------------------------------------------------------
// Opener service

std::optional<std::string> apri_url_sistema(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::string msg = err ? err->message : "cannot open the address";
    g_clear_error(&err);
    return msg;
  }
  return std::nullopt;
}

void apri_cartella(const std::string& percorso) {
  GFile* file = g_file_new_for_path(percorso.c_str());
  GFile* padre = g_file_get_parent(file);
  if (padre != nullptr) {
    char* uri = g_file_get_uri(padre);
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    g_object_unref(padre);
  }
  g_object_unref(file);
}

// Reveals a file through the desktop's file manager, falling back to opening its folder.
void rivela(Attesa* a, const std::string& percorso) {
  GFile* file = g_file_new_for_path(percorso.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    g_free(uri);
    apri_cartella(percorso);
    rispondi(a, RispostaComando::di_valore(nullptr));
    return;
  }
  const char* uris[] = {uri, nullptr};
  struct Dati {
    Attesa* a;
    std::string percorso;
  };
  auto* dati = new Dati{a, percorso};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* sorgente, GAsyncResult* res, gpointer d) {
        auto* ricevuti = static_cast<Dati*>(d);
        GError* err = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(sorgente), res, &err);
        if (r != nullptr) {
          g_variant_unref(r);
        } else {
          g_clear_error(&err);
          apri_cartella(ricevuti->percorso);
        }
        rispondi(ricevuti->a, RispostaComando::di_valore(nullptr));
        delete ricevuti;
      },
      dati);
  g_free(uri);
  g_object_unref(bus);
}

// ---------------------------------------------------------------------------------
// Dialog service

void aggiungi_filtri(GtkFileChooser* chooser, const Json& opzioni) {
  auto it = opzioni.find("filters");
  if (it == opzioni.end() || !it->is_array()) return;
  for (const Json& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filtro = gtk_file_filter_new();
    gtk_file_filter_set_name(filtro, json_testo(f, "name").c_str());
    auto est = f.find("extensions");
    if (est != f.end() && est->is_array()) {
      for (const Json& e : *est) {
        if (!e.is_string()) continue;
        std::string s = e.get<std::string>();
        if (s == "*") {
          gtk_file_filter_add_pattern(filtro, "*");
          continue;
        }
        // Extensions match in either case.
        std::string modello = "*.";
        for (unsigned char c : s) {
          if (g_ascii_isalpha(c)) {
            modello += '[';
            modello += static_cast<char>(g_ascii_tolower(c));
            modello += static_cast<char>(g_ascii_toupper(c));
            modello += ']';
          } else {
            modello += static_cast<char>(c);
          }
        }
        gtk_file_filter_add_pattern(filtro, modello.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filtro);
  }
}

void dialogo_file(Finestra* f, Attesa* a, const Json& args, bool salva) {
  Json opzioni = json_oggetto();
  auto it = args.find("options");
  if (it != args.end() && it->is_object()) opzioni = *it;
  bool cartella = !salva && booleano_di(opzioni, "directory");
  bool multipli = !salva && booleano_di(opzioni, "multiple");
  std::string titolo = json_testo(opzioni, "title");
  GtkFileChooserAction azione = salva      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : cartella ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A chooser always has a title of its own: without one the system would show the
  // program's name, which reads as the main window. The toolkit's own words serve when
  // the page gives none.
  if (titolo.empty()) {
    titolo = g_dgettext("gtk30", salva ? "Save File" : cartella ? "Select a Folder" : "Select a File");
  }
  // The parent must be realized before a modal chooser is put over it: the grab the
  // chooser takes sends the parent events, which an unrealized window cannot take.
  GtkWidget* genitore = f->finestra;
  if (!gtk_widget_get_visible(genitore))
    genitore = nullptr;
  else if (!gtk_widget_get_realized(genitore))
    gtk_widget_realize(genitore);
  GtkFileChooserNative* d =
      gtk_file_chooser_native_new(titolo.c_str(), genitore != nullptr ? GTK_WINDOW(genitore) : nullptr, azione, nullptr,
                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multipli);
  if (salva) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string proposto = json_testo(opzioni, "defaultPath");
    if (!proposto.empty()) {
      char* base = g_path_get_basename(proposto.c_str());
      if (g_path_is_absolute(proposto.c_str())) {
        char* cartella_proposta = g_path_get_dirname(proposto.c_str());
        gtk_file_chooser_set_current_folder(chooser, cartella_proposta);
        g_free(cartella_proposta);
      }
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(base);
    }
  }
  if (!cartella) aggiungi_filtri(chooser, opzioni);
  struct Dati {
    Attesa* a;
    bool multipli;
  };
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkNativeDialog* dialogo, gint risposta, gpointer p) {
        auto* dati = static_cast<Dati*>(p);
        Json scelta = nullptr;
        if (risposta == GTK_RESPONSE_ACCEPT) {
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialogo));
          if (dati->multipli) {
            scelta = Json::array();
            for (GSList* l = files; l != nullptr; l = l->next) scelta.push_back(static_cast<const char*>(l->data));
          } else if (files != nullptr) {
            scelta = static_cast<const char*>(files->data);
          }
          g_slist_free_full(files, g_free);
        }
        rispondi(dati->a, RispostaComando::di_valore(std::move(scelta)));
        dati->a = nullptr;
        g_object_unref(dialogo);
      }),
      new Dati{a, multipli}, [](gpointer p, GClosure*) { delete static_cast<Dati*>(p); }, G_CONNECT_DEFAULT);
  // Shown once the event that asked for it (the click in the page) is done with: a modal
  // grab taken in its middle hands the rest of that event to the chooser before the
  // chooser is realized.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer p) -> gboolean {
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(p));
        return G_SOURCE_REMOVE;
      },
      d, nullptr);
}

// A button text given by the page, as a mnemonic label: underscores are shown as they
// are and the first character is the mnemonic (Alt and that letter presses the button).
std::string etichetta_mnemonica(const std::string& testo) {
  std::string out = "_";
  for (char c : testo) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Draws a box and all its inner widgets with the dark variant of the built-in theme.
void applica_tema_scuro(GtkWidget* w, GtkCssProvider* scuro) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(scuro),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(w)) {
    gtk_container_forall(
        GTK_CONTAINER(w),
        +[](GtkWidget* figlio, gpointer p) { applica_tema_scuro(figlio, static_cast<GtkCssProvider*>(p)); }, scuro);
  }
}

// The message box (OK) and the question box (Cancel and OK, true for OK). The page may
// give the buttons' texts in its own language ("okLabel", "cancelLabel") and its theme
// ("theme": "dark" draws the box dark); without them the toolkit's own texts and theme.
void dialogo_messaggio(Finestra* f, Attesa* a, const Json& args, bool conferma) {
  std::string messaggio = json_testo(args, "message");
  std::string titolo = json_testo(args, "title");
  std::string ok = json_testo(args, "okLabel");
  std::string annulla = json_testo(args, "cancelLabel");
  const bool etichette = !ok.empty() && (!conferma || !annulla.empty());
  GtkButtonsType pulsanti = etichette ? GTK_BUTTONS_NONE : conferma ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK;
  GtkWidget* d =
      gtk_message_dialog_new(GTK_WINDOW(f->finestra),
                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             conferma ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, pulsanti, "%s", messaggio.c_str());
  if (etichette) {
    // The same buttons, in the same order and with the same answers, as the toolkit's own.
    if (conferma) gtk_dialog_add_button(GTK_DIALOG(d), etichetta_mnemonica(annulla).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), etichetta_mnemonica(ok).c_str(), GTK_RESPONSE_OK);
  }
  if (json_testo(args, "theme") == "dark") {
    if (GtkCssProvider* scuro = gtk_css_provider_get_named("Adwaita", "dark")) applica_tema_scuro(d, scuro);
  }
  gtk_window_set_title(GTK_WINDOW(d),
                       titolo.empty() ? g_shell->contesto.finestra_principale.titolo.c_str() : titolo.c_str());
  struct Dati {
    Attesa* a;
    bool conferma;
  };
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkDialog* dialogo, gint risposta, gpointer p) {
        auto* dati = static_cast<Dati*>(p);
        if (dati->a != nullptr) {
          rispondi(dati->a,
                   RispostaComando::di_valore(dati->conferma ? Json(risposta == GTK_RESPONSE_OK) : Json(nullptr)));
          dati->a = nullptr;
        }
        gtk_widget_destroy(GTK_WIDGET(dialogo));
      }),
      new Dati{a, conferma},
      [](gpointer p, GClosure*) {
        // A box closed with its window (never answered) still answers the page: no.
        auto* dati = static_cast<Dati*>(p);
        if (dati->a != nullptr)
          rispondi(dati->a, RispostaComando::di_valore(dati->conferma ? Json(false) : Json(nullptr)));
        delete dati;
      },
      G_CONNECT_DEFAULT);
  gtk_widget_show(d);
}

// ---------------------------------------------------------------------------------
// Windows

Finestra* crea_finestra(const DescrizioneFinestra& descr);

bool etichetta_valida(std::string_view e) {
  if (e.empty() || e.size() > 64) return false;
  for (char c : e) {
    if (!(g_ascii_isalnum(c) || c == '-' || c == '_')) return false;
  }
  return true;
}

// The open window with this label, or nullptr.
Finestra* finestra_di(const std::string& etichetta) {
  auto it = g_shell->finestre.find(etichetta);
  return it == g_shell->finestre.end() ? nullptr : it->second;
}

// Event names are short plain names such as "aiuto:vai".
bool nome_evento_valido(std::string_view e) {
  if (e.empty() || e.size() > 64) return false;
  for (char c : e) {
    if (!(g_ascii_isalnum(c) || c == '-' || c == '_' || c == ':')) return false;
  }
  return true;
}

RispostaComando finestra_crea(const Json& args) {
  std::string etichetta = json_testo(args, "etichetta");
  std::string indirizzo = json_testo(args, "indirizzo");
  if (!etichetta_valida(etichetta)) return RispostaComando::di_rifiuto("invalid window label");
  if (g_shell->finestre.count(etichetta) != 0)
    return RispostaComando::di_rifiuto("a window labelled " + etichetta + " exists");
  // Only pages of the application: the address is resolved against its root.
  char* assoluto = g_uri_resolve_relative(ORIGINE_APP, indirizzo.c_str(), G_URI_FLAGS_NONE, nullptr);
  bool dell_app = assoluto != nullptr && uri_dell_app(assoluto);
  std::string uri = assoluto ? assoluto : "";
  g_free(assoluto);
  if (!dell_app) return RispostaComando::di_rifiuto("the window address is not a page of the application");
  DescrizioneFinestra d;
  d.etichetta = etichetta;
  d.indirizzo = uri.substr(std::string_view(ORIGINE_APP).size());
  d.titolo = json_testo(args, "titolo");
  if (d.titolo.empty()) d.titolo = g_shell->contesto.finestra_principale.titolo;
  d.larghezza = intero_di(args, "larghezza", 1000, 480, 8192);
  d.altezza = intero_di(args, "altezza", 760, 360, 8192);
  d.larghezza_minima = intero_di(args, "larghezzaMinima", 480, 480, 8192);
  d.altezza_minima = intero_di(args, "altezzaMinima", 360, 360, 8192);
  // The window opens at least as large as its minimum.
  d.larghezza = std::max(d.larghezza, d.larghezza_minima);
  d.altezza = std::max(d.altezza, d.altezza_minima);
  auto ridimensionabile = args.find("ridimensionabile");
  d.ridimensionabile =
      ridimensionabile == args.end() || !ridimensionabile->is_boolean() || ridimensionabile->get<bool>();
  crea_finestra(d);
  return RispostaComando::di_valore(nullptr);
}

RispostaComando finestra_elenco() {
  Json etichette = Json::array();
  for (const auto& [etichetta, f] : g_shell->finestre) etichette.push_back(etichetta);
  return RispostaComando::di_valore(std::move(etichette));
}

// Hands an event to the page of a window. The name and the data (written as JSON
// text) reach the page as argument values of the delivery function, never as script
// source; the answer comes once the page's listeners have run.
void finestra_emetti(Attesa* a, const Json& args) {
  std::string etichetta = json_testo(args, "etichetta");
  std::string evento = json_testo(args, "evento");
  if (!nome_evento_valido(evento)) return rispondi(a, RispostaComando::di_rifiuto("invalid event name"));
  Finestra* destinazione = finestra_di(etichetta);
  if (destinazione == nullptr) return rispondi(a, RispostaComando::di_rifiuto("no window labelled " + etichetta));
  // Listening belongs to the same events grant as sending: a window without it gets none.
  if (!permesso_concesso(destinazione->etichetta, OP_FINESTRA_EMETTI)) {
    return rispondi(a, RispostaComando::di_rifiuto("window " + etichetta + " receives no events"));
  }
  if (!uri_dell_app(webkit_web_view_get_uri(destinazione->vista))) {
    return rispondi(a, RispostaComando::di_rifiuto("window " + etichetta + " shows no page of the application"));
  }
  auto dati = args.find("dati");
  std::string testo = json_scrivi(dati == args.end() ? Json(nullptr) : *dati);
  GVariantDict argomenti;
  g_variant_dict_init(&argomenti, nullptr);
  g_variant_dict_insert(&argomenti, "evento", "s", evento.c_str());
  g_variant_dict_insert(&argomenti, "dati", "s", testo.c_str());
  webkit_web_view_call_async_javascript_function(
      destinazione->vista, SCRIPT_CONSEGNA_EVENTO, -1, g_variant_dict_end(&argomenti), nullptr, nullptr, nullptr,
      [](GObject* vista, GAsyncResult* esito, gpointer p) {
        GError* err = nullptr;
        JSCValue* valore = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista), esito, &err);
        if (valore != nullptr) g_object_unref(valore);
        std::string errore = err != nullptr ? err->message : "";
        g_clear_error(&err);
        rispondi(static_cast<Attesa*>(p), valore != nullptr
                                              ? RispostaComando::di_valore(nullptr)
                                              : RispostaComando::di_rifiuto("event not delivered: " + errore));
      },
      a);
}

// Unminimizes or brings forward the window with the label of the arguments.
RispostaComando finestra_mostra(const Json& args, bool fuoco) {
  std::string etichetta = json_testo(args, "etichetta");
  Finestra* f = finestra_di(etichetta);
  if (f == nullptr) return RispostaComando::di_rifiuto("no window labelled " + etichetta);
  if (fuoco) {
    gtk_window_present(GTK_WINDOW(f->finestra));
  } else {
    gtk_window_deiconify(GTK_WINDOW(f->finestra));
  }
  return RispostaComando::di_valore(nullptr);
}

// A shell operation asked by a page, checked against its window's permissions.
void esegui_operazione(Finestra* f, Attesa* a, const std::string& op, const Json& args) {
  if (!permesso_concesso(f->etichetta, op)) {
    rispondi(a, RispostaComando::di_rifiuto(op + " not allowed on window " + f->etichetta));
    return;
  }
  const ConfigShell& c = g_shell->config;
  if (c.servizio_dialoghi && (op == OP_DIALOGO_APRI || op == OP_DIALOGO_SALVA)) {
    dialogo_file(f, a, args, op == OP_DIALOGO_SALVA);
  } else if (c.servizio_dialoghi && (op == OP_DIALOGO_MESSAGGIO || op == OP_DIALOGO_CONFERMA)) {
    dialogo_messaggio(f, a, args, op == OP_DIALOGO_CONFERMA);
  } else if (c.servizio_opener && op == OP_APRI_URL) {
    std::string url = json_testo(args, "url");
    if (!url_apribile(url)) return rispondi(a, RispostaComando::di_rifiuto("opening " + url + " is not allowed"));
    auto errore = apri_url_sistema(url);
    rispondi(a, errore ? RispostaComando::di_rifiuto(*errore) : RispostaComando::di_valore(nullptr));
  } else if (c.servizio_opener && op == OP_RIVELA) {
    std::string percorso = json_testo(args, "path");
    if (!g_path_is_absolute(percorso.c_str()) || !g_file_test(percorso.c_str(), G_FILE_TEST_EXISTS)) {
      return rispondi(a, RispostaComando::di_rifiuto("no such file: " + percorso));
    }
    rivela(a, percorso);
  } else if (op == OP_FINESTRA_CREA) {
    rispondi(a, finestra_crea(args));
  } else if (op == OP_FINESTRA_ELENCO) {
    rispondi(a, finestra_elenco());
  } else if (op == OP_FINESTRA_EMETTI) {
    finestra_emetti(a, args);
  } else if (op == OP_FINESTRA_RIPRISTINA || op == OP_FINESTRA_FUOCO) {
    rispondi(a, finestra_mostra(args, op == OP_FINESTRA_FUOCO));
  } else if (op == OP_FINESTRA_MODIFICHE) {
    f->modifiche_in_pagina = booleano_di(args, "presenti");
    rispondi(a, RispostaComando::di_valore(nullptr));
  } else if (op == OP_RISPOSTA_PARTE) {
    const std::string id = json_testo(args, "id");
    const auto k = json_intero(args, "parte");
    auto parte = k && *k > 0 ? f->lunghe.parte(id, static_cast<std::size_t>(*k)) : std::nullopt;
    if (!parte)
      return rispondi(a, RispostaComando::di_rifiuto("no part " + (k ? std::to_string(*k) : std::string("?")) +
                                                     " of an answer kept under the id " + id));
    rispondi_testo(a, *parte);
  } else if (op == OP_FINESTRA_TITOLO) {
    gtk_window_set_title(GTK_WINDOW(f->finestra), json_testo(args, "titolo").c_str());
    rispondi(a, RispostaComando::di_valore(nullptr));
  } else {
    rispondi(a, RispostaComando::di_rifiuto("Command " + op + " not found"));
  }
}

// A message of a page's bridge.
gboolean su_messaggio(WebKitUserContentManager*, JSCValue* js, WebKitScriptMessageReply* risposta, gpointer p) {
  auto* f = static_cast<Finestra*>(p);
  // Only the application's own pages reach the back end.
  if (!uri_dell_app(webkit_web_view_get_uri(f->vista))) {
    webkit_script_message_reply_return_error_message(risposta, "not a page of the application");
    return TRUE;
  }
  if (!jsc_value_is_string(js)) {
    webkit_script_message_reply_return_error_message(risposta, "invalid message");
    return TRUE;
  }
  char* testo = jsc_value_to_string(js);
  Richiesta m = richiesta_leggi(testo);
  g_free(testo);
  auto* a = new Attesa{webkit_script_message_reply_ref(risposta)};
  if (!m.rifiuto.empty()) {
    rispondi(a, RispostaComando::di_rifiuto(m.rifiuto));
  } else if (operazione_shell(m.nome)) {
    esegui_operazione(f, a, m.nome, m.argomenti);
  } else {
    GestoreComandi* gestore = &g_shell->config.gestore;
    // The answer's text is written on the worker too: a long list never holds the
    // main loop. A long one is kept by its window, which hands it to its page in parts.
    g_shell->coda->accoda(
        [gestore, a, m = std::move(m), etichetta = f->etichetta, numero = f->numero, caricamento = f->caricamento] {
          std::string uscita;
          try {
            uscita = (*gestore)(m);
          } catch (...) {
            RispostaComando r = RispostaComando::di_rifiuto("internal error in command " + m.nome);
            uscita = risposta_testo(r);
          }
          auto valore = RisposteLunghe::valore_da_dividere(uscita);
          if (!valore) {
            sul_ciclo([a, uscita = std::move(uscita)] { rispondi_testo(a, uscita); });
            return;
          }
          sul_ciclo([a, etichetta, numero, caricamento, valore = std::move(*valore)]() mutable {
            Finestra* w = finestra_di(etichetta);
            if (w == nullptr || w->numero != numero || w->caricamento != caricamento) {
              rispondi_testo(a, "the page that asked for this answer is gone");
              return;
            }
            gchar* id = g_uuid_string_random();
            std::string prima = w->lunghe.conserva(id, std::move(valore));
            g_free(id);
            rispondi_testo(a, prima);
          });
        });
  }
  return TRUE;
}

// An address without its fragment; `senza_query` drops the query too.
std::string_view documento_di(std::string_view uri, bool senza_query) {
  return uri.substr(0, uri.find_first_of(senza_query ? "?#" : "#"));
}

// The one page a window may show: its own document of the application, reloaded or
// reached again by its history or by a script, with any query and fragment. A link or
// a form of the page moves only within the document shown (an in-page anchor): a link
// to another address, or one the page's renderer emptied (an unsafe address becomes
// ""), would replace the page and throw away what the user has not saved.
bool navigazione_consentita(const Finestra& f, WebKitNavigationAction* azione, const char* uri) {
  if (uri == nullptr || !uri_dell_app(uri) || documento_di(uri, true) != f.pagina) return false;
  WebKitNavigationType tipo = webkit_navigation_action_get_navigation_type(azione);
  if (tipo != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && tipo != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
      tipo != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
    return true;
  }
  const char* attuale = webkit_web_view_get_uri(f.vista);
  std::string_view richiesta = uri;
  return tipo == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && attuale != nullptr &&
         richiesta.find('#') != std::string_view::npos &&
         documento_di(richiesta, false) == documento_di(attuale, false);
}

// Navigation never leaves the window's page: anything else is refused, and a link the
// user followed to an address of the opener's scope goes to the system's handler.
gboolean su_decisione(WebKitWebView*, WebKitPolicyDecision* decisione, WebKitPolicyDecisionType tipo, gpointer p) {
  auto* f = static_cast<Finestra*>(p);
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* azione =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisione));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(azione));
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigazione_consentita(*f, azione, uri)) {
    webkit_policy_decision_use(decisione);
    return TRUE;
  }
  if (uri != nullptr && g_shell->config.servizio_opener && webkit_navigation_action_is_user_gesture(azione) &&
      url_apribile(uri) && permesso_concesso(f->etichetta, OP_APRI_URL)) {
    apri_url_sistema(uri);
  }
  webkit_policy_decision_ignore(decisione);
  return TRUE;
}

// Serves the interface files to every window.
void su_richiesta_schema(WebKitURISchemeRequest* richiesta, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(richiesta);
  if (!uri_dell_app(uri)) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(richiesta, err);
    g_error_free(err);
    return;
  }
  const char* percorso = webkit_uri_scheme_request_get_path(richiesta);
  RispostaRisorsa r = risorsa_servi(g_shell->contesto.risorse, percorso ? percorso : "");
  auto* byte = new std::string(std::move(r.byte));
  GBytes* b = g_bytes_new_with_free_func(
      byte->data(), byte->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, byte);
  GInputStream* flusso = g_memory_input_stream_new_from_bytes(b);
  WebKitURISchemeResponse* risposta = webkit_uri_scheme_response_new(flusso, static_cast<gint64>(g_bytes_get_size(b)));
  SoupMessageHeaders* intestazioni = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(intestazioni, "Content-Type", r.tipo.c_str());
  if (r.tipo == "text/html") {
    soup_message_headers_append(intestazioni, "Content-Security-Policy", g_shell->contesto.politica_contenuti.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(risposta, intestazioni);
  webkit_uri_scheme_response_set_status(risposta, 200, "OK");
  webkit_uri_scheme_response_set_content_type(risposta, r.tipo.c_str());
  webkit_uri_scheme_request_finish_with_response(richiesta, risposta);
  g_object_unref(risposta);
  g_object_unref(flusso);
  g_bytes_unref(b);
}

void aggiungi_script(WebKitUserContentManager* contenuti, const char* sorgente) {
  static const char* const SOLO_APP[] = {"velmaro://app/*", nullptr};
  WebKitUserScript* s = webkit_user_script_new(sorgente, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, SOLO_APP, nullptr);
  webkit_user_content_manager_add_script(contenuti, s);
  webkit_user_script_unref(s);
}

// The window's close button (the system's close request): a page holding edits not yet
// saved is asked first and the window stays unless it agrees; any other closes at once.
// The page's answer comes back by the window's label, as the window may be gone by then.
gboolean su_richiesta_chiusura(GtkWidget*, GdkEvent*, gpointer p) {
  auto* f = static_cast<Finestra*>(p);
  if (!f->modifiche_in_pagina) return FALSE;
  if (f->chiusura_chiesta) return TRUE;
  f->chiusura_chiesta = true;
  webkit_web_view_call_async_javascript_function(
      f->vista, SCRIPT_RICHIESTA_CHIUSURA, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* vista, GAsyncResult* esito, gpointer d) {
        std::unique_ptr<std::string> etichetta(static_cast<std::string*>(d));
        GError* err = nullptr;
        JSCValue* valore = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista), esito, &err);
        // A page that cannot answer (gone, broken) does not keep its window open.
        bool chiudi = valore == nullptr || !jsc_value_is_boolean(valore) || jsc_value_to_boolean(valore);
        if (valore != nullptr) g_object_unref(valore);
        g_clear_error(&err);
        if (g_shell == nullptr) return;
        Finestra* attuale = finestra_di(*etichetta);
        if (attuale == nullptr || attuale->vista != WEBKIT_WEB_VIEW(vista)) return;
        attuale->chiusura_chiesta = false;
        if (chiudi) gtk_widget_destroy(attuale->finestra);
      },
      new std::string(f->etichetta));
  return TRUE;
}

Finestra* crea_finestra(const DescrizioneFinestra& descr) {
  auto* f = new Finestra;
  f->etichetta = descr.etichetta;
  f->numero = ++g_shell->finestre_aperte;
  std::string uri = std::string(ORIGINE_APP) + descr.indirizzo;
  f->pagina = std::string(documento_di(uri, true));
  WebKitUserContentManager* contenuti = webkit_user_content_manager_new();
  f->contenuti = contenuti;
  aggiungi_script(contenuti, SCRIPT_PONTE);
  if (g_shell->config.servizio_opener) aggiungi_script(contenuti, SCRIPT_OPENER);
  if (g_shell->config.servizio_dialoghi) aggiungi_script(contenuti, SCRIPT_DIALOGHI);
  webkit_user_content_manager_register_script_message_handler_with_reply(contenuti, "vlm", nullptr);
  g_signal_connect(contenuti, "script-message-with-reply-received::vlm", G_CALLBACK(su_messaggio), f);

  WebKitSettings* impostazioni =
      webkit_settings_new_with_settings("enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
                                        FALSE, "allow-file-access-from-file-urls", FALSE,
                                        "allow-universal-access-from-file-urls", FALSE,
                                        "enable-back-forward-navigation-gestures", FALSE, nullptr);
  f->vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_shell->web, "user-content-manager",
                                          contenuti, "settings", impostazioni, "is-controlled-by-automation",
                                          g_shell->config.automazione ? TRUE : FALSE, nullptr));
  g_object_unref(impostazioni);
  g_signal_connect(f->vista, "decide-policy", G_CALLBACK(su_decisione), f);
  // A new page (navigation, reload) reads none of the long answers of the one before.
  g_signal_connect(f->vista, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent evento, gpointer p) {
                     if (evento != WEBKIT_LOAD_STARTED) return;
                     auto* w = static_cast<Finestra*>(p);
                     ++w->caricamento;
                     w->lunghe.svuota();
                   }),
                   f);
  // window.close() of the page (or the automation's close) closes the window.
  g_signal_connect(f->vista, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                     gtk_widget_destroy(static_cast<Finestra*>(p)->finestra);
                   }),
                   f);

  f->finestra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(f->finestra);
  gtk_window_set_title(w, descr.titolo.c_str());
  gtk_window_set_default_size(w, descr.larghezza, descr.altezza);
  gtk_window_set_resizable(w, descr.ridimensionabile);
  GdkGeometry geometria{};
  geometria.min_width = descr.larghezza_minima;
  geometria.min_height = descr.altezza_minima;
  gtk_window_set_geometry_hints(w, nullptr, &geometria, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(f->finestra), GTK_WIDGET(f->vista));
  g_signal_connect(f->finestra, "delete-event", G_CALLBACK(su_richiesta_chiusura), f);
  g_signal_connect(f->finestra, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* chiusa = static_cast<Finestra*>(p);
                     // Nothing of the view reaches this window's record once it is gone:
                     // a message or a navigation still queued for the page is dropped.
                     g_signal_handlers_disconnect_by_data(chiusa->contenuti, chiusa);
                     g_signal_handlers_disconnect_by_data(chiusa->vista, chiusa);
                     webkit_user_content_manager_unregister_script_message_handler(chiusa->contenuti, "vlm");
                     g_object_unref(chiusa->contenuti);
                     auto it = g_shell->finestre.find(chiusa->etichetta);
                     if (it != g_shell->finestre.end() && it->second == chiusa) g_shell->finestre.erase(it);
                     std::string etichetta = chiusa->etichetta;
                     delete chiusa;
                     if (g_shell->config.regola_eventi)
                       g_shell->config.regola_eventi(etichetta, EventoFinestra::Distrutta);
                   }),
                   f);
  g_shell->finestre[f->etichetta] = f;
  webkit_web_view_load_uri(f->vista, uri.c_str());
  gtk_widget_show_all(f->finestra);
  gtk_window_present(w);
  return f;
}

// WebKitWebDriver asks for the browsing context of a new session: the main window.
WebKitWebView* su_crea_vista_automazione(WebKitAutomationSession*, gpointer) {
  if (g_shell->consegnata_automazione) return nullptr;
  auto it = g_shell->finestre.find(g_shell->contesto.finestra_principale.etichetta);
  if (it == g_shell->finestre.end()) return nullptr;
  g_shell->consegnata_automazione = true;
  return it->second->vista;
}

void su_automazione(WebKitWebContext*, WebKitAutomationSession* sessione, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_shell->contesto.nome_prodotto.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(sessione, info);
  webkit_application_info_unref(info);
  g_signal_connect(sessione, "create-web-view", G_CALLBACK(su_crea_vista_automazione), nullptr);
}

// Where the web views keep their storage: beside the application's data.
std::string cartella_dati_web(const std::string& identificativo, bool cache) {
  const char* env = std::getenv("VLM_CONFIG_DIR");
  if (env != nullptr) {
    char* p = g_build_filename(env, cache ? "webview-cache" : "webview", nullptr);
    std::string s = p;
    g_free(p);
    return s;
  }
  char* p = g_build_filename(cache ? g_get_user_cache_dir() : g_get_user_data_dir(), identificativo.c_str(), "webview",
                             nullptr);
  std::string s = p;
  g_free(p);
  return s;
}

void imposta_icona(const std::string& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) gtk_window_set_default_icon(pixbuf);
  g_object_unref(loader);
}

}  // namespace

std::optional<int> shell_esegui(ConfigShell config, ContestoApp contesto, std::string& errore) {
  // The window class matches the desktop file's.
  g_set_prgname("velmaro");
  g_set_application_name(contesto.finestra_principale.titolo.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    errore = "cannot open the display";
    return std::nullopt;
  }
  auto shell = std::make_unique<Shell>();
  shell->config = std::move(config);
  shell->contesto = std::move(contesto);
  g_shell = shell.get();

  std::string dati = cartella_dati_web(g_shell->contesto.identificativo, false);
  std::string cache = cartella_dati_web(g_shell->contesto.identificativo, true);
  WebKitWebsiteDataManager* gestore_dati =
      webkit_website_data_manager_new("base-data-directory", dati.c_str(), "base-cache-directory", cache.c_str(),
                                      nullptr);
  // The web processes give memory back as they grow: past a quarter of the limit below
  // they drop what they can rebuild (caches of resources, fonts, styles) and past 40% also
  // compiled code and every object no longer reachable, at once. Without a limit WebKit
  // reckons from the machine's memory (up to 3 GB), and a day of previews and screens
  // kept growing long before it was reached. The limit only sets when to clean: nothing
  // is ever ended for passing it.
  WebKitMemoryPressureSettings* pressione = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressione, LIMITE_MEMORIA_WEB_MB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressione, 0.25);
  webkit_memory_pressure_settings_set_strict_threshold(pressione, 0.4);
  g_shell->web = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", gestore_dati,
                                                 "memory-pressure-settings", pressione, nullptr));
  webkit_memory_pressure_settings_free(pressione);
  g_object_unref(gestore_dati);
  webkit_web_context_set_cache_model(g_shell->web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(g_shell->web, SCHEMA_APP, su_richiesta_schema, nullptr, nullptr);
  WebKitSecurityManager* sicurezza = webkit_web_context_get_security_manager(g_shell->web);
  webkit_security_manager_register_uri_scheme_as_secure(sicurezza, SCHEMA_APP);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sicurezza, SCHEMA_APP);
  if (g_shell->config.automazione) {
    webkit_web_context_set_automation_allowed(g_shell->web, TRUE);
    g_signal_connect(g_shell->web, "automation-started", G_CALLBACK(su_automazione), nullptr);
  }
  // The web views save nothing to disk on their own (links to files, context menu).
  g_signal_connect(g_shell->web, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) { webkit_download_cancel(d); }),
                   nullptr);
  imposta_icona(g_shell->contesto.icona_png);

  if (g_shell->config.preparazione) g_shell->config.preparazione();
  g_shell->coda = std::make_unique<CodaLavori>();

  crea_finestra(g_shell->contesto.finestra_principale);
  gtk_main();

  // The command in progress finishes; the ones not started are dropped.
  g_shell->coda->ferma();
  while (!g_shell->finestre.empty()) gtk_widget_destroy(g_shell->finestre.begin()->second->finestra);
  g_object_unref(g_shell->web);
  int codice = g_shell->codice_uscita;
  g_shell = nullptr;
  return codice;
}

void shell_esci(int codice) {
  if (g_shell == nullptr) std::exit(codice);
  g_shell->codice_uscita = codice;
  // Every other window closes with the application.
  std::vector<GtkWidget*> altre;
  for (auto& [etichetta, f] : g_shell->finestre) altre.push_back(f->finestra);
  for (GtkWidget* w : altre) gtk_widget_destroy(w);
  if (gtk_main_level() > 0) {
    gtk_main_quit();
  } else {
    std::exit(codice);
  }
}

}  // namespace vlm
