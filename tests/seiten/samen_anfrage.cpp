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
    // The other forms the reader decides on: HTTP/1.0, a body length, a second
    // cookie line, names in any case, '+' and escapes in a query, a refused
    // transfer coding, a second host, a traversal and a bad escape.
    fuzzsamen::same("alt", "GET / HTTP/1.0\r\n" + host);
    fuzzsamen::same("koerper", "POST /__harness/wert?token=ab12cd HTTP/1.1\r\n" + host +
                                   "content-length: 4096\r\nCOOKIE: qivharness=ab12cd\r\ncookie: b=2");
    fuzzsamen::same("abfrage", "GET /a/b.js?x=1+2&token=%41%62&leer=&token2=z HTTP/1.1\r\nHOST: localhost\r\n");
    fuzzsamen::same("kodierung", "POST /__harness/ruf HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n");
    fuzzsamen::same("zweiHosts", "GET / HTTP/1.1\r\n" + host + host);
    fuzzsamen::same("hoch", "GET /%2e%2e/geheim HTTP/1.1\r\n" + host);
    fuzzsamen::same("schlecht", "GET /x%zz HTTP/1.1\r\n" + host + "Content-Length: 12a\r\n");
    fuzzsamen::same("gross", "POST / HTTP/1.1\r\n" + host + "Content-Length: 999999999\r\n");
    for (const char* w : {"GET ", "POST ", " HTTP/1.1\r\n", "Host: ", "Content-Length: ", "Cookie: ", "qivharness=",
                          "token=", "\r\n", "HTTP/1.0", "Transfer-Encoding: ", "chunked", "+", "%zz", "%2e", "%00", "..", "?", "&", "; "})
        fuzzsamen::wort(w);
}
