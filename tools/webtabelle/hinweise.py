#!/usr/bin/env python3
"""Writes shared/ressourcen/ThirdPartyNotices.txt: the outside components, data
and fonts that the build contains, each with its licence text.

Run it after the fonts or the JUCE package change (the output is committed).
Components a device brings in are added to TEILE with that device.
"""
import os
import re
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
JUCE = '/usr/share/juce/modules'
VST3 = JUCE + '/juce_audio_processors/format_types/VST3_SDK'
DEBIAN_JUCE_COPYRIGHT = '/usr/share/doc/juce-modules-source/copyright'
GPL3 = '/usr/share/common-licenses/GPL-3'


def lies(pfad):
    with open(pfad, encoding='utf-8') as f:
        return f.read().strip('\n') + '\n'


def debian_lizenz(name):
    """The stand-alone licence paragraph 'License: <name>' of Debian's copyright file."""
    text = lies(DEBIAN_JUCE_COPYRIGHT)
    for block in re.split(r'\n\s*\n', text):
        zeilen = block.split('\n')
        if zeilen[0].strip() == 'License: ' + name and len(zeilen) > 1:
            rumpf = [z[1:] if z.startswith(' ') else z for z in zeilen[1:]]
            return '\n'.join('' if z == '.' else z for z in rumpf).strip('\n') + '\n'
    sys.exit(f'hinweise: licence {name} not found in {DEBIAN_JUCE_COPYRIGHT}')


def juce_version():
    text = lies(JUCE + '/juce_core/juce_core.h')
    m = re.search(r'version:\s*([0-9.]+)', text)
    return m.group(1) if m else '7'


def vst3_version():
    text = lies(VST3 + '/pluginterfaces/vst/vsttypes.h')
    m = re.search(r'kVstVersionString\s+"VST ([0-9.]+)"', text)
    return m.group(1) if m else '3'


def teile():
    l = os.path.join(HIER, 'lizenzen')
    return [
        ('JUCE ' + juce_version(),
         'Copyright (c) Raw Material Software Limited. Used as packaged by Debian (juce-modules-source).\n'
         'The modules juce_core, juce_audio_basics, juce_audio_devices and juce_events are licensed under\n'
         'the ISC licence below; the other modules are used under the GNU General Public License,\n'
         'version 3, whose full text follows the ISC licence.',
         debian_lizenz('ISC') + '\n' + lies(GPL3)),
        ('Steinberg VST 3 SDK ' + vst3_version(),
         'Copyright (c) Steinberg Media Technologies GmbH. The copy of the SDK that comes with JUCE is used\n'
         'under the GNU General Public License, version 3 (text above); its base library is under the\n'
         'BSD 3-clause licence below.',
         lies(VST3 + '/LICENSE.txt') + '\n' + debian_lizenz('BSD-3-clause')),
        ('Font: Anton', 'Anton-Regular.ttf; SIL Open Font License 1.1.', lies(os.path.join(l, 'Anton-OFL.txt'))),
        ('Font: Space Grotesk', 'SpaceGrotesk-Regular.ttf, SpaceGrotesk-Medium.ttf, SpaceGrotesk-Bold.ttf;\n'
         'SIL Open Font License 1.1.', lies(os.path.join(l, 'SpaceGrotesk-OFL.txt'))),
        ('Fonts: Special Elite and Permanent Marker',
         'SpecialElite-Regular.ttf, Copyright (c) 2010 by Brian J. Bonislawsky DBA Astigmatic (AOETI);\n'
         'PermanentMarker-Regular.ttf, Copyright (c) 2010 by Font Diner, Inc.; both under the\n'
         'Apache License, Version 2.0.',
         lies(os.path.join(l, 'Apache-2.0.txt'))),
    ]


def main():
    strich = '=' * 78
    aus = ['Third-party notices', '',
           'This plug-in contains the following outside components, data and fonts.',
           'Audio file decoding uses the FLAC, Ogg and Vorbis libraries of the operating',
           'system; they are not part of this plug-in.', '']
    for titel, zusatz, lizenz in teile():
        aus += [strich, titel, strich, zusatz, '', lizenz]
    ziel = os.path.join(WURZEL, 'shared', 'ressourcen', 'ThirdPartyNotices.txt')
    with open(ziel, 'w', encoding='utf-8') as f:
        f.write('\n'.join(aus))
    print(ziel, os.path.getsize(ziel), 'bytes')


if __name__ == '__main__':
    main()
