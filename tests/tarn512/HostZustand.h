// A hosted VST3 instance wraps the plug-in's own state in an XML block with
// the component's bytes in base64; these helpers put our blocks in and out.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace pruef {

inline void setzeGastZustand(juce::AudioPluginInstance& p, const void* daten, size_t groesse)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(daten, groesse).toBase64Encoding());
    juce::MemoryBlock mb;
    juce::AudioProcessor::copyXmlToBinary(xml, mb);
    p.setStateInformation(mb.getData(), (int)mb.getSize());
}

// The component's own bytes (the plug-in's state, followed by JUCE's trailer).
inline juce::MemoryBlock holeGastZustand(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock mb, roh;
    p.getStateInformation(mb);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(mb.getData(), (int)mb.getSize()))
        if (auto* k = xml->getChildByName("IComponent")) roh.fromBase64Encoding(k->getAllSubText());
    return roh;
}

} // namespace pruef
