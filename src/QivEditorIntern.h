// The device web editor's class, shared by its two source files only.
#pragma once

#include "QivEditor.h"
#include "QivProcessor.h"
#include "WebHelfer.h"

#include <set>

namespace qivvst {

// Shows a device's web page and answers its calls: each qiv native takes an argument list and a
// completion that carries the answer back to the page. State that has to last from one call to the
// next sits in the members below.
class QivEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget {
public:
    explicit QivEditor(QivProcessor& p);
    ~QivEditor() override;

    static bool hatSeite(const juce::String& id);
    static bool abwurfModul(const juce::String& id);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    bool isInterestedInFileDrag(const juce::StringArray& pfade) override;
    void fileDragEnter(const juce::StringArray& pfade, int x, int y) override;
    void fileDragExit(const juce::StringArray& pfade) override;
    void filesDropped(const juce::StringArray& pfade, int x, int y) override;

    bool abwurfPfadOk(const juce::String& pfad) const;
    void abwurfZeigen(int flag);
    void abwurfFrei();
    void cantilSatzwahl();

    // Non-owning: the editor keeps the view, and the pointer is null while there is none.
    WebAnsicht* ansicht() const { return web.get(); }

    class Waechter;

private:
    using Args = juce::Array<juce::var>;
    using Fertig = WebAnsicht::NativeFunctionCompletion;

    WebAnsicht::Options optionen();
    void passeAn(bool erzwungen);
    void meldeZustand();
    juce::String id() const;

    // natives, in the order the page sees them
    void qivInit(const Args& a, Fertig f);
    void qivPoll(const Args& a, Fertig f);
    void qivSet(const Args& a, Fertig f);
    void qivGriff(const Args& a, Fertig f);
    void qivPreset(const Args& a, Fertig f);
    void qivExtra(const Args& a, Fertig f);
    void qivStart(const Args& a, Fertig f);
    void qivDatei(const Args& a, Fertig f);
    void qivDrop(const Args& a, Fertig f);
    void qivHole(const Args& a, Fertig f);
    void qivZustand(const Args& a, Fertig f);
    void qivSize(const Args& a, Fertig f);
    void qivScope(const Args& a, Fertig f);

    juce::String letzteStufen;
    int waechterTakt = 0;
    QivProcessor& proc;
    // Parameter indices the page is holding. qivGriff fills and empties the set, and qivSet reads
    // it to tell the processor whether a value belongs to an open gesture.
    std::set<int> gehalten;
    bool seite = false;
    // Base size, which the page can replace through qivSize; that call keeps it at 320 by 200 or
    // more.
    int basisBreite = 1200, basisHoehe = 760;
    int wirksam = 100;
    std::unique_ptr<WebAnsicht> web;
    std::unique_ptr<Waechter> waechter;
    // A member because launchAsync returns at once, while the chooser must live until its dialog
    // has closed.
    std::unique_ptr<juce::FileChooser> waehler;
    Fertig waehlerAntwort; // answered once, also when a later chooser replaces this one

    friend class Waechter;
};

} // namespace qivvst
