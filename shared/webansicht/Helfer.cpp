// The web-view helper process: hosts a WebKitGTK view in a GtkPlug that the
// editor embeds, serves the "juce" scheme from the editor's resource
// provider and forwards the page's native calls. It talks only over the two
// pipe ends it was given (argv[1] read, argv[2] write) and quits when the
// editor closes them.
#include "Rahmen.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace qivweb;

// One instance holds the whole state of the process. The GTK and WebKit callbacks are registered
// with null user data and reach it through the global below; they run on the main loop, so there
// is no lock.
struct Helfer {
    int fdEin = -1, fdAus = -1;
    Zerleger zerleger;
    // Set once by the Start frame and ending in "/". While it is empty, innerhalb() refuses every
    // address.
    std::string wurzel;
    WebKitWebView* ansicht = nullptr;
    GtkWidget* stecker = nullptr;
    // Scheme requests the editor has not answered yet, by the id sent to it. Each entry owns one
    // reference, released in antworte() or at the end of main().
    std::map<uint64_t, WebKitURISchemeRequest*> anfragen;
    uint64_t naechsteAnfrage = 1;
    // Address from a Laden frame that came before the view existed; a later one replaces it.
    std::string wartendeUrl;
    bool ziehenFrei = false;
};

Helfer h;

const char* const kSeitenRegel =
    "default-src juce: data: blob: 'unsafe-inline' 'unsafe-eval'; connect-src juce: data: blob:";

// Writes one whole frame. A pipe may take only part of it, so the loop goes on from the byte after
// the last one accepted. Any failure other than an interrupted call ends the main loop, because
// the editor could not make sense of a cut frame.
void schreibe(const std::string& rahmen)
{
    size_t weg = 0;
    while (weg < rahmen.size()) {
        const auto n = ::write(h.fdAus, rahmen.data() + weg, rahmen.size() - weg);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            gtk_main_quit();
            return;
        }
        weg += static_cast<size_t>(n);
    }
}

bool innerhalb(const char* uri)
{
    return uri != nullptr && !h.wurzel.empty() && std::strncmp(uri, h.wurzel.c_str(), h.wurzel.size()) == 0;
}

// Navigations and new windows outside the provider root are refused.
gboolean beiEntscheidung(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType art, gpointer)
{
    // Other decisions, such as those about responses, are left to WebKit's default by returning
    // FALSE.
    if (art != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && art != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    auto* anfrage = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(anfrage);
    // Only a navigation may pass. A request for a new window is refused even when its address lies
    // inside the root.
    if (innerhalb(uri) && art == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    webkit_policy_decision_ignore(d);
    schreibe(Schreiber().text(uri != nullptr ? uri : "").fertig(Art::Abgelehnt));
    return TRUE;
}

// WebKit reports FINISHED after a failed load too, so the Geladen frame says that loading has
// ended, not that it worked.
void beiLaden(WebKitWebView* v, WebKitLoadEvent e, gpointer)
{
    if (e != WEBKIT_LOAD_FINISHED)
        return;
    const char* uri = webkit_web_view_get_uri(v);
    schreibe(Schreiber().text(uri != nullptr ? uri : "").fertig(Art::Geladen));
}

// Answers nothing itself: it parks the request and asks the editor, and antworte() completes it
// when the Ressource frame with the same id comes back. It can only run after Start has stored a
// non-empty root, since baue() registers the scheme, so the size() - 1 below cannot wrap.
void beiSchema(WebKitURISchemeRequest* anfrage, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(anfrage);
    std::string pfad;
    // The provider sees the part after the host: "/" + path + optional query.
    const std::string basis = h.wurzel.substr(0, h.wurzel.size() - 1);
    if (innerhalb(uri))
        pfad = std::string(uri + basis.size());
    else {
        GError* f = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "outside the provider root");
        webkit_uri_scheme_request_finish_error(anfrage, f);
        g_error_free(f);
        return;
    }
    // A fragment only has meaning inside the page; the provider gets the path and query without
    // it.
    const auto hash = pfad.find('#');
    if (hash != std::string::npos)
        pfad.erase(hash);
    const uint64_t id = h.naechsteAnfrage++;
    // The answer comes after this callback has returned, so the map needs its own reference to
    // keep the request alive.
    g_object_ref(anfrage);
    h.anfragen[id] = anfrage;
    schreibe(Schreiber().zahl(id).text(pfad).fertig(Art::Anfrage));
}

// Passes on strings only. The bridge script posts JSON.stringify output, which the editor parses
// and checks.
void beiNachricht(WebKitUserContentManager*, WebKitJavascriptResult* ergebnis, gpointer)
{
    // Only pages served from our own root may call native functions.
    if (!innerhalb(webkit_web_view_get_uri(h.ansicht)))
        return;
    JSCValue* wert = webkit_javascript_result_get_js_value(ergebnis);
    if (!jsc_value_is_string(wert))
        return;
    char* text = jsc_value_to_string(wert);
    schreibe(Schreiber().text(text != nullptr ? text : "").fertig(Art::Nativ));
    g_free(text);
}

// Completion of a script started in bearbeite(). The user data is not a pointer to anything but
// the script id itself; 0 means the editor wants no answer, yet the result and the error still
// have to be freed.
void skriptFertig(GObject* quelle, GAsyncResult* res, gpointer daten)
{
    const auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(daten));
    GError* fehler = nullptr;
    JSCValue* wert = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(quelle), res, &fehler);
    if (id == 0) {
        if (wert != nullptr)
            g_object_unref(wert);
        if (fehler != nullptr)
            g_error_free(fehler);
        return;
    }
    std::string text;
    bool ok = wert != nullptr;
    if (wert != nullptr) {
        // A value without a JSON form, such as undefined, is reported as a success with empty
        // text. An exception in the script gives a null value instead, and its message becomes the
        // text.
        char* j = jsc_value_is_undefined(wert) ? nullptr : jsc_value_to_json(wert, 0);
        if (j != nullptr)
            text = j;
        g_free(j);
        g_object_unref(wert);
    } else if (fehler != nullptr) {
        text = fehler->message;
    }
    if (fehler != nullptr)
        g_error_free(fehler);
    schreibe(Schreiber().zahl(id).zahl(ok ? 1 : 0).text(text).fertig(Art::SkriptErgebnis));
}

// Builds the view once, in a fixed order: scheme, message handler and start script have to be in
// place before the first load, or the page would start without them.
void baue(const std::string& startSkript)
{
    // An ephemeral context keeps cookies, cache and storage in memory and leaves nothing on disk.
    WebKitWebContext* kontext = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(kontext, "juce", beiSchema, nullptr, nullptr);
    auto* sicherheit = webkit_web_context_get_security_manager(kontext);
    webkit_security_manager_register_uri_scheme_as_secure(sicherheit, "juce");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, "juce");

    WebKitUserContentManager* inhalt = webkit_user_content_manager_new();
    // Connected before the handler name is registered, so that no message can arrive without a
    // receiver.
    g_signal_connect(inhalt, "script-message-received::__JUCE__backend", G_CALLBACK(beiNachricht), nullptr);
    webkit_user_content_manager_register_script_message_handler(inhalt, "__JUCE__backend");
    if (!startSkript.empty()) {
        // Runs at document start, ahead of the page's own scripts, and only in the top frame;
        // embedded frames get no bridge from it.
        WebKitUserScript* s = webkit_user_script_new(startSkript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(inhalt, s);
        webkit_user_script_unref(s);
    }

    // Context and content manager can only be given at construction, hence g_object_new with
    // properties.
    h.ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager",
                                             inhalt, nullptr));
    WebKitSettings* einst = webkit_web_view_get_settings(h.ansicht);
    webkit_settings_set_enable_developer_extras(einst, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(einst, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(einst, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(einst, FALSE);
    g_signal_connect(h.ansicht, "decide-policy", G_CALLBACK(beiEntscheidung), nullptr);
    g_signal_connect(h.ansicht, "load-changed", G_CALLBACK(beiLaden), nullptr);

    // Created with no socket; the editor embeds the plug later by the window id sent below.
    h.stecker = gtk_plug_new(0);
    gtk_container_add(GTK_CONTAINER(h.stecker), GTK_WIDGET(h.ansicht));
    gtk_widget_show_all(h.stecker);
    g_signal_connect(h.stecker, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    const auto fenster = static_cast<uint64_t>(gtk_plug_get_id(GTK_PLUG(h.stecker)));
    schreibe(Schreiber().zahl(fenster).fertig(Art::Fenster));
    // Catches up on frames that came before Start: the release of file drags and the held address.
    if (h.ziehenFrei)
        gtk_drag_dest_unset(GTK_WIDGET(h.ansicht));
    if (!h.wartendeUrl.empty())
        webkit_web_view_load_uri(h.ansicht, h.wartendeUrl.c_str());
}

// Completes the request that beiSchema() parked. The fields are read in the order the editor
// writes them: id, found flag, MIME type, bytes.
void antworte(Leser& l)
{
    uint64_t id = 0, gefunden = 0;
    std::string mime, daten;
    if (!l.zahl(id) || !l.zahl(gefunden) || !l.text(mime) || !l.text(daten))
        return;
    // An id that is unknown or already answered is ignored, so a second answer to the same request
    // has no effect.
    auto it = h.anfragen.find(id);
    if (it == h.anfragen.end())
        return;
    WebKitURISchemeRequest* anfrage = it->second;
    // Taken out of the map before it is finished, so main() cannot finish it again on exit. The
    // reference it held is released at the end of this function.
    h.anfragen.erase(it);
    if (gefunden != 0) {
        const auto groesse = static_cast<gint64>(daten.size());
        // Copies the data, and the stream takes its own reference to the bytes, so both the local
        // string and this reference may go.
        GBytes* bytes = g_bytes_new(daten.data(), daten.size());
        GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* antwort = webkit_uri_scheme_response_new(strom, groesse);
        webkit_uri_scheme_response_set_content_type(antwort, mime.c_str());
        if (mime == "text/html") {
            // Pages load only what the editor serves: no fetch, image or
            // script from the network, whatever a page asks for.
            SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            // The response takes ownership of the header object, which is why it is not freed
            // here.
            soup_message_headers_append(kopf, "Content-Security-Policy", kSeitenRegel);
            webkit_uri_scheme_response_set_http_headers(antwort, kopf);
        }
        webkit_uri_scheme_request_finish_with_response(anfrage, antwort);
        g_object_unref(antwort);
        g_object_unref(strom);
    } else {
        GError* f = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(anfrage, f);
        g_error_free(f);
    }
    g_object_unref(anfrage);
}

// Carries out one frame from the editor. A payload that is too short for its fields is dropped
// without an answer, and kinds that only the helper sends fall through to the default.
void bearbeite(const Rahmen& r)
{
    Leser l(r.nutzlast);
    switch (r.art) {
    case Art::Start: {
        std::string wurzel, skript;
        // Start counts only once, and only with a root ending in "/", which innerhalb() and
        // beiSchema() rely on.
        if (h.ansicht != nullptr || !l.text(wurzel) || !l.text(skript) || wurzel.empty() || wurzel.back() != '/')
            return;
        // Stored before baue(), because the handlers set up there compare addresses with it.
        h.wurzel = wurzel;
        baue(skript);
        return;
    }
    case Art::Laden: {
        std::string url;
        if (!l.text(url))
            return;
        // The editor may send an address before the view exists; baue() then loads the last one.
        if (h.ansicht == nullptr)
            h.wartendeUrl = url;
        else
            webkit_web_view_load_uri(h.ansicht, url.c_str());
        return;
    }
    case Art::Skript: {
        uint64_t id = 0;
        std::string skript;
        if (!l.zahl(id) || !l.text(skript))
            return;
        // Without a view the script cannot run. A caller waiting on an id is told at once instead
        // of being left without an answer.
        if (h.ansicht == nullptr) {
            if (id != 0)
                schreibe(Schreiber().zahl(id).zahl(0).text("no page").fertig(Art::SkriptErgebnis));
            return;
        }
        // The length is passed explicitly, and the null world name runs the script in the page's
        // own world, where it can see window.__JUCE__.
        webkit_web_view_evaluate_javascript(h.ansicht, skript.data(), static_cast<gssize>(skript.size()), nullptr,
                                            nullptr, nullptr, skriptFertig,
                                            reinterpret_cast<gpointer>(static_cast<uintptr_t>(id)));
        return;
    }
    case Art::Ressource:
        antworte(l);
        return;
    case Art::ZiehenFrei:
        // Dragged files then reach the editor's window instead of the page.
        h.ziehenFrei = true;
        if (h.ansicht != nullptr)
            gtk_drag_dest_unset(GTK_WIDGET(h.ansicht));
        return;
    case Art::Ende:
        gtk_main_quit();
        return;
    default:
        return;
    }
}

// Returning TRUE keeps the watch on the pipe, FALSE removes it.
gboolean beiEingang(GIOChannel*, GIOCondition bedingung, gpointer)
{
    // Tested before hang-up: when the editor closes its end, both conditions can be set at once,
    // and the bytes still in the pipe have to be handled first.
    if ((bedingung & G_IO_IN) != 0) {
        char puffer[1 << 16];
        const auto n = ::read(h.fdEin, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR)
            return TRUE;
        // Zero bytes means that the editor has closed the pipe. A broken frame stream ends the
        // helper in the same way, since no later frame boundary could be found.
        if (n <= 0 || !h.zerleger.fuettere(puffer, static_cast<size_t>(n))) {
            gtk_main_quit();
            return FALSE;
        }
        // One read can complete several frames or none; an unfinished one stays in the Zerleger
        // until the next call.
        Rahmen r;
        while (h.zerleger.naechster(r))
            bearbeite(r);
        return TRUE;
    }
    gtk_main_quit();
    return FALSE;
}

} // namespace

// Exit code 2 stands for missing or unusable descriptors, 3 for a display that could not be
// opened, 0 for a normal end.
int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    h.fdEin = std::atoi(argv[1]);
    h.fdAus = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so this check catches bad arguments as well as
    // the three standard streams.
    if (h.fdEin < 3 || h.fdAus < 3)
        return 2;
    // With the signal ignored, writing to a closed pipe returns an error and schreibe() can leave
    // the main loop in order.
    std::signal(SIGPIPE, SIG_IGN);
    if (!gtk_init_check(&argc, &argv))
        return 3;
    // The editor may destroy the embedding window before telling us; that is
    // the normal end, not a reason to abort.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    GIOChannel* kanal = g_io_channel_unix_new(h.fdEin);
    g_io_add_watch(kanal, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), beiEingang, nullptr);
    gtk_main();
    // Requests the editor never answered are finished with an error, and the references taken in
    // beiSchema() are released.
    for (auto& [id, anfrage] : h.anfragen) {
        GError* f = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "editor gone");
        webkit_uri_scheme_request_finish_error(anfrage, f);
        g_error_free(f);
        g_object_unref(anfrage);
    }
    return 0;
}

// In sanitizer builds: what GTK, WebKit and fontconfig keep until exit is theirs.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libjavascriptcoregtk\nleak:libwebkit2gtk\nleak:libgtk-3\nleak:libgdk-3\n"
           "leak:libglib-2\nleak:libgobject-2\nleak:libgio-2\nleak:libpango\nleak:libcairo\nleak:libdbus-1\n";
}
