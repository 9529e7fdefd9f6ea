// Seeds for fuzz_seitenanfrage: request heads as the page's browser sends
// them to the harness (pages, scripts, native calls with a body).
#include "FuzzSamen.h"

void samenSchreiben()
{
    const std::string host = "Host: 127.0.0.1:40123\r\n";
    fuzzsamen::same("seite", "GET /index.html?token=ab12cd HTTP/1.1\r\n" + host +
                                 "User-Agent: Mozilla/5.0 HeadlessChrome\r\nAccept: text/html\r\n"
                                 "Cookie: qivharness=ab12cd; andere=1");
    fuzzsamen::same("skript", "GET /__harness/start.js HTTP/1.1\r\n" + host + "Accept: */*\r\nCookie: qivharness=ab12cd");
    fuzzsamen::same("nativ", "POST /__harness/ruf HTTP/1.1\r\n" + host +
                                 "Content-Type: application/json\r\nContent-Length: 87\r\nCookie: qivharness=ab12cd");
    fuzzsamen::same("kodiert", "GET /bilder/ein%20bild.png?token=a%2Bb&x=1 HTTP/1.1\r\n" + host);
    for (const char* w : {"GET ", "POST ", " HTTP/1.1\r\n", "Host: ", "Content-Length: ", "Cookie: ", "qivharness=",
                          "token=", "\r\n", "%2e", "%00", "..", "?", "&", "; "})
        fuzzsamen::wort(w);
}
