// The one-slot browser with its own delivery thread: state suffix, the "od"
// page fragment, drops of folders and files.
#include "OrdnerFixtur.h"

using namespace ordnerfixtur;
using qivvst::OrdnerFaden;

namespace {
// Collects the loaded paths together with the thread each load ran on. The callback from fn()
// holds a pointer to this object, so a Lader must be declared before the browser that uses it and
// thus be destroyed after it.
struct Lader {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> pfade;
    std::vector<std::thread::id> faeden;
    OrdnerFaden::LadeFn fn() {
        return [this](const std::string& p) {
            std::lock_guard<std::mutex> l(m);
            pfade.push_back(p);
            faeden.push_back(std::this_thread::get_id());
            cv.notify_all();
        };
    }
    // Counts loads since construction, not new ones, so a load that came before the call is not
    // missed. Gives false after ten seconds.
    bool warte(size_t n) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return pfade.size() >= n; });
    }
    size_t anzahl() {
        std::lock_guard<std::mutex> l(m);
        return pfade.size();
    }
};
// Polls a condition that no callback announces, for at least five seconds in all before it gives
// up.
bool bis(const std::function<bool()>& f) {
    for (int i = 0; i < 1000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(OrdnerFaden, JsonTextEscapes) {
    // Quote and backslash get a backslash, while TAB, newline and \x01 each become a space; \x01
    // and the literal space after it make the two spaces before f. 0x7f and the UTF-8 bytes pass
    // unchanged.
    EXPECT_EQ(qivvst::ordnerJsonText("a\"b\\c\td\ne\x01 f\x7f\xc3\xa4"), "a\\\"b\\\\c d e  f\x7f\xc3\xa4");
    EXPECT_EQ(qivvst::ordnerJsonText(""), "");
}

TEST(OrdnerFaden, DroppedFolderLoadsItsFirstFileOnTheBrowsersThreadAndShowsInTheFragment) {
    Baum b;
    // The folder name holds a quote and a TAB, so the fragment below has to escape one and replace
    // the other, while the state suffix keeps both as they are.
    const std::string dir = b.ordner("Dr\"um\tKit");
    b.datei("Dr\"um\tKit/b.wav");
    const std::string erste = b.datei("Dr\"um\tKit/a \"x\".wav");
    Lader l;
    OrdnerFaden f(l.fn());
    EXPECT_EQ(f.odJson(), "");
    EXPECT_EQ(f.mitOd("{}"), "{}");
    EXPECT_EQ(f.anhang(), "");
    f.abwurf(dir, l.fn(), "");
    ASSERT_TRUE(l.warte(1));
    EXPECT_EQ(l.pfade[0], erste);
    EXPECT_NE(l.faeden[0], std::this_thread::get_id());
    // The load callback may arrive while the slot still counts as scanning, so the fragment is
    // compared only once sucht is false.
    ASSERT_TRUE(bis([&] { return !f.ordner.stand(0).sucht; }));
    // The fragment starts with a comma so that it can follow existing members; for an empty object
    // mitOd has to leave that comma out, hence substr(1) below.
    const std::string od = ",\"od\":{\"pos\":1,\"n\":2,\"su\":0,\"nm\":\"a \\\"x\\\"\",\"dir\":\"Dr\\\"um Kit\"}";
    EXPECT_EQ(f.odJson(), od);
    EXPECT_EQ(f.mitOd("{}"), "{" + od.substr(1) + "}");
    EXPECT_EQ(f.mitOd("{\"a\":1}"), "{\"a\":1" + od + "}");
    // Text that is not an object ending in its closing brace comes back unchanged, even if only a
    // space follows the brace.
    for (const std::string& j : std::vector<std::string>{ "", "[1]", "{\"a\":1} " }) EXPECT_EQ(f.mitOd(j), j);
    EXPECT_EQ(f.anhang(), "\x1e" + dir + "\t" + erste + "\n");

    // Page commands that choose a file load on the caller's thread.
    f.ordner.befehl("step\x1f" "0\x1f" "1");
    ASSERT_TRUE(l.warte(2));
    EXPECT_EQ(l.faeden[1], std::this_thread::get_id());
    EXPECT_NE(f.odJson().find("\"pos\":2"), std::string::npos);
}

TEST(OrdnerFaden, DroppedFilesReachTheGivenLoaderOnlyWhenAccepted) {
    Baum b;
    const std::string wav = b.datei("k.WAV"), json = b.datei("fit.JSON"), txt = b.datei("n.txt");
    Lader haupt, drop;
    OrdnerFaden f(haupt.fn());
    // Without an extra extension only the audio file is accepted. With ".json" the file fit.JSON
    // passes too, so case does not matter, and ".txt" does not let a JSON file through.
    for (const std::string& p : std::vector<std::string>{ wav, json, txt, std::string() }) f.abwurf(p, drop.fn(), "");
    for (const std::string& p : std::vector<std::string>{ json, txt }) f.abwurf(p, drop.fn(), ".json");
    f.abwurf(json, drop.fn(), ".txt");
    ASSERT_EQ(drop.pfade, (std::vector<std::string>{ wav, json }));
    EXPECT_EQ(haupt.anzahl(), 0u);
    EXPECT_EQ(f.ordner.stand(0).ordner, ""); // a dropped file leaves the folder alone
}

TEST(OrdnerFaden, RestoringTheStateSuffix) {
    Baum b;
    b.datei("a.wav");
    const std::string zwei = b.datei("b.wav");
    Lader l;
    OrdnerFaden f(l.fn());
    // The suffix is \x1e, folder, TAB, file and newline; the text before it is returned to the
    // owner. b.wav sorts second, hence position 2.
    EXPECT_EQ(f.ladeZustand("eigen\x1e" + b.pfad() + "\t" + zwei + "\n"), "eigen");
    ASSERT_TRUE(bis([&] { return f.ordner.stand(0).pos == 2; }));
    EXPECT_EQ(l.anzahl(), 0u); // the owner restores its own sample
    EXPECT_EQ(f.anhang(), "\x1e" + b.pfad() + "\t" + zwei + "\n");

    // Without a separator the whole text is the owner's and the slot empties.
    EXPECT_EQ(f.ladeZustand("nur\teigen"), "nur\teigen");
    EXPECT_EQ(f.ordner.stand(0).ordner, "");
    // Fills the slot again, so that the check after the damaged suffix sees it being emptied
    // rather than still empty.
    f.ladeZustand("x\x1e" + b.pfad() + "\t");
    ASSERT_TRUE(bis([&] { return f.ordner.stand(0).anzahl == 2; }));
    // A suffix without a TAB empties it too.
    EXPECT_EQ(f.ladeZustand("y\x1ekaputt\x1e"), "y");
    EXPECT_EQ(f.ordner.stand(0).ordner, "");
    EXPECT_EQ(f.ladeZustand(""), "");
}

TEST(OrdnerFaden, DestroyedWhileScanning) {
    Baum b;
    // Twenty folders of a hundred files keep the scan busy while the browser is destroyed 0 to 4
    // ms after the drop. Nothing is asserted: the test passes if each destructor returns without a
    // crash or hang.
    for (int i = 0; i < 2000; ++i) b.datei("d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".wav");
    for (int k = 0; k < 5; ++k) {
        Lader l;
        OrdnerFaden f(l.fn());
        f.abwurf(b.pfad(), l.fn(), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(k));
    }
}
