// The Drubb user library on disk in a folder of the test's own: names,
// kinds, limits, unreadable files, the listing, and the kernel's thread.
#include "dev_drubb.h"
#include "dev_drubb_intern.h"
#include "dev_drubb_user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace du = qivvst::drubbuser;

// Gives a test its own library root, named after the process so that test processes running side
// by side do not share files. The variable is set in the constructor, so the object has to exist
// before the library is used. The folder is also cleared at the start, in case an aborted run with
// the same process number left one behind.
struct Ordner {
    fs::path p = fs::temp_directory_path() / ("drubbuser_" + std::to_string(getpid()));
    Ordner()
    {
        fs::remove_all(p);
        setenv("QIVDRUBB_USER_WURZEL", p.c_str(), 1);
    }
    ~Ordner()
    {
        fs::remove_all(p);
        unsetenv("QIVDRUBB_USER_WURZEL");
    }
};

void schreibeDatei(const fs::path& p, const std::string& t)
{
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the function returns.
    std::ofstream(p, std::ios::binary) << t;
}

TEST(DrubbUser, RootNamesAndEscapes)
{
    // An empty variable falls back to the family support folder.
    setenv("QIVDRUBB_USER_WURZEL", "", 1);
    setenv("HOME", "/home/x", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(du::wurzel(), fs::path("/home/x/.config/QIV/Drubb/User"));
    // The slash at the end must not show up doubled in the resulting path.
    setenv("XDG_CONFIG_HOME", "/xdg/", 1);
    EXPECT_EQ(du::wurzel(), fs::path("/xdg/QIV/Drubb/User"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("QIVDRUBB_USER_WURZEL");
    // Spaces at the ends are trimmed first, then slashes and dots become underscores: " . " turns
    // into "_". Inner spaces and UTF-8 bytes stay. A name of blanks alone becomes empty.
    const std::pair<const char*, const char*> namen[] = {
        {"My Sub/1.", "My Sub_1_"}, {" . ", "_"}, {"   ", ""}, {"../x", "___x"}, {"A-b_9", "A-b_9"},
        {"\xc3\xa4h", "\xc3\xa4h"}, {"  lead  ", "lead"}};
    for (const auto& [n, soll] : namen) EXPECT_EQ(du::dateiName(n), soll) << n;
    EXPECT_EQ(du::dateiName(std::string(100, 'a')).size(), 80u);
    EXPECT_EQ(du::esc(std::string("a\"b\\c\n\x01", 7)), "a\\\"b\\\\c\\u000a\\u0001");
    const fs::path z = "/tmp/x.json";
    // Two writes to the same target get different temporary names, so they cannot overwrite each
    // other's half-written file.
    EXPECT_NE(du::tmpName(z), du::tmpName(z));
}

TEST(DrubbUser, CommandsAndListing)
{
    Ordner o;
    EXPECT_EQ(du::alleLesen(), "{\"sounds\":[],\"patterns\":[],\"fav\":\"\"}");
    // Four saves that must leave no trace: a kind in the singular, a kind with the wrong case, a
    // name that is empty after trimming, and a body one character over the limit of 200000.
    du::befehl("usave", "sound", "x", "{}");
    du::befehl("usave", "Patterns", "x", "{}");
    du::befehl("usave", "sounds", "   ", "{}");
    du::befehl("usave", "sounds", "big", std::string(200001, 'a'));
    EXPECT_FALSE(fs::exists(o.p / "sounds" / "big.json"));
    EXPECT_EQ(du::alleLesen(), "{\"sounds\":[],\"patterns\":[],\"fav\":\"\"}");
    du::befehl("usave", "sounds", "My Sub/1.", "{\"n\":\"first\"}");
    du::befehl("usave", "sounds", "My Sub_1_", "{\"n\":\"My Sub/1.\"}"); // same file: replaced
    du::befehl("usave", "patterns", "b", "{\"n\":\"b\"}");
    // Saved after b but expected before it, since the listing is sorted by file name.
    du::befehl("usave", "patterns", "a", "{\"n\":\"a\"}");
    du::befehl("ufav", "", "", "{\"sounds\":[\"x\"]}");
    du::befehl("udel", "patterns", "nichtda", "");
    // File contents are embedded as JSON strings, not as nested objects, which is why quotes
    // inside them are escaped.
    const std::string soll = "{\"sounds\":[\"{\\\"n\\\":\\\"My Sub/1.\\\"}\"],\"patterns\":[\"{\\\"n\\\":\\\"a\\\"}\","
                             "\"{\\\"n\\\":\\\"b\\\"}\"],\"fav\":\"{\\\"sounds\\\":[\\\"x\\\"]}\"}";
    EXPECT_EQ(du::alleLesen(), soll);
    // Files the library does not list: non-ASCII, wrong extension case, too big.
    schreibeDatei(o.p / "sounds" / "u.json", "{\xc3}");
    schreibeDatei(o.p / "sounds" / "v.JSON", "{}");
    schreibeDatei(o.p / "sounds" / "w.json", std::string(200001, ' '));
    EXPECT_EQ(du::alleLesen(), soll);
    du::befehl("udel", "patterns", "a", "");
    EXPECT_FALSE(fs::exists(o.p / "patterns" / "a.json"));
    // Too long for favourites, so the file written earlier has to remain as it was.
    du::befehl("ufav", "", "", std::string(100000, 'x'));
    EXPECT_EQ(du::lies(o.p / "favorites.json"), "{\"sounds\":[\"x\"]}");
    for (const auto& e : fs::recursive_directory_iterator(o.p))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// A folder filled from outside lists its first 1000 names in byte order only.
TEST(DrubbUser, ListingIsBounded)
{
    Ordner o;
    char n[32];
    // Makes 1001 files, p0000 to p1000. The leading zeros make byte order equal to number order,
    // so p1000 is the one that must be left out.
    for (int i = 0; i <= 1000; ++i) {
        std::snprintf(n, sizeof n, "p%04d.json", i);
        schreibeDatei(o.p / "patterns" / n, "{\"n\":\"" + std::string(n) + "\"}");
    }
    const std::string t = du::alleLesen();
    int zahl = 0;
    // Counts a hit only where the character five places after a p is a dot, as in "p0123.". The p
    // of "patterns" therefore does not count.
    for (size_t q = t.find("p0"); q != std::string::npos; q = t.find("p", q + 1))
        if (t.compare(q, 1, "p") == 0 && q + 5 < t.size() && t[q + 5] == '.') ++zahl;
    EXPECT_EQ(zahl, 1000);
    EXPECT_NE(t.find("p0999.json"), std::string::npos);
    EXPECT_EQ(t.find("p1000.json"), std::string::npos);
}

TEST(DrubbUser, KernelThreadListsAfterEveryCommand)
{
    // Declared before the kernel so that the folder and the variable outlive the kernel's thread
    // even if the test ends early.
    Ordner o;
    auto k = qivvst::macheKern_drubb();
    auto* d = static_cast<qivvst::K_drubb*>(k.get());
    // Kind, name and body are separated by tabs. The next command has no tab and must be ignored
    // without blocking the one after it.
    d->extra("usave", "sounds\tBass A\t{\"n\":\"Bass A\"}");
    d->extra("usave", "ohne tab");
    d->extra("ufav", "{}");
    std::string a;
    // The commands run on another thread, so the display is polled for at least 2 s, 400 times 5
    // ms. The favourites were queued last, so once they show up the earlier commands have been
    // dealt with too.
    for (int i = 0; i < 400; ++i) {
        a = d->anzeige();
        if (a.find("\"fav\":\"{}\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(a.find("\"user\":{\"sounds\":[\"{\\\"n\\\":\\\"Bass A\\\"}\"],\"patterns\":[],\"fav\":\"{}\"}"),
              std::string::npos)
        << a;
    EXPECT_TRUE(fs::exists(o.p / "sounds" / "Bass A.json"));
    // Queued commands still run before the device is gone.
    for (int i = 0; i < 5; ++i) d->extra("usave", "patterns\tp" + std::to_string(i) + "\t{}");
    // There is no waiting after this call: destroying the kernel has to work off the queue first,
    // down to p4, which was queued last.
    k.reset();
    EXPECT_TRUE(fs::exists(o.p / "patterns" / "p4.json"));
}

} // namespace
