/*
 * Holds the table of all modules and looks rows up by id. Each row pairs an id, a display name and
 * a kind with a function that makes a new processor, so building the table creates no processor,
 * kernel or profile. Kernel devices and sequencer devices get their rows from two templates, and
 * two rows are written out by hand. The table is built once, on the first call of modulListe, and
 * is constant from then on.
 */
#include "Geraete.h"

#include "QivProcessor.h"
#include "QivSeqProcessor.h"
#include "SeqProfile.h"
#include "dev_brontal.h"
#include "dev_caromel.h"
#include "dev_cantil.h"
#include "dev_dulvar.h"
#include "dev_fidrin.h"
#include "dev_gemmel.h"
#include "dev_hallorn.h"
#include "dev_harlume.h"
#include "dev_glazard.h"
#include "dev_hazz.h"
#include "dev_hettle.h"
#include "dev_nimsel.h"
#include "dev_ombrel.h"
#include "dev_pinnet.h"
#include "dev_marrel.h"
#include "dev_pursel.h"
#include "dev_tessaro.h"
#include "dev_raskel.h"
#include "dev_knottel.h"
#include "dev_latticor.h"
#include "dev_mockel.h"
#include "dev_quillon.h"
#include "dev_trisk.h"
#include "dev_amblet.h"
#include "dev_clippet.h"
#include "dev_drubb.h"
#include "dev_mammet.h"
#include "dev_vosk.h"
#include "dev_ruckvel.h"
#include "dev_stripel.h"
#include "dev_tinctor.h"
#include "dev_tamberl.h"
#include "dev_slabbe.h"
#include "dev_snarel.h"
#include "dev_sorvel.h"
#include "dev_terrin.h"
#include "dev_sibbo.h"
#include "dev_twangel.h"
#include "dev_colvane.h"
#include "dev_scrivel.h"
#include "dev_wexen.h"
#include "dev_zirkov.h"
#include "dev_zirkovnotes.h"
#include "dev_zephal.h"
#include "Processor.h"

namespace qivvst {

namespace {

// A kernel device: MIDI in and stereo out for MIDI devices and instruments.
template <std::unique_ptr<Kern> (*Fabrik)()>
ModulDef kernZeile(const char* id, const char* name, ModulArt art)
{
    // Fabrik is a template argument, so the lambdas need not capture it, and every call of the
    // outer one makes a separate processor. It captures the pointers id and name, not their text,
    // so both must point to strings that live as long as the table, such as literals or constants.
    // The last field is true for midi and instrument rows and false for effects.
    return { id, name, art, [id, name, art]() -> std::unique_ptr<juce::AudioProcessor> {
                 return std::make_unique<QivProcessor>(
                     GeraetInfo { [] { return Fabrik(); }, id, name, art != ModulArt::effekt });
             } };
}

// A script MIDI device: the sequencer processor on the device's profile.
template <const SeqProfil* (*Profil)()>
ModulDef seqZeile(const char* id, const char* name)
{
    // Profil() runs when a processor is made, not when the table is built. The lambda captures
    // nothing, as the profile function is part of the template instance.
    return { id, name, ModulArt::midi,
             []() -> std::unique_ptr<juce::AudioProcessor> { return std::make_unique<QivSeqProcessor>(Profil()); } };
}

// Rows are added here in table order as their devices are built. A saved
// chain that names a device without a row restores without it.
std::vector<ModulDef> baueTafel()
{
    std::vector<ModulDef> t;
    // The one sequencer row without a profile. It passes nullptr, which seqZeile cannot express
    // because it always calls a profile function.
    t.push_back({ "qiv", "QIV", ModulArt::midi,
                  []() -> std::unique_ptr<juce::AudioProcessor> { return std::make_unique<QivSeqProcessor>(nullptr); } });
    t.push_back(seqZeile<&seqProfilGradel>("gradel", "Gradel"));
    t.push_back(seqZeile<&seqProfilQuasten>("quasten", "Quasten"));
    t.push_back(seqZeile<&seqProfilLorrim>("lorrim", "Lorrim"));
    t.push_back(seqZeile<&seqProfilZibble>("zibble", "Zibble"));
    t.push_back(seqZeile<&seqProfilLogrith>("logrith", "Logrith"));
    // Id and display name differ here. Lookup compares the id alone, so this row is found as
    // "ovelt" and not as "Tilvane"; changing the name is harmless to lookup, changing the id is
    // not.
    t.push_back(seqZeile<&seqProfilOvelt>("ovelt", "Tilvane"));
    t.push_back(seqZeile<&seqProfilMabrik>("mabrik", "Mabrik"));
    t.push_back(seqZeile<&seqProfilYendle>("yendle", "Yendle"));
    t.push_back(seqZeile<&seqProfilKobrast>("kobrast", "Kobrast"));
    // For kernel rows the id and name constants come from the device's header. Factory, id and
    // name are of the same types in every row, so the compiler cannot notice a mix-up: keep the
    // three suffixes alike when adding or copying a row.
    t.push_back(kernZeile<&macheKern_dulvar>(kGeraeteId_dulvar, kGeraeteName_dulvar, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_wexen>(kGeraeteId_wexen, kGeraeteName_wexen, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_brontal>(kGeraeteId_brontal, kGeraeteName_brontal, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_nimsel>(kGeraeteId_nimsel, kGeraeteName_nimsel, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_ombrel>(kGeraeteId_ombrel, kGeraeteName_ombrel, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_fidrin>(kGeraeteId_fidrin, kGeraeteName_fidrin, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_vosk>(kGeraeteId_vosk, kGeraeteName_vosk, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_quillon>(kGeraeteId_quillon, kGeraeteName_quillon, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_harlume>(kGeraeteId_harlume, kGeraeteName_harlume, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_trisk>(kGeraeteId_trisk, kGeraeteName_trisk, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_drubb>(kGeraeteId_drubb, kGeraeteName_drubb, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_mammet>(kGeraeteId_mammet, kGeraeteName_mammet, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_scrivel>(kGeraeteId_scrivel, kGeraeteName_scrivel, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_zirkov>(kGeraeteId_zirkov, kGeraeteName_zirkov, ModulArt::instrument));
    // The effekt kind given here is also what turns off the last GeraetInfo field in kernZeile, so
    // a wrong kind changes how the processor is set up and not just how the row is listed.
    t.push_back(kernZeile<&macheKern_slabbe>(kGeraeteId_slabbe, kGeraeteName_slabbe, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_ruckvel>(kGeraeteId_ruckvel, kGeraeteName_ruckvel, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_hallorn>(kGeraeteId_hallorn, kGeraeteName_hallorn, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_hazz>(kGeraeteId_hazz, kGeraeteName_hazz, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_stripel>(kGeraeteId_stripel, kGeraeteName_stripel, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_zirkovnotes>(kGeraeteId_zirkovnotes, kGeraeteName_zirkovnotes, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_zephal>(kGeraeteId_zephal, kGeraeteName_zephal, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_amblet>(kGeraeteId_amblet, kGeraeteName_amblet, ModulArt::midi));
    // From here on the kinds are mixed. A row's place in the table says nothing about its kind, so
    // code that wants one kind has to look at art.
    t.push_back(kernZeile<&macheKern_cantil>(kGeraeteId_cantil, kGeraeteName_cantil, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_clippet>(kGeraeteId_clippet, kGeraeteName_clippet, ModulArt::instrument));
    t.push_back(seqZeile<&seqProfilMumbel>("mumbel", "Mumbel"));
    t.push_back(seqZeile<&seqProfilVrell>("vrell", "Vrell"));
    // Neither a kernel nor a sequencer device, so it has a lambda of its own. busOeffnen() is
    // called anew for each processor made, and not while the table is being built.
    t.push_back({ "surlow", "Surlow", ModulArt::instrument,
                  []() -> std::unique_ptr<juce::AudioProcessor> { return std::make_unique<murv::Processor>(busOeffnen()); } });
    t.push_back(kernZeile<&macheKern_colvane>(kGeraeteId_colvane, kGeraeteName_colvane, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_raskel>(kGeraeteId_raskel, kGeraeteName_raskel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_hettle>(kGeraeteId_hettle, kGeraeteName_hettle, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_tamberl>(kGeraeteId_tamberl, kGeraeteName_tamberl, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_glazard>(kGeraeteId_glazard, kGeraeteName_glazard, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_tinctor>(kGeraeteId_tinctor, kGeraeteName_tinctor, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_caromel>(kGeraeteId_caromel, kGeraeteName_caromel, ModulArt::effekt));
    t.push_back(kernZeile<&macheKern_gemmel>(kGeraeteId_gemmel, kGeraeteName_gemmel, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_snarel>(kGeraeteId_snarel, kGeraeteName_snarel, ModulArt::instrument));
    t.push_back(kernZeile<&macheKern_sorvel>(kGeraeteId_sorvel, kGeraeteName_sorvel, ModulArt::instrument));
    // The remaining rows are all MIDI devices on kernels. They still go through kernZeile, so they
    // run in a QivProcessor and not in the sequencer processor.
    t.push_back(kernZeile<&macheKern_pinnet>(kGeraeteId_pinnet, kGeraeteName_pinnet, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_marrel>(kGeraeteId_marrel, kGeraeteName_marrel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_pursel>(kGeraeteId_pursel, kGeraeteName_pursel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_tessaro>(kGeraeteId_tessaro, kGeraeteName_tessaro, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_terrin>(kGeraeteId_terrin, kGeraeteName_terrin, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_sibbo>(kGeraeteId_sibbo, kGeraeteName_sibbo, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_mockel>(kGeraeteId_mockel, kGeraeteName_mockel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_knottel>(kGeraeteId_knottel, kGeraeteName_knottel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_twangel>(kGeraeteId_twangel, kGeraeteName_twangel, ModulArt::midi));
    t.push_back(kernZeile<&macheKern_latticor>(kGeraeteId_latticor, kGeraeteName_latticor, ModulArt::midi));
    return t;
}

} // namespace

const std::vector<ModulDef>& modulListe()
{
    // A local static is built on the first call, and C++ makes other threads wait until it is
    // complete. As the vector is const and never grows, references and pointers to its rows stay
    // valid until the program's statics are destroyed.
    static const std::vector<ModulDef> tafel = baueTafel();
    return tafel;
}

// Searches from the front and compares ids exactly, upper and lower case included; if an id
// occurred twice, the first row would win. A missing table and an unknown id both give nullptr, so
// callers must check the result. The pointer leads into the table itself, which therefore has to
// outlive its use.
const ModulDef* modulDefIn(ModulTafel tafel, const std::string& id)
{
    if (tafel == nullptr) return nullptr;
    for (const auto& d : tafel())
        if (d.id == id) return &d;
    return nullptr;
}

// The same search on the built-in table. The pointer it returns can be kept, since that table is
// never rebuilt.
const ModulDef* modulDef(const std::string& id)
{
    return modulDefIn(&modulListe, id);
}

} // namespace qivvst
