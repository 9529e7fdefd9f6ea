#!/usr/bin/env python3
"""The main job's song: the Maestrel plays one of its song templates into the
tarn512 chain of kette.py.

    hauptlauf.py vorbereiten <dir> [--song NAME] [--bars N] [--tempo BPM]
        writes <dir>/maestrel.bin, <dir>/kette<i>.bin (one per tarn512), <dir>/script.txt,
        <dir>/plan.json and prints the number of blocks and of tarn512
    hauptlauf.py messen <dir> <qivhost> <maestrel.vst3> <tarn512.vst3>
        plays the first bars of the song through each rack alone, offline: whole, its steady
        devices alone twice, and with each device switched off; writes what each device added
        and how much each rack differs between two runs to <dir>/gehoert.json
    hauptlauf.py bericht <dir> <wav>
        reads what qivhost left in <dir> (host.txt, midi.txt, stamm<i>.wav, kette<i>_danach.bin,
        gehoert.json) and the WAV, prints the report and fails on silence, non-finite samples,
        a peak at or above 0 dBFS, a section start without its chord, or a device that was not
        heard and names no reason
"""
import json
import math
import os
import re
import struct
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.abspath(os.path.join(HIER, '..', '..'))
sys.path.insert(0, HIER)
from kette import ARTEN as GERAETE_ARTEN, KETTE, RACKS, ohne_akkorde, optionen, racks  # noqa: E402

# QIV_OHNE="id,id": the chain without these devices, dealt out anew (the test of two runs
# leaves out the devices that are not steady yet).
_OHNE = [i for i in os.environ.get('QIV_OHNE', '').split(',') if i]
if _OHNE:
    RACKS = racks([e for e in KETTE if e[0] not in _OHNE])

RATE = 48000
BLOCK = 512
BEATS_PRO_TAKT = 4
MESS_TAKTE = 4
# A device is heard when switching it off changes its rack's output by more than -60 dB.
HOERBAR = 1e-6
NAMEN = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']
ARTEN = {(0, 4, 7): '', (0, 3, 7): 'm', (0, 3, 6): 'dim', (0, 4, 8): 'aug', (0, 2, 7): 'sus2', (0, 5, 7): 'sus4',
         (0, 4, 7, 10): '7', (0, 4, 7, 11): 'maj7', (0, 3, 7, 10): 'm7', (0, 3, 6, 10): 'm7b5', (0, 3, 6, 9): 'dim7',
         (0, 3, 7, 11): 'm(maj7)'}


def le(*v):
    return struct.pack('<' + 'i' * len(v), *v)


def lef(*v):
    return struct.pack('<' + 'f' * len(v), *v)


def vorlagen():
    text = open(os.path.join(WURZEL, 'web', 'maestrel', 'vorlagen.js'), encoding='utf-8').read()
    return json.loads(text[text.index('['):text.rindex(']') + 1])


def skalen_namen():
    text = open(os.path.join(WURZEL, 'maestrel', 'SkalenDaten.cpp'), encoding='utf-8').read()
    return [n.replace('Ableton/', '') for n in re.findall(r'^    \{"((?:[^"\\]|\\.)*)", \d+, [\d.]+f', text, re.M)]


def abschnitte(vorlage):
    """Sections as the Maestrel's page makes them from a template: a triad on
    the first degree of each section's scale, start bars one after another."""
    aus, takt = [], 1
    for label, takte, skala, root in vorlage['a']:
        aus.append({'label': label, 'takt': takt, 'takte': max(1, int(takte)), 'skala': int(skala), 'root': int(root)})
        takt += max(1, int(takte))
    return aus


def maestrel_zustand(sek, a4):
    """The Maestrel's own state block: channel A, key of the first section, the
    given A4, chords to MIDI on, then the sections. What the block leaves out
    keeps the Maestrel's defaults."""
    b = b'CVIQ' + le(3)
    b += lef(0.0, sek[0]['root'] / 11.0, sek[0]['skala'] / 408.0, (a4 - 415.0) / 51.0, 1.0)
    b += le(0, len(sek))
    for s in sek:
        b += le(s['takt'], s['root'], s['skala'], 0, 1)
    b += le(100) + b'\0'
    return b


def kette_zustand(kette, aus=()):
    """A saved tarn512 chain of one rack of kette.py, each device in its own block; all on but
    those at the indices in `aus`."""
    if not 1 <= len(kette) <= 8:
        sys.exit('kette.py: a tarn512 chain holds 1 to 8 devices, not %d' % len(kette))
    magie = lambda s: struct.unpack('<i', s.encode())[0]
    b = le(magie('PNTH'), 1, len(kette))
    for eintrag in kette:
        zustand = optionen(eintrag).get('zustand')
        eigen = zustand() if zustand else b''
        b += eintrag[0].encode() + b'\0' + le(len(eigen)) + eigen
    b += le(magie('VTKA'), 0)
    b += le(magie('SKLB'), len(kette), *range(len(kette)))
    b += le(magie('SSUA'), len(kette), *[int(i in aus) for i in range(len(kette))])
    return b


def vorbereiten(ordner, song, takte, tempo, a4):
    alle = vorlagen()
    treffer = [v for v in alle if v['n'] == song]
    if not treffer:
        sys.exit('no song template named "%s"' % song)
    v = treffer[0]
    sek = abschnitte(v)
    laenge = sek[-1]['takt'] + sek[-1]['takte'] - 1
    gespielt = laenge if takte <= 0 else min(takte, laenge)
    # One bar more of transport for the last chord's release.
    sekunden = (gespielt + 1) * BEATS_PRO_TAKT * 60.0 / tempo
    bloecke = int(math.ceil(sekunden * RATE / BLOCK))
    os.makedirs(ordner, exist_ok=True)
    open(os.path.join(ordner, 'maestrel.bin'), 'wb').write(maestrel_zustand(sek, a4))
    for i, rack in enumerate(RACKS):
        open(os.path.join(ordner, 'kette%d.bin' % (i + 1)), 'wb').write(kette_zustand(rack))
    # The transport stops in the last block before the next bar, so the section
    # after the last bar played never starts.
    stopp = int(round(gespielt * BEATS_PRO_TAKT * 60.0 / tempo * RATE)) - BLOCK
    open(os.path.join(ordner, 'script.txt'), 'w').write(
        '# the transport plays the song from bar 1, then stops for the release\n'
        '0 tempo %g\n0 play\n%d stop\n' % (tempo, stopp))
    # What each device adds is heard on the first bars: each rack alone, whole and with each
    # of its devices switched off in turn.
    mess = min(gespielt, MESS_TAKTE)
    open(os.path.join(ordner, 'mess.txt'), 'w').write(
        '# the first bars of the song, then the release\n0 tempo %g\n0 play\n%d stop\n'
        % (tempo, int(round(mess * BEATS_PRO_TAKT * 60.0 / tempo * RATE)) - BLOCK))
    # A device that is steady is heard against its rack with the unsteady ones switched off.
    for i, rack in enumerate(RACKS):
        unstet = {k for k, e in enumerate(rack) if optionen(e).get('unstet')}
        open(os.path.join(ordner, 'kette%d_ruhig.bin' % (i + 1)), 'wb').write(kette_zustand(rack, unstet))
        for k in range(len(rack)):
            open(os.path.join(ordner, 'kette%d_ohne%d.bin' % (i + 1, k + 1)), 'wb').write(
                kette_zustand(rack, {k} if k in unstet else {k} | unstet))
    plan = {'song': v['n'], 'gruppe': v['g'], 'abschnitte': sek, 'laenge': laenge, 'takte': gespielt,
            'tempo': tempo, 'a4': a4, 'bloecke': bloecke, 'rate': RATE, 'block': BLOCK,
            'mess_takte': mess, 'mess_bloecke': int(math.ceil((mess + 1) * BEATS_PRO_TAKT * 60.0 / tempo * RATE / BLOCK)),
            'racks': [[[e[0], e[1], optionen(e).get('still', ''), optionen(e).get('unstet', '')] for e in r] for r in RACKS],
            'ohne_akkorde': [i + 1 for i, r in enumerate(RACKS) if ohne_akkorde(r)]}
    json.dump(plan, open(os.path.join(ordner, 'plan.json'), 'w'), indent=1)
    # The racks that get no chord MIDI, as a comma list ("-" for none).
    print(bloecke, len(RACKS), ','.join(str(i) for i in plan['ohne_akkorde']) or '-')


def kette_ids(pfad):
    """The device ids of a saved tarn512 chain (its own bytes, not the host's wrapper)."""
    try:
        d = open(pfad, 'rb').read()
    except OSError:
        return None
    if len(d) < 12 or d[:4] != b'PNTH':
        return None
    n, pos, ids = struct.unpack('<i', d[8:12])[0], 12, []
    for _ in range(max(0, min(n, 8))):
        ende = d.find(b'\0', pos)
        if ende < 0 or ende + 5 > len(d):
            break
        ids.append(d[pos:ende].decode('utf-8', 'replace'))
        pos = ende + 5 + struct.unpack('<i', d[ende + 1:ende + 5])[0]
    return ids


def messen(ordner, host, maestrel, tarn512):
    """Each rack alone after the Maestrel, whole and with each device off, offline, several at once."""
    import concurrent.futures
    import subprocess
    plan = json.load(open(os.path.join(ordner, 'plan.json')))
    laeufe = []
    for i, rack in enumerate(plan['racks'], 1):
        # The steady part of the rack twice: what differs between these is the floor a device
        # must rise above.
        laeufe += [('kette%d' % i, 'kette%d.bin' % i), ('kette%d_ruhig' % i, 'kette%d_ruhig.bin' % i),
                   ('kette%d_nochmal' % i, 'kette%d_ruhig.bin' % i)]
        laeufe += [('kette%d_ohne%d' % (i, k), 'kette%d_ohne%d.bin' % (i, k)) for k in range(1, len(rack) + 1)]
    solo = {'kette%d' % i for i in plan.get('ohne_akkorde', [])}

    def lauf(nr_name):
        nr, (name, zustand) = nr_name
        umgebung = dict(os.environ, QIVVST_BUS_NAME='/tarn_mess_%d_%d' % (os.getpid(), nr))
        befehl = [host, maestrel, '--load-state', os.path.join(ordner, 'maestrel.bin'), '--raw-state',
                  '--then', tarn512, '--load-state', os.path.join(ordner, zustand), '--raw-state']
        if re.match(r'kette\d+', name).group(0) in solo:
            befehl.append('--no-midi-in')
        befehl += ['--script', os.path.join(ordner, 'mess.txt'), '--rate', str(RATE), '--block', str(BLOCK),
                  '--blocks', str(plan['mess_bloecke']), '--offline',
                  '--midi-log', os.path.join(ordner, 'mess_%s.txt' % name), '--wav', os.path.join(ordner, 'mess_%s.wav' % name)]
        try:
            r = subprocess.run(befehl, env=umgebung, capture_output=True, text=True, timeout=600)
        finally:
            try:
                os.unlink('/dev/shm' + umgebung['QIVVST_BUS_NAME'])
            except OSError:
                pass
        return name, r.returncode, r.stderr.strip()

    jobs = max(1, min(len(laeufe), os.cpu_count() or 1, int(os.environ.get('QIV_MESS_JOBS', '8'))))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        ergebnisse = list(pool.map(lauf, enumerate(laeufe)))
    kaputt = [(n, f) for n, rc, f in ergebnisse if rc != 0]
    if kaputt:
        sys.exit('the headless host failed for %s: %s' % kaputt[0])

    def noten(name):
        from collections import Counter
        return Counter(tuple(int(x) for x in z.split()[1:4]) for z in open(os.path.join(ordner, 'mess_%s.txt' % name))
                       if z.strip() and z.split()[0] == '1' and (int(z.split()[2]) & 0xF0) == 0x90 and int(z.split()[4]) > 0)

    def abstand(voll, ohne):
        return sum((a - b) * (a - b) for a, b in zip(voll, ohne)) + sum(v * v for v in voll[len(ohne):])

    def bezug(name):
        _, _, voll = lies_wav(os.path.join(ordner, 'mess_%s.wav' % name))
        return voll, sum(v * v for v in voll), noten(name)

    def anteil(b, ohne):
        return abstand(b[0], ohne) / b[1] if b[1] > 0 else 0.0

    gehoert, boden = [], []
    for i, rack in enumerate(plan['racks'], 1):
        ganz = bezug('kette%d' % i)
        # The steady part of the rack rendered two or three times (the whole rack is the third
        # when all of it is steady): the floor is the least two of them differ, and each device
        # is measured against the one it is nearest, so that one render gone astray hides nothing.
        ruhig = [bezug('kette%d_ruhig' % i), bezug('kette%d_nochmal' % i)]
        if not any(e[3] for e in rack):
            ruhig.append(ganz)
        paare = [(a, b) for n, a in enumerate(ruhig) for b in ruhig[n + 1:]]
        boden.append({'anteil': min(anteil(a, b[0]) for a, b in paare),
                      'noten': min(sum((a[2] - b[2]).values()) + sum((b[2] - a[2]).values()) for a, b in paare)})
        for k, (gid, _, _, unstet) in enumerate(rack, 1):
            _, _, ohne = lies_wav(os.path.join(ordner, 'mess_kette%d_ohne%d.wav' % (i, k)))
            ohne_noten = noten('kette%d_ohne%d' % (i, k))
            bezuege = [ganz] if unstet else ruhig
            gehoert.append({'rack': i, 'id': gid, 'art': GERAETE_ARTEN.get(gid), 'unstet': bool(unstet),
                            'noten': min(sum((b[2] - ohne_noten).values()) for b in bezuege),
                            'anteil': min(anteil(b, ohne) for b in bezuege)})
    json.dump({'takte': plan['mess_takte'], 'laeufe': len(laeufe), 'boden': boden, 'geraete': gehoert},
              open(os.path.join(ordner, 'gehoert.json'), 'w'), indent=1)


def wav_spitze(pfad):
    _, _, werte = lies_wav(pfad)
    return max((abs(v) for v in werte if math.isfinite(v)), default=0.0)


def dbfs(x):
    return '%.1f dBFS' % (20 * math.log10(x)) if x > 0 else 'silent'


def lies_wav(pfad):
    d = open(pfad, 'rb').read()
    pos, fmt, daten = 12, None, None
    while pos + 8 <= len(d):
        cid, n = d[pos:pos + 4], struct.unpack('<I', d[pos + 4:pos + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', d[pos + 8:pos + 24])
        if cid == b'data':
            daten = d[pos + 8:pos + 8 + n]
        pos += 8 + n + (n & 1)
    if fmt is None or daten is None or fmt[0] != 3 or fmt[5] != 32:
        sys.exit('%s: not a 32-bit float WAV' % pfad)
    return fmt[1], fmt[2], struct.unpack('<%df' % (len(daten) // 4), daten)


def akkordname(noten):
    pcs = sorted(set(n % 12 for n in noten))
    for r in [min(noten) % 12] + pcs:
        form = tuple(sorted((p - r) % 12 for p in pcs))
        if form in ARTEN:
            return NAMEN[r] + ARTEN[form]
    return '(' + ' '.join(NAMEN[p] for p in pcs) + ')'


def notenname(n):
    return NAMEN[n % 12] + str(n // 12 - 1)


def akkorde(midi, stufe):
    """Chords as the MIDI of one bundle carried them: the note-ons of one sample time."""
    gruppen = {}
    for z in midi:
        if z[0] == stufe and (z[2] & 0xF0) == 0x90 and z[4] > 0:
            gruppen.setdefault(z[1], []).append(z[3])
    return [(t, sorted(n)) for t, n in sorted(gruppen.items())]


def bericht(ordner, wav):
    plan = json.load(open(os.path.join(ordner, 'plan.json')))
    host = open(os.path.join(ordner, 'host.txt')).read()
    midi = [tuple(int(x) for x in z.split()) for z in open(os.path.join(ordner, 'midi.txt')) if z.strip()]
    namen = skalen_namen()
    tempo, rate = plan['tempo'], plan['rate']
    probleme = []
    spt = BEATS_PRO_TAKT * 60.0 / tempo * rate  # samples per bar

    def takt_von(t):
        # A chord a sample early still names the bar it opens.
        beats = round(t / rate * tempo / 60.0 * 64) / 64
        return '%d.%d' % (int(beats // BEATS_PRO_TAKT) + 1, int(beats % BEATS_PRO_TAKT) + 1)

    sek = plan['abschnitte']
    gespielt = [s for s in sek if s['takt'] <= plan['takte']]
    print('song: "%s" (%s), %d sections, %d of %d bars at %g BPM in 4/4, A4 %g Hz'
          % (plan['song'], plan['gruppe'], len(sek), plan['takte'], plan['laenge'], tempo, plan['a4']))
    ak = akkorde(midi, 0)
    print('sections played and the chords the Maestrel sent (MIDI into tarn512):')
    for s in gespielt:
        soll = (s['takt'] - 1) * spt
        da = [a for a in ak if abs(a[0] - soll) <= plan['block']]
        if da:
            t, n = da[0]
            akk = '%-6s %-14s at %6.2f s (bar %s)' % (akkordname(n), ' '.join(notenname(x) for x in n), t / rate, takt_von(t))
        else:
            akk = 'NO CHORD within one block of %.2f s' % (soll / rate)
            probleme.append('no chord at the start of section %s (bar %d)' % (s['label'], s['takt']))
        skala = namen[s['skala']]
        skala = skala if len(skala) <= 24 else skala[:23] + '~'
        print('  bar %-3d %-10s %-3s %-24s -> %s' % (s['takt'], s['label'], NAMEN[s['root']], skala, akk))
    andere = [a for a in ak if not any(abs(a[0] - (s['takt'] - 1) * spt) <= plan['block'] for s in gespielt)]
    for t, n in andere:
        print('  (also %s at %.2f s, bar %s)' % (akkordname(n), t / rate, takt_von(t)))
    print('chords sent: %d, note-ons %d, note-offs %d' % (len(ak), sum(len(n) for _, n in ak),
          sum(1 for z in midi if z[0] == 0 and ((z[2] & 0xF0) == 0x80 or ((z[2] & 0xF0) == 0x90 and z[4] == 0)))))

    bus = [z for z in host.splitlines() if z.startswith('{"name":')]
    if bus:
        k = json.loads(bus[-1])
        ende = plan['takte'] * BEATS_PRO_TAKT
        jetzt = [e for e in k['abschnitte'] if e['start'] < ende - 1e-9]
        e = jetzt[-1] if jetzt else k['basis']
        wo = [s for s in sek if (s['takt'] - 1) * BEATS_PRO_TAKT < ende]
        print('bus channel %s of %s as a second process read it: %s, A4 %.2f Hz, %d entries'
              % ('ABCD'[k['kanal']], k['name'], 'live' if k['lebendig'] else 'NOT LIVE', k['a4'], k['anzahl']))
        print('  scale at the end of bar %d: root %s, %s, %d steps: %s cents' % (
            plan['takte'], NAMEN[e['grundton'] % 12], namen[wo[-1]['skala']] if wo else '?', e['stufen'],
            ' '.join('%g' % round(c, 1) for c in e['cents'])))
        if not k['lebendig']:
            probleme.append('the bus channel was not live')
        if abs(k['a4'] - plan['a4']) > 0.01:
            probleme.append('the bus carries A4 %.2f, not %.2f' % (k['a4'], plan['a4']))
    else:
        probleme.append('the bus reader printed nothing')
    alle = [e for r in plan['racks'] for e in r]
    for n, rack in enumerate(plan['racks'], 1):
        vor = 'chain' if len(plan['racks']) == 1 else 'tarn512 #%d' % n
        stamm = os.path.join(ordner, 'stamm%d.wav' % n)
        spitze = dbfs(wav_spitze(stamm)) if os.path.exists(stamm) else 'no stem'
        print('%s, peak %s: %s%s' % (vor, spitze, ', '.join(e[0] for e in rack),
                                     ' (no chord MIDI)' if n in plan.get('ohne_akkorde', []) else ''))
        danach = kette_ids(os.path.join(ordner, 'kette%d_danach.bin' % n))
        if danach != [e[0] for e in rack]:
            probleme.append('tarn512 #%d holds the chain %s, not the one of kette.py' % (n, danach))
    hoeren = os.path.join(ordner, 'gehoert.json')
    if os.path.exists(hoeren):
        g = json.load(open(hoeren))
        # A device not heard names why: what it needs from the user, or why it is not steady yet.
        still = {e[0]: e[2] or e[3] for e in alle}
        nicht = []
        unruhig = ' (no more than the rack changes from run to run)'
        for rack_nr in range(1, len(plan['racks']) + 1):
            geraete = [d for d in g['geraete'] if d['rack'] == rack_nr]
            # What a rack changes by itself from run to run, a device must clearly exceed.
            # An unsteady device is heard against the whole rack, where no floor can be had.
            b = g['boden'][rack_nr - 1]
            klingt = any(d['anteil'] > HOERBAR for d in geraete if d['art'] == 'instrument')
            for d in geraete:
                hoerbar, noten_boden = (HOERBAR, 0) if d['unstet'] else (max(HOERBAR, 2 * b['anteil']), 2 * b['noten'])
                if d['art'] == 'midi':
                    if d['noten'] <= noten_boden:
                        nicht.append((d['id'], 'sent no notes into its rack' + (unruhig if d['noten'] else '')))
                    elif not klingt:
                        nicht.append((d['id'], 'no instrument after it was heard'))
                elif d['anteil'] <= hoerbar:
                    nicht.append((d['id'], 'switching it off left its rack unchanged' + (unruhig if d['anteil'] > HOERBAR else '')))
        print('devices heard: %d of %d (each switched off in its rack alone, bars 1-%d, %d offline renders)'
              % (len(alle) - len(nicht), len(alle), g['takte'], g['laeufe']))
        for gid, grund in nicht:
            print('  not heard: %s, %s' % (gid, still[gid] or grund))
            # A rack that differs between runs hides what a device adds: named, not a fault here.
            if not still[gid] and not grund.endswith(unruhig):
                probleme.append('%s was not heard: %s' % (gid, grund))
    else:
        probleme.append('no measure of the devices heard')
    unstet = [e for e in alle if e[3]]
    if unstet:
        print('not the same from run to run yet: %s' % '; '.join('%s (%s)' % (e[0], e[3]) for e in unstet))

    kanaele, wrate, werte = lies_wav(wav)
    endlich = all(math.isfinite(v) for v in werte)
    spitze = max((abs(v) for v in werte if math.isfinite(v)), default=0.0)
    db = 20 * math.log10(spitze) if spitze > 0 else float('-inf')
    wo = os.path.relpath(wav)
    print('wrote %s: %.2f s, %d channels, peak %.2f dBFS' % (wav if wo.startswith('..') else wo,
                                                              len(werte) / kanaele / wrate, kanaele, db))
    m = re.search(r'\(([\d.]+) of real time\)', host)
    if m:
        print('render time: %s of real time' % m.group(1))
    if not endlich:
        probleme.append('the render holds non-finite samples')
    if spitze == 0:
        probleme.append('the render is silent: ' + ('the Maestrel sent no chord' if not ak else
                        'chords went in, but the chain (%s) made no sound' % ', '.join(e[0] for e in alle)))
    if spitze >= 1.0:
        probleme.append('the render reaches 0 dBFS')
    if not ak:
        probleme.append('the Maestrel sent no chord')
    for p in probleme:
        print('PROBLEM: ' + p)
    return 1 if probleme else 0


def main():
    a = sys.argv[1:]
    if len(a) >= 2 and a[0] == 'vorbereiten':
        opt = {'--song': '12-bar blues (C)', '--bars': '0', '--tempo': '120', '--a4': '440'}
        for i in range(2, len(a) - 1, 2):
            opt[a[i]] = a[i + 1]
        vorbereiten(a[1], opt['--song'], int(opt['--bars']), float(opt['--tempo']), float(opt['--a4']))
    elif len(a) == 5 and a[0] == 'messen':
        messen(*a[1:])
    elif len(a) == 3 and a[0] == 'bericht':
        sys.exit(bericht(a[1], a[2]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
