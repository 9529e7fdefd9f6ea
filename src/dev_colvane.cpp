#include "dev_colvane.h"

#include "ColvaneFitDatei.h"

#include <system_error>

namespace qivvst {

std::unique_ptr<Kern> macheKern_colvane() { return std::make_unique<K_colvane>(); }

K_colvane::K_colvane() : engine(true)
{
    ordner_ = std::make_unique<OrdnerFaden>([this](const std::string& p) {
        anfordern({ juce::String::fromUTF8(p.c_str(), int(p.size())), {}, 0 });
    });
}

K_colvane::~K_colvane()
{
    // The browser's thread first, so its pick callback cannot make a request.
    ordner_.reset();
    {
        std::lock_guard<std::mutex> l(anfrageSperre);
        verwerfen();
        stop = true;
    }
    anfrageSignal.notify_all();
    if (arbeiter.joinable()) arbeiter.join();
    cancelPendingUpdate();
}

void K_colvane::verwerfen()
{
    generation.fetch_add(1);
    abbruch.store(true);
    wartend.reset();
    fertig.reset();
}

void K_colvane::anfordern(Request r)
{
    {
        std::lock_guard<std::mutex> l(anfrageSperre);
        if (stop) return;
        verwerfen();
        r.generation = generation.load();
        wartend = std::move(r);
        engine.setzeFitStatus(1);
        if (!arbeiter.joinable()) {
            try {
                arbeiter = std::thread([this] { processRequests(); });
            } catch (const std::system_error&) {
                // Without a worker the request would wait forever: report it failed.
                wartend.reset();
                engine.setzeFitStatus(3);
                return;
            }
        }
    }
    anfrageSignal.notify_one();
}

void K_colvane::processRequests()
{
    std::unique_lock<std::mutex> l(anfrageSperre);
    for (;;) {
        if (wartend) {
            Request r = std::move(*wartend);
            wartend.reset();
            abbruch.store(false);
            l.unlock();
            Completion c = compute(r, &abbruch);
            l.lock();
            if (generation.load() == r.generation) {
                fertig = std::move(c);
                triggerAsyncUpdate();
            }
            if (stop) return;
        } else {
            anfrageSignal.wait(l);
            if (stop) return;
        }
    }
}

K_colvane::Completion K_colvane::compute(const Request& r, const std::atomic<bool>* cancel)
{
    Completion c;
    try {
        const juce::File datei = juce::File::getCurrentWorkingDirectory().getChildFile(r.path);
        std::unique_ptr<juce::TemporaryFile> temp;
        juce::File arbeit = datei;
        if (!r.payload.empty()) {
            juce::MemoryOutputStream bytes;
            if (!juce::Base64::convertFromBase64(bytes, juce::String::fromUTF8(r.payload.data(), int(r.payload.size())))
                || bytes.getDataSize() == 0)
                return c;
            temp = std::make_unique<juce::TemporaryFile>(datei.getFileExtension());
            if (!temp->getFile().replaceWithData(bytes.getData(), bytes.getDataSize())) return c;
            arbeit = temp->getFile();
        }
        c.label = datei.getFileNameWithoutExtension();
        if (datei.hasFileExtension("json")) {
            if (!qivcolvane::readFitPatch(arbeit, c.result, c.label)) c.result.ok = false;
        } else {
            qivcolvane::FitOptions o;
            o.generations = 48;
            o.population = 18;
            o.threads = 0;
            o.maxSeconds = 1.0;
            o.cancel = cancel;
            c.result = qivcolvane::fitAudioFile(arbeit, o);
        }
    } catch (...) {
        c.result.ok = false;
    }
    return c;
}

void K_colvane::handleAsyncUpdate()
{
    std::unique_lock<std::mutex> l(anfrageSperre);
    if (!fertig) return;
    Completion c = std::move(*fertig);
    fertig.reset();
    const int64_t g = generation.load();
    if (!c.result.ok) {
        engine.setzeFitStatus(3);
        return;
    }
    l.unlock();
    for (int i = 0; i < qivcolvane::kAnzahlParam; ++i) {
        if (generation.load() != g) return;
        if (paramEcho) paramEcho(i, c.result.params[size_t(i)]);
    }
    const juce::String label = c.label.trim().substring(0, 48);
    l.lock();
    if (generation.load() != g) return;
    engine.uebernehmeFitGitter(c.result.latticeDb, c.result.latticePin, c.result.fineSemis,
                               label.isEmpty() ? std::string("SAMPLE") : label.toStdString());
}

void K_colvane::ladePreset(int i)
{
    std::lock_guard<std::mutex> l(anfrageSperre);
    verwerfen();
    engine.ladePreset(i);
}

void K_colvane::setzeZustand(const std::string& text)
{
    const std::string teil = ordner_->ladeZustand(text);
    std::lock_guard<std::mutex> l(anfrageSperre);
    verwerfen();
    engine.setzeFitStatus(0);
    engine.setzeZustand(teil);
}

void K_colvane::extra(const std::string& key, const std::string& wert)
{
    if (key == "fit_sample" || key == "sample") {
        if (wert.empty()) return;
        anfordern({ juce::String::fromUTF8(wert.c_str(), int(wert.size())), {}, 0 });
        ordner_->ordner.dateiGeladen(0, wert);
    } else if (key == "fit_drop") {
        const size_t t = wert.find('\x1f');
        if (t == std::string::npos || t + 1 >= wert.size()) return;
        const juce::String name = juce::File::createLegalFileName(juce::String::fromUTF8(wert.data(), int(t)));
        anfordern({ name, wert.substr(t + 1), 0 });
    } else if (key == "ordner") {
        ordner_->ordner.befehl(wert);
    } else if (key == "abwurf") {
        ordner_->abwurf(wert, [this](const std::string& p) { extra("sample", p); }, ".json");
    } else {
        engine.extra(key, wert);
    }
}

} // namespace qivvst
