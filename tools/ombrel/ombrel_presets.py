"""The Ombrel factory presets: 151 rows in 14 categories, in table order.
Each row is (name, description, changes from the row defaults). Choice rows
are set by their choice name. The `gain` of every row comes from
ombrel_gain.py, which ombrel_pegel.py writes from a measurement so that all
presets play at the same loudness."""

from ombrel_gain import GAIN

KATEGORIEN = ["Drones", "Pads", "Keys", "Leads", "Tones", "Bass", "Bells", "Textures", "Pulse", "Machines",
              "Cinema", "FX Banks", "Input", "Arp & Seq"]

_LISTE = {k: [] for k in KATEGORIEN}
_kat = None


def _k(name):
    global _kat
    _kat = name


def P(name, text, **aend):
    _LISTE[_kat].append((name, text, aend))


# Drones: the swarms hold by themselves; a key adds the tones on top.
_k("Drones")
P("Quartet Rise", "Four related pitches around 38 to 74 Hz. LFO 1 opens the filter over about 80 seconds.",
  l1rate=0.0125, m1src="LFO 1", m1dst="Filter L", m1amt=0.6, m2src="LFO 1", m2dst="Filter R", m2amt=0.6)
P("Slow Fifth", "Two swarms a fifth apart, both on sine-soft triangles, drifting slowly against each other.",
  s1wave="Triangle", s2hold="On", s2wave="Triangle", s2t1=56.8, s2t2=63.9, s2t3=79.5, s2t4=111.6,
  s2t5=113.7, drift=0.25, flf=900, frf=950)
P("Low Cloud", "Swarm 1 an octave down with heavy drift under a long Vault reverb.",
  s1oct=-1, drift=0.4, flf=320, frf=360, fxl="Vault", fxr="Vault", fxmix=0.45, fxp1=0.6)
P("Rust Bed", "A saw swarm roughened by sag and dirty drive, behind a dark filter.",
  s1sag=0.7, drgain=0.45, drdirt=0.85, flf=700, frf=760, flr=0.35)
P("Buzz Lake", "Both buzz voices hold a low chord with slow AM under the swarm; a wide spread.",
  b1hold="On", b2hold="On", b1rate=0.15, b2rate=0.22, bpan=0.8, s1lev=0.5, flf=600, frf=640)
P("Choir of Strings", "All four swarms hold on saw waves through the Strings program; the filter stays open.",
  s2hold="On", s3hold="On", s4hold="On", fxl="Strings", fxr="Strings", fxmix=0.4, fxp3=0.3,
  flf=1400, frf=1500, s1lev=0.45, s2lev=0.45, s3lev=0.45, s4lev=0.45)
P("Frozen Glass", "Two sine swarms high up, pinned by no drift, in a shimmering Halo.",
  s1wave="Sine", s1oct=2, s3hold="On", s3wave="Sine", s3oct=1, drift=0, fxl="Halo", fxr="Halo",
  fxmix=0.6, fxp1=0.75, fxp2=0.6, flf=6000, frf=6000)
P("Tape Ghosts", "A wavering swarm through the Rewind program: every segment plays back reversed.",
  drift=0.55, fxl="Rewind", fxr="Rewind", fxmix=0.5, fxp1=0.5, fxp3=0.3, flf=800, frf=820)
P("Submarine", "A deep sine swarm an octave down with a slow echo, almost pure pressure.",
  s1wave="Sine", s1oct=-1, flf=220, frf=240, fxl="Echo", fxr="Echo", fxp1=0.55, fxp2=0.8, fxp3=0.1,
  fxmix=0.35)
P("Wind Chord", "Swarms 1 and 3 hold a chord; swarm pitch wanders with Random 1 and the filters breathe "
  "with LFO 1.", s3hold="On", s1ms="Random 1", s1ma=0.02, l1rate=0.05, m1src="LFO 1", m1dst="Filter L",
  m1amt=0.4, m2src="LFO 1", m2dst="Filter R", m2amt=-0.4, flf=800, frf=800)
P("Ember Choir", "Swarm 2 glows on triangles through the Choir bank program with a touch of drive.",
  s1hold="Off", s2hold="On", s2wave="Triangle", fxl="Choir", fxr="Choir", fxmix=0.6, fxp1=0.6, fxp3=0.5,
  drgain=0.25, flf=1200, frf=1200)
P("Drift Tide", "Heavy drift and LFO 1 on the swarm sag: the drone sinks and rises like a tide.",
  drift=0.9, l1rate=0.03, m1src="LFO 1", m1dst="Swarm Sag", m1amt=0.4, flf=650, frf=700)
P("Split Horizon", "Swarm 1 hard left, swarm 2 hard right, each through its own band-pass.",
  s2hold="On", s1pan=-1, s2pan=1, flm="BP", frm="BP", flf=400, frf=900, flr=0.5, frr=0.5)
P("Monolith Hum", "A square swarm with sag, no drift and a steady low-pass: one unmoving hum.",
  s1wave="Square", drift=0, s1sag=0.4, flf=300, frf=300, flink="On", flr=0.4)
P("Amber Reservoir", "Swarms 1 and 4 hold on triangles in a warm, long Vault.",
  s4hold="On", s1wave="Triangle", s4wave="Triangle", fxl="Vault", fxr="Vault", fxp1=0.8, fxp2=0.3,
  fxmix=0.5, flf=900, frf=900)
P("Parallel Tides", "Two swarms each breathe with its own LFO, so the left and right levels pass each other.",
  s2hold="On", l1rate=0.07, l2rate=0.13, m1src="LFO 1", m1dst="Filter L", m1amt=0.5, m2src="LFO 2",
  m2dst="Filter R", m2amt=0.5, s1pan=-0.8, s2pan=0.8)
P("Lantern Ash", "A dim swarm with dust from the Dust crusher program.",
  s1wave="Triangle", fxl="Dust", fxr="Dust", fxmix=0.4, fxp1=0.4, fxp3=0.3, flf=1100, frf=1100)
P("Basement Cathedral", "A low drone an octave down in the big Vault with a long predelay.",
  s1oct=-1, s2hold="On", s2oct=-1, fxl="Vault", fxr="Vault", fxp1=0.95, fxp3=0.8, fxmix=0.55, flf=500,
  frf=520)
P("Octave Mist", "Swarm 1 doubled one octave up and down by the Octave program.",
  fxl="Octave", fxr="Octave", fxp1=0.6, fxp2=0.5, fxp3=0.6, fxmix=0.5, drift=0.3, flf=700, frf=760)
P("Linked Formants", "Two resonant band-pass filters linked on one formant, swept slowly by LFO 1.",
  flm="BP", flink="On", flf=700, flr=0.7, l1rate=0.04, m1src="LFO 1", m1dst="Filter L", m1amt=0.35,
  s1wave="Saw", s2hold="On")

# Pads: the tones hold the chord with slow envelopes; the swarms stay back.
_k("Pads")
P("Velvet Wall", "Both tones on soft saws with a slow attack and long release, in a Halo.",
  tatt=900, trel=2500, t2att=900, t2rel=2500, t2tune=0.1, flf=1500, frf=1500, fxl="Halo", fxr="Halo",
  fxmix=0.4, s1lev=0.3)
P("Ombrel Strings", "Twin tones on saws with swarm 2 underneath, a gentle attack and the Swirl chorus.",
  tkey="Twin", tatt=400, trel=1500, t2att=400, t2rel=1500, fxl="Swirl", fxr="Swirl", fxmix=0.5,
  s1hold="Off", s2hold="On", s2lev=0.4, flf=2200, frf=2200)
P("Slow Aurora", "Very slow tone attacks while LFO 1 sweeps the filters over half a minute.",
  tatt=1500, t2att=1800, trel=3000, t2rel=3000, l1rate=0.03, m1src="LFO 1", m1dst="Filter L", m1amt=0.5,
  m2src="LFO 1", m2dst="Filter R", m2amt=0.5, fxl="Halo", fxr="Halo", fxmix=0.45)
P("Hollow Moon", "Pulse tones with a narrow width and a hollow band-pass, in a Vault.",
  t1wave="Pulse", t2wave="Pulse", t1shape=0.2, t2shape=0.25, flm="BP", frm="BP", flf=800, frf=900,
  tatt=300, t2att=300, fxl="Vault", fxr="Vault", fxmix=0.4, s1lev=0.3)
P("Glass Phaser", "Sine-morph tones through the six-stage Phase program.",
  t1wave="Sine Morph", t2wave="Sine Morph", tatt=200, t2att=200, fxl="Phase", fxr="Phase", fxmix=0.6,
  fxp1=0.7, fxp2=0.2, flf=3000, frf=3000)
P("Breath Pad", "Noise in buzz 1 beside soft triangle tones: a breathy pad.",
  b1hold="On", bnoi=0.8, b1lev=0.3, t1wave="Tri", t2wave="Tri", tatt=500, t2att=500, flf=1800, frf=1800,
  s1hold="Off")
P("Opal Sweep", "Saw-morph tones; LFO 1 bends their shape while the filter opens.",
  t1wave="Saw Morph", t2wave="Saw Morph", l1rate=0.2, m1src="LFO 1", m1dst="Tone 1 Shape", m1amt=0.6,
  m2src="LFO 1", m2dst="Tone 2 Shape", m2amt=-0.6, tatt=350, t2att=350, flf=1600, frf=1600)
P("Night Shift", "Tone 2 an octave down and detuned, over a dark, low swarm.",
  t2oct=-1, t2tune=0.15, tatt=600, t2att=600, trel=1800, t2rel=1800, s1oct=-1, flf=700, frf=700)
P("Honey Fold", "Warm triangle tones folded by the drive, in a short Halo.",
  t1wave="Tri", t2wave="Tri", drgain=0.5, drdirt=0.2, tatt=250, t2att=250, fxl="Halo", fxr="Halo",
  fxmix=0.3, flf=2000, frf=2000)
P("Cold Choir Ring", "Tones through the Bell ring modulator in the left slot and Choir in the right.",
  tatt=400, t2att=400, fxl="Bell", fxr="Choir", fxp1=0.35, fxmix=0.45, flf=2400, frf=2400,
  s1lev=0.3)
P("Moth Light", "Quiet sine tones with tremolo from the Throb program, under a soft swarm.",
  t1wave="Sine", t2wave="Sine", t2oct=1, fxl="Throb", fxr="Throb", fxp1=0.5, fxp2=0.35, fxmix=0.6,
  tatt=300, t2att=300)
P("Sync Veil", "Hard-synced tones with a slow attack; LFO 1 moves tone 2 for a soft sync sweep.",
  tsync="On", t2oct=-1, tatt=500, t2att=500, trel=1500, t2rel=1500, m1src="LFO 1", m1dst="Tone 2 Pitch",
  m1amt=0.05, l1rate=0.3, flf=2500, frf=2500)

# Keys: the tones play the keys with struck envelopes; no swarm.
_k("Keys")
P("Soft Hammer", "Triangle tones with a quick decay to a low sustain, like a soft electric piano.",
  s1hold="Off", t1wave="Tri", t2wave="Sine", t2oct=1, tatt=2, tdec=900, tsus=0.25, t2att=2, t2dec=500,
  t2sus=0.1, flf=3000, frf=3000)
P("Tine Garden", "A sine tone with a bright tine an octave and a fifth above, decaying fast.",
  s1hold="Off", t1wave="Sine", t2wave="Sine Morph", t2oct=2, t2tune=-5, t2dec=300, t2sus=0, tdec=1500,
  tsus=0.3, flf=5000, frf=5000)
P("Chapel Reed", "Narrow pulse tones at organ sustain through a small Halo room.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t1shape=0.3, t2shape=0.35, t2oct=1, tsus=1, t2sus=1,
  fxl="Halo", fxr="Halo", fxmix=0.35, flf=2500, frf=2500)
P("Snap Clav", "Thin pulse tones with a very short decay and a resonant band-pass.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t1shape=0.1, t2shape=0.12, tdec=300, tsus=0.2,
  t2dec=300, t2sus=0.2, flm="BP", frm="BP", flf=1400, frf=1500, flr=0.5, frr=0.5)
P("Dust Celeste", "Sine tones an octave up with a quick decay, lightly crushed.",
  s1hold="Off", t1wave="Sine", t1oct=1, t2wave="Tri", t2oct=2, tdec=700, tsus=0, t2dec=400, t2sus=0,
  fxl="Crush", fxr="Crush", fxp1=0.2, fxp2=0.4, fxmix=0.3, flf=6000, frf=6000)
P("Hollow Piano", "Saw-morph tones with a piano-like decay and the band-pass hollowing the middle.",
  s1hold="Off", t1wave="Saw Morph", t2wave="Tri", t1shape=0.3, tdec=1800, tsus=0.15, t2dec=1200,
  t2sus=0.1, flm="BP", flf=1000, frf=2600, flr=0.3)
P("Cross Organ", "Square-ish tones an octave apart at full sustain, cross-modulated a little.",
  s1hold="Off", t1wave="Pulse", t2wave="Saw", t2oct=1, txmod=0.15, tsus=1, t2sus=1, tatt=5, t2att=5,
  flf=2800, frf=2800)
P("Toy Piano Bits", "Short pulse tones an octave up through the Crush program.",
  s1hold="Off", t1wave="Pulse", t1oct=1, t2wave="Tri", t2oct=1, t2tune=0.2, tdec=700, tsus=0.1, t2dec=700,
  t2sus=0.1, fxl="Crush", fxr="Crush", fxp1=0.4, fxp2=0.7, fxmix=0.6, flf=5000, frf=5000)

# Leads: single-line tone sounds with glide and vibrato.
_k("Leads")
P("Silver Ladder", "A bright saw lead with a little glide and delayed vibrato, in an Echo.",
  s1hold="Off", tglide=0.15, kvd=0.25, kvl=400, t2tune=0.08, flf=3500, frf=3500, fxl="Echo", fxr="Echo",
  fxmix=0.3)
P("Neon Glide", "Pulse lead with a long glide and an octave below from tone 2.",
  s1hold="Off", t1wave="Pulse", t1shape=0.4, t2oct=-1, tglide=0.4, flf=2200, frf=2200, flr=0.45, frr=0.45)
P("Wire Lead", "A thin, resonant saw lead with vibrato from the start.",
  s1hold="Off", kvd=0.3, kvs=6, flf=2600, frf=2600, flr=0.6, frr=0.6, t2lev=0.3)
P("Split Duet", "Split at C3: the lower hand plays a soft triangle, the upper a bright saw.",
  s1hold="Off", tkey="Split", tsplit=48, t1wave="Tri", t2wave="Saw", t1pan=-0.5, t2pan=0.5, flf=2000,
  frf=3200)
P("Sync Scream", "Hard sync with tone 2 an octave down; the Env source sweeps tone 1 for the scream.",
  s1hold="Off", tsync="On", t2oct=-1, t2lev=0.2, tfmsrc="Env", t1fm=0.5, drgain=0.35, flf=4000, frf=4000)
P("Brass Edge", "Saw tones with a short swell; the Env source opens both filters like brass.",
  s1hold="Off", tatt=60, tdec=400, tsus=0.7, m1src="Env", m1dst="Filter L", m1amt=0.5, m2src="Env",
  m2dst="Filter R", m2amt=0.5, t2tune=0.1, flf=600, frf=650)
P("Silk Whistle", "A sine lead an octave up with glide and gentle vibrato.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t1oct=1, t2oct=1, t2tune=0.06, tglide=0.2, kvd=0.2, kvl=250,
  flf=6000, frf=6000)
P("Power Fifth", "Two saw tones a fifth apart and driven hard.",
  s1hold="Off", t2tune=-5, t2oct=1, drgain=0.6, drdirt=0.6, flf=1800, frf=1800)

# Tones: the two keyboard tones as sound sources of their own.
_k("Tones")
P("Dark Choir", "Saw-morph tones behind a low filter and the Choir program, over swarm 3.",
  t1wave="Saw Morph", t2wave="Saw Morph", t2tune=0.12, s1hold="Off", s3hold="On", s3lev=0.4,
  fxl="Choir", fxr="Choir", fxmix=0.5, flf=500, frf=550)
P("Glass Sub", "A sine tone over the tone sub octave, clean and round.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2oct=1, t2lev=0.2, tsub=0.6, flf=4000, frf=4000)
P("Sync Siren", "Hard sync; LFO 1 sweeps tone 2 up and down like a siren.",
  s1hold="Off", tsync="On", l1rate=0.4, m1src="LFO 1", m1dst="Tone 2 Pitch", m1amt=0.15, t2lev=0.2,
  flf=3000, frf=3000)
P("Bell Tower", "Tones through the Bell ring modulator, with a long decay.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2oct=1, tdec=3000, tsus=0, t2dec=2000, t2sus=0,
  fxl="Bell", fxr="Bell", fxmix=0.6, fxp1=0.45, fxp2=0.5, flf=5000, frf=5000)
P("Octave Organ", "Pulse tones an octave apart at full sustain, with the tone sub below.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t2oct=1, tsub=0.4, tsus=1, t2sus=1, flf=3000, frf=3000)
P("Dust Machine", "Saw tones crushed to a few bits by the Crush program.",
  s1hold="Off", fxl="Crush", fxr="Crush", fxp1=0.5, fxp2=0.8, fxmix=0.8, flf=2500, frf=2500)
P("Reed Whistle", "A narrow pulse an octave up with a band-pass on top.",
  s1hold="Off", t1wave="Pulse", t1shape=0.15, t1oct=1, t2lev=0.2, flm="BP", flf=1800, flr=0.5, frf=3000)
P("Sync Zap", "Hard sync; a fast fall of the Env source on tone 1 zaps every note.",
  s1hold="Off", tsync="On", tfmsrc="Env", t1fm=0.8, tdec=150, tsus=0.3, t2lev=0.2, flf=5000, frf=5000)
P("Twin Reed", "Twin tones on pulse waves of different widths.",
  s1hold="Off", tkey="Twin", t1wave="Pulse", t2wave="Pulse", t1shape=0.25, t2shape=0.4, flf=2400,
  frf=2400)
P("Glass Marimba", "Sine and triangle with a short decay, the second two octaves up.",
  s1hold="Off", t1wave="Sine", t2wave="Tri", t2oct=2, tdec=900, tsus=0.08, t2dec=300, t2sus=0, t2lev=0.3,
  flf=6000, frf=6000)
P("Loop Harp", "Looping tone envelopes pluck the held notes again and again.",
  s1hold="Off", tloop="On", tatt=3, tdec=250, tsus=0.1, t2att=3, t2dec=250, t2sus=0.1, t1wave="Tri",
  t2oct=1, flf=3500, frf=3500)
P("Growl", "Saw tones with LFO 2 on the tone FM at a fast rate: a growl.",
  s1hold="Off", tfmsrc="LFO 2", l2rate=30, t1fm=0.2, t2fm=0.2, drgain=0.4, flf=1200, frf=1200)
P("Voice Box", "Saw tones through the Mouth filter program, the envelope opening the vowel.",
  s1hold="Off", fxl="Mouth", fxr="Mouth", fxmix=0.8, fxp2=0.7, fxp1=0.7, flf=3000, frf=3000)
P("Stutter Pluck", "Looping short envelopes stutter each held note.",
  s1hold="Off", tloop="On", tatt=1, tdec=80, tsus=0, t2att=1, t2dec=80, t2sus=0, flf=2500, frf=2500)
P("Slide Organ", "Organ pulse tones with a long glide between the keys.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t2oct=1, tsus=1, t2sus=1, tglide=0.35, flf=2500,
  frf=2500)
P("Sub Organ Octaver", "Sine tones with the sub octave and the Undertow program an octave further down.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", tsub=0.5, fxl="Undertow", fxr="Undertow", fxmix=0.5,
  fxp1=0.6, fxp3=0.8, flf=2500, frf=2500)

# Bass: the tones an octave or two down, tight envelopes.
_k("Bass")
P("Anvil Sub", "A sine bass an octave down over the tone sub, hard and deep.",
  s1hold="Off", t1wave="Sine", t2wave="Tri", t1oct=-1, t2oct=-1, tsub=0.5, tdec=800, tsus=0.6, flf=400,
  frf=400)
P("Rubber Saw", "A saw bass an octave down; the Env source snaps the filter open.",
  s1hold="Off", t1oct=-1, t2oct=-1, t2tune=0.1, tdec=300, tsus=0.4, m1src="Env", m1dst="Filter L",
  m1amt=0.5, m2src="Env", m2dst="Filter R", m2amt=0.5, flf=300, frf=320, flr=0.45, frr=0.45)
P("Gravel Pulse", "A pulse bass driven to gravel.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t1oct=-1, t2oct=-1, drgain=0.6, drdirt=0.9, flf=700,
  frf=700)
P("Acid Drip", "A resonant saw bass; the Env source drips the filter down on every note.",
  s1hold="Off", t1oct=-1, t2lev=0, tdec=250, tsus=0.2, flr=0.8, frr=0.8, m1src="Env", m1dst="Filter L",
  m1amt=0.6, m2src="Env", m2dst="Filter R", m2amt=0.6, flf=350, frf=350)
P("Dub Wobble", "LFO 1 at a slow beat wobbles the filters of an octave-down saw bass.",
  s1hold="Off", t1oct=-1, t2oct=-1, l1rate=2, m1src="LFO 1", m1dst="Filter L", m1amt=0.5, m2src="LFO 1",
  m2dst="Filter R", m2amt=0.5, flf=400, frf=400, flr=0.5, frr=0.5)
P("Cog Bass", "A short pulse bass; the bank Squelch program adds a tracked square below.",
  s1hold="Off", t1wave="Pulse", t1oct=-1, t2oct=-1, tdec=200, tsus=0.3, fxl="Squelch", fxr="Squelch",
  fxmix=0.4, flf=900, frf=900)
P("Floor Split", "Split at C3: a sine bass below, a saw line above.",
  s1hold="Off", tkey="Split", tsplit=48, t1wave="Sine", t1oct=-1, t2wave="Saw", flf=1100, frf=1300, flr=0.35, frr=0.35)
P("Square Foot", "A wide square bass with the sub octave.",
  s1hold="Off", t1wave="Pulse", t2wave="Pulse", t1shape=0.5, t2shape=0.5, t1oct=-1, t2oct=-1, tsub=0.4,
  flf=600, frf=600)
P("Sync Bite", "A hard-synced bass; tone 2 an octave below drives the sync.",
  s1hold="Off", tsync="On", t2oct=-2, t2lev=0.3, t1oct=-1, tdec=300, tsus=0.5, flf=1500, frf=1500)
P("Rattle Pipe", "A triangle bass with a fast LFO 2 on the drive for a rattle.",
  s1hold="Off", t1wave="Tri", t2wave="Tri", t1oct=-1, t2oct=-1, l2rate=18, m1src="LFO 2", m1dst="Drive",
  m1amt=0.5, flf=800, frf=800)
P("Octave Walker", "Twin saw basses: the last two keys walk an octave apart.",
  s1hold="Off", tkey="Twin", t1oct=-1, t2oct=-2, tdec=400, tsus=0.5, flf=500, frf=500)

# Bells: struck tones with no sustain, inharmonic touches.
_k("Bells")
P("Iron Chimes", "Sine tones a fifth and an octave apart, ring-modulated by the Bell program, long decay.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2oct=2, t2tune=-5, tdec=2500, tsus=0, t2dec=1800, t2sus=0,
  fxl="Bell", fxr="Bell", fxp1=0.5, fxmix=0.5, flf=6000, frf=6000)
P("Crotale", "Two octaves up, short sine strikes with bright cross-modulation.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t1oct=2, t2oct=2, txmod=0.3, tdec=1200, tsus=0, t2dec=900,
  t2sus=0, flf=8000, frf=8000)
P("Cathedral Gong", "Cross-modulated low tones with a very long decay in the Vault.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2tune=-5.5, txmod=0.5, tdec=6000, tsus=0, t2dec=6000,
  t2sus=0, fxl="Vault", fxr="Vault", fxmix=0.5, fxp1=0.9, flf=3000, frf=3000)
P("String Box", "Plucked tones into the Strings program, whose four strings ring along.",
  s1hold="Off", t1wave="Tri", tdec=900, tsus=0.12, t2dec=900, t2sus=0.12, fxl="Strings", fxr="Strings",
  fxmix=0.6, fxp2=0.8, flf=4000, frf=4000)
P("Glass Harmonica", "Sine tones with a soft attack and no sustain, through a Halo.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2oct=1, tatt=80, tdec=2500, tsus=0.2, t2att=80, t2dec=2000,
  t2sus=0, fxl="Halo", fxr="Halo", fxmix=0.4, flf=5000, frf=5000)
P("Tin Drum", "Very short pulse strikes with exponential FM from the Env source.",
  s1hold="Off", t1wave="Pulse", t2wave="Sine", tdec=220, tsus=0, t2dec=160, t2sus=0, tfmsrc="Env",
  t1fm=0.3, t2fm=0.3, flf=4000, frf=4000)
P("Frost Bells", "Bright sines an octave up in a shimmering Halo.",
  s1hold="Off", t1wave="Sine", t1oct=1, t2wave="Sine", t2oct=2, tdec=1800, tsus=0, t2dec=1000, t2sus=0,
  fxl="Halo", fxr="Halo", fxp2=0.8, fxmix=0.5, flf=8000, frf=8000)
P("Windup Box", "Short tri strikes two octaves up with a slight random tremble.",
  s1hold="Off", t1wave="Tri", t1oct=2, t2wave="Sine", t2oct=2, t2tune=0.1, tdec=600, tsus=0, t2dec=600,
  t2sus=0, m1src="Random 2", m1dst="Tone 1 Pitch", m1amt=0.01, flf=7000, frf=7000)
P("Rain Gamelan", "Cross-modulated sines with a gamelan-like inharmonic decay.",
  s1hold="Off", t1wave="Sine", t2wave="Sine", t2oct=1, t2tune=2.4, txmod=0.2, tdec=1500, tsus=0,
  t2dec=1100, t2sus=0, flf=6000, frf=6000)
P("Tin Lullaby", "Soft triangle strikes in an echo.",
  s1hold="Off", t1wave="Tri", t2wave="Tri", t2oct=1, tdec=1500, tsus=0.08, t2dec=900, t2sus=0, fxl="Echo",
  fxr="Echo", fxp1=0.4, fxp2=0.55, fxmix=0.35, flf=3500, frf=3500)
P("Singing Bowls", "Long sine strikes with a slow wobble of the Bell program, over a faint swarm.",
  s1wave="Sine", s1lev=0.3, t1wave="Sine", t2wave="Sine", t2tune=0.3, tdec=5000, tsus=0.1, t2dec=5000,
  t2sus=0.1, fxl="Bell", fxr="Bell", fxp1=0.3, fxp3=0.8, fxmix=0.4, flf=3000, frf=3000)

# Textures: noise, sag and random modulation.
_k("Textures")
P("Static Rain", "Buzz 1 in noise, chopped by a fast random clock, over a quiet swarm.",
  b1hold="On", bnoi=0.9, b1rr="Fast", b1rate=0.6, s1lev=0.35, flf=3000, frf=3000)
P("Rope Bridge", "A sagging swarm with strong drift, creaking through a resonant band-pass.",
  s1sag=0.8, drift=0.6, flm="BP", frm="BP", flf=600, frf=800, flr=0.6, frr=0.6)
P("Ice Crack", "Both buzz voices in noise, cut by their slow AM, in a Halo.",
  b1hold="On", b2hold="On", bnoi=0.7, b2noi=0.7, b1rate=0.2, b2rate=0.3, s1lev=0.3, fxl="Halo", fxr="Halo",
  fxmix=0.5, flf=5000, frf=5000)
P("Insect Swarm", "Swarm 4 high and fast-drifting, with buzz 2 buzzing in its fast range.",
  s1hold="Off", s4hold="On", s4oct=1, drift=0.8, b2hold="On", b2rr="Fast", b2rate=0.4, b2pr="Hi",
  flf=4000, frf=4000)
P("Wind Harp", "Noise from buzz 1 through two resonant band-passes swept by Random 1.",
  b1hold="On", bnoi=1, s1lev=0.3, flm="BP", frm="BP", flr=0.7, frr=0.7, m1src="Random 1",
  m1dst="Filter L", m1amt=0.4, m2src="Random 1", m2dst="Filter R", m2amt=-0.4, flf=900, frf=1200)
P("Radio Dust", "A band-passed swarm crushed by the Grit program.",
  flm="BP", frm="BP", flf=1500, frf=1700, fxl="Grit", fxr="Grit", fxmix=0.6, fxp1=0.5, fxp3=0.4)
P("Cave Drip", "Random 1 moves the frequency of the Alloy ring over a dark swarm, like drips in a cave.",
  s1lev=0.4, fxl="Alloy", fxr="Alloy", fxmix=0.4, fxp1=0.5, flf=600, frf=650, m1src="Random 1",
  m1dst="FX P1", m1amt=0.5)
P("Sizzle Field", "Both buzz voices in their fast range, mixed into noise and driven.",
  b1hold="On", b2hold="On", b1rr="Fast", b2rr="Fast", bnoi=0.4, b2noi=0.4, drgain=0.4, s1lev=0.3,
  flf=5000, frf=5000)
P("Sea Breath", "Noise and swarm breathing together with LFO 1 on the filters.",
  b1hold="On", bnoi=1, b1am="Off", l1rate=0.1, m1src="LFO 1", m1dst="Filter L", m1amt=0.6, m2src="LFO 1",
  m2dst="Filter R", m2amt=0.6, flf=700, frf=700)
P("Bit Pond", "A swarm crushed by the Crush program, the rate moved by Random 1.",
  fxl="Crush", fxr="Crush", fxp1=0.3, fxp2=0.6, fxmix=0.7, m1src="Random 1", m1dst="FX P1", m1amt=0.3,
  flf=1500, frf=1500)
P("Whisper Chord", "Three swarms on sines, low in the mix, with breath noise from buzz 2.",
  s1wave="Sine", s2hold="On", s2wave="Sine", s3hold="On", s3wave="Sine", b2hold="On", b2noi=1, b2lev=0.2,
  flf=1600, frf=1600)
P("Wire Garden", "Four oscillators muted, one left: a thin wire drone with drift, in an echo.",
  s1mu=15, drift=0.5, s1oct=1, fxl="Echo", fxr="Echo", fxp1=0.6, fxmix=0.4, flf=2500, frf=2500)

# Pulse: rhythm from the steps, the pulser and the buzz modulators.
_k("Pulse")
P("Heartbeat", "The pulser at about one beat a second opens swarm 1 in short pumps.",
  s1hold="Off", pulse=1.1, m1src="Pulser", m1dst="Open Swarm 1", m1amt=1, sattk=20, s1rel=300,
  flf=400, frf=420)
P("Tremolo Choir", "Swarm and tones under the Throb tremolo program at a steady rate.",
  s2hold="On", fxl="Throb", fxr="Throb", fxp1=0.9, fxp2=0.45, fxp3=0.5, fxmix=1, flf=1500, frf=1500)
P("Polyrhythm Buzz", "Buzz 1 and 2 held with AM at rates that never line up.",
  s1lev=0.3, b1hold="On", b2hold="On", b1rate=0.4, b2rate=0.55, b1lev=0.6, b2lev=0.6, flf=1200, frf=1200)
P("Pump Bed", "LFO 1 at a quarter-note rate ducks the level of the whole bed.",
  s2hold="On", l1rate=2, m1src="LFO 1", m1dst="Level", m1amt=-0.8, flf=1100, frf=1100)
P("Cross Pulse", "The steps open swarm 1 while the pulser opens buzz 1 against them.",
  s1hold="Off", srun="On", strig="Swarm 1", sgate=21, sattk=15, s1rel=200, m1src="Pulser",
  m1dst="Open Buzz 1", m1amt=1, pulse=3, brel=100, flf=900, frf=900)
P("Slow Beacon", "A slow pulser opens swarm 3 every few seconds, with a long release.",
  pulse=0.4, m1src="Pulser", m1dst="Open Swarm 3", m1amt=1, s3rel=1500, sattk=200, s1lev=0.4)
P("Rotor", "A fast LFO 2 pans the filters against each other like a rotor.",
  s2hold="On", l2rate=6, m1src="LFO 2", m1dst="Filter L", m1amt=0.4, m2src="LFO 2", m2dst="Filter R",
  m2amt=-0.4, flf=900, frf=900)
P("Gate Choir", "The step gate opens all four swarms in a broken rhythm.",
  s1hold="Off", srun="On", srate="1/8", strig="All Swarms", sgate=13, sattk=10, s1rel=150, s2rel=150,
  s3rel=150, s4rel=150, flf=1200, frf=1200)
P("Sag Pump", "The pulser pumps the swarm sag: the drone drops and bounces back.",
  pulse=2, m1src="Pulser", m1dst="Swarm Sag", m1amt=0.4, flf=700, frf=700)
P("Hocket Buzz", "Buzz 1 and 2 trade notes: the pulser opens one, the steps the other.",
  s1lev=0.3, m1src="Pulser", m1dst="Open Buzz 1", m1amt=1, pulse=4, srun="On", srate="1/8",
  strig="Buzz 2", sgate=10, brel=80, b2rel=80, flf=1500, frf=1500)
P("Lung", "LFO 1 slowly opens and closes swarm 1 and the filters together, like breathing.",
  s1hold="Off", l1rate=0.2, m1src="LFO 1", m1dst="Open Swarm 1", m1amt=1, m2src="LFO 1", m2dst="Filter L",
  m2amt=0.3, sattk=1200, s1rel=1500, s2hold="On", s2lev=0.4)

# Machines: the steps and random sources drive pitches and filters.
_k("Machines")
P("Step Garden", "The five steps move tone 1's pitch in a little pattern while the swarm holds.",
  srun="On", srate="1/8", m1src="Steps", m1dst="Tone 1 Pitch", m1amt=0.3, flf=1500, frf=1500)
P("Jet Garden", "The steps move the filters; the Jet flanger sweeps over them.",
  srun="On", m1src="Steps", m1dst="Filter L", m1amt=0.5, m2src="Steps", m2dst="Filter R", m2amt=0.5,
  fxl="Jet", fxr="Jet", fxmix=0.5, fxp1=0.7)
P("Stutter Fog", "The step gate stutters all four swarms at sixteenths in a reverb fog.",
  s1hold="Off", srun="On", srate="1/16", strig="All Swarms", sgate=27, sattk=5, s1rel=80, s2rel=80,
  fxl="Halo", fxr="Halo", fxmix=0.5, flf=1000, frf=1000)
P("Random Walk", "Random 1 clocked by the steps walks the pitch of swarm 1.",
  srun="On", srate="1/4", r1clk="Steps", s1ms="Random 1", s1ma=0.1, flf=800, frf=800)
P("Clockwork Choir", "The steps clock tone 1 and 2 shapes while swarm 2 holds the choir.",
  srun="On", srate="1/8", s2hold="On", t1wave="Pulse", t2wave="Pulse", m1src="Steps", m1dst="Tone 1 Shape",
  m1amt=0.6, m2src="Steps", m2dst="Tone 2 Shape", m2amt=-0.6, flf=1600, frf=1600)
P("Pendulum", "LFO 1 swings the swarm pitch gently up and down with a slow period.",
  l1rate=0.25, s1ms="LFO 1", s1ma=0.03, l1shape=0.5, flf=800, frf=800)
P("Step Arp", "Three steps move tone 1 in fifths at eighths while tone 2 holds the root.",
  srun="On", sstages="3", srate="1/8", sv1=0, sv2=0.5, sv3=1, m1src="Steps", m1dst="Tone 1 Pitch",
  m1amt=0.1, s1hold="Off", flf=2000, frf=2000)
P("Clockwork Rain", "The step gate opens buzz 1 in noise, ticking like rain on a clock.",
  srun="On", srate="1/16", strig="Buzz 1", sgate=25, bnoi=0.6, brel=60, s1lev=0.4, flf=3000, frf=3000)
P("Tide Table", "LFO 1 and the steps together move the swarm sag and the filters.",
  srun="On", srate="1/2", l1rate=0.08, m1src="Steps", m1dst="Swarm Sag", m1amt=0.3, m2src="LFO 1",
  m2dst="Filter L", m2amt=0.4, s2hold="On")
P("Staircase", "Four rising steps move the filters up a staircase.",
  srun="On", sstages="4", srate="1/4", sv1=0, sv2=0.33, sv3=0.67, sv4=1, m1src="Steps",
  m1dst="Filter L", m1amt=0.9, m2src="Steps", m2dst="Filter R", m2amt=0.9, flf=300, frf=300, flr=0.5, frr=0.5)
P("Dice Garden", "Random 2 clocked by the pulser moves tone 2's pitch and the right filter.",
  pulse=3, r2clk="Pulser", m1src="Random 2", m1dst="Tone 2 Pitch", m1amt=0.2, m2src="Random 2",
  m2dst="Filter R", m2amt=0.4, flf=1500, frf=1500)
P("Buzz Clock", "Buzz 1 ticks with its AM; the buzz modulator also clocks the steps.",
  b1hold="On", b1rate=0.45, b1lev=0.6, srun="On", srate="Buzz 1 Mod", m1src="Steps", m1dst="Buzz 1 Pitch",
  m1amt=0.2, s1lev=0.4)

# Cinema: slow changes for film cues.
_k("Cinema")
P("Slow Collapse", "All four swarms hold; LFO 1 raises their sag over half a minute until they collapse, then lets them rise.",
  s2hold="On", s3hold="On", s4hold="On", l1rate=0.015, m1src="LFO 1", m1dst="Swarm Sag", m1amt=0.5,
  flf=700, frf=700, s1lev=0.5, s2lev=0.5, s3lev=0.5, s4lev=0.5)
P("Pressure Cooker", "A driven, resonant drone with LFO 1 slowly raising the drive.",
  drgain=0.4, drdirt=0.7, flr=0.6, frr=0.6, l1rate=0.04, m1src="LFO 1", m1dst="Drive", m1amt=0.5,
  flf=600, frf=600)
P("Reverse Dawn", "Slow tones through the Rewind program in reverse, with swarm 2 rising underneath.",
  tatt=1200, t2att=1200, s2hold="On", fxl="Rewind", fxr="Rewind", fxmix=0.6, fxp1=0.5, fxp2=0.8,
  flf=1200, frf=1200)
P("Cold Machinery", "A square swarm and buzz 1 in its fast range, ring-modulated by the Alloy program.",
  s1wave="Square", b1hold="On", b1rr="Fast", fxl="Alloy", fxr="Alloy", fxmix=0.4, fxp1=0.3, flf=1200,
  frf=1200)
P("Air Raid", "LFO 1 slowly bends swarm 1 up and down like a siren.",
  l1rate=0.15, s1ms="LFO 1", s1ma=0.4, s1wave="Square", flf=1500, frf=1500)
P("Black Hole", "Swarms 1 and 2 an octave down and sagged almost another, in the largest Vault.",
  s1oct=-1, s2hold="On", s2oct=-1, s1sag=0.9, s2sag=0.9, fxl="Vault", fxr="Vault", fxp1=1, fxmix=0.6,
  flf=350, frf=350)
P("Distant Engine", "A low buzz with slow AM behind a dark filter and an echo.",
  b1hold="On", b1rate=0.3, b1lev=0.6, s1lev=0.4, fxl="Echo", fxr="Echo", fxp2=0.9, fxp3=0.1, fxmix=0.4,
  flf=300, frf=320)
P("Wolf Moon", "A howling tone glide over a cold swarm in a Halo.",
  tglide=0.6, t1wave="Sine Morph", t2wave="Sine", kvd=0.3, fxl="Halo", fxr="Halo", fxmix=0.5, fxp1=0.8,
  flf=2000, frf=2000)
P("Sonar Ping", "Short sine pings from the looping tone envelope in a long echo.",
  s1lev=0.3, t1wave="Sine", t2wave="Sine", tloop="On", tatt=2, tdec=200, tsus=0, t2att=2, t2dec=200,
  t2sus=0, fxl="Echo", fxr="Echo", fxp1=0.6, fxp2=0.9, fxmix=0.5, flf=3000, frf=3000)
P("Reactor Core", "All four swarms with sag and drive, Random 1 throwing the filters about.",
  s2hold="On", s3hold="On", s4hold="On", s1sag=0.6, drgain=0.5, m1src="Random 1", m1dst="Filter L",
  m1amt=0.5, flf=500, frf=500, s1lev=0.5, s2lev=0.5, s3lev=0.5, s4lev=0.5)
P("Ion Wind", "Noise from both buzz voices swept by LFO 1 through a band-pass.",
  b1hold="On", b2hold="On", bnoi=1, b2noi=1, flm="BP", frm="BP", flr=0.6, frr=0.6, l1rate=0.06,
  m1src="LFO 1", m1dst="Filter L", m1amt=0.5, m2src="LFO 1", m2dst="Filter R", m2amt=-0.5, s1lev=0.3)

# FX Banks: each runs the bank program of its name.
_k("FX Banks")
P("Glimmer Bed", "The swarm through the Glimmer program: a reverb with octaves up and down in its tail.",
  fxl="Glimmer", fxr="Glimmer", fxmix=0.6, fxp1=0.6, fxp2=0.3, fxp3=0.5)
P("Mirror Rooms", "Swarm and tones through Mirror: reversed repeats moved an octave.",
  fxl="Mirror", fxr="Mirror", fxmix=0.55, fxp1=0.6, fxp3=0.75)
P("Afterglow Wash", "Afterglow repeats into a reverb behind a slow tone attack.",
  fxl="Afterglow", fxr="Afterglow", fxmix=0.6, fxp1=0.5, fxp3=0.8, tatt=500, t2att=500)
P("Slow Waver", "The Waver vibrato at a slow rate with reverb, over a held swarm.",
  fxl="Waver", fxr="Waver", fxmix=0.8, fxp1=0.7, fxp2=0.2, fxp3=0.4)
P("Mouth Filter", "Saw tones and swarm through the Mouth filter; the envelope opens the vowel.",
  fxl="Mouth", fxr="Mouth", fxmix=0.9, fxp1=0.8, fxp2=0.5, flf=2500, frf=2500)
P("Alloy Ring", "The Alloy ring modulator with its resonant filter and sub octave.",
  fxl="Alloy", fxr="Alloy", fxmix=0.7, fxp1=0.4, fxp2=0.5, fxp3=0.4, flf=1500, frf=1500)
P("Cavern Air", "The Cavern program: a predelayed, modulated reverb fully wet.",
  fxl="Cavern", fxr="Cavern", fxmix=0.6, fxp1=0.5, fxp3=0.7)
P("Grit Field", "The Grit crusher with its filter on a held swarm.",
  fxl="Grit", fxr="Grit", fxmix=0.8, fxp1=0.5, fxp2=0.6, fxp3=0.3, flf=1800, frf=1800)
P("Backwards Tide", "The Backlong program plays every loud phrase back reversed.",
  fxl="Backlong", fxr="Backlong", fxmix=0.6, fxp1=0.5, fxp2=0.4, fxp3=0.05)
P("Sparks Over Drone", "The Sparks generator follows the input level and sprays FM tones over the drone.",
  fxl="Sparks", fxr="Sparks", fxmix=0.35, fxp1=0.6, fxp2=0.4, fxp3=0.5)
P("Murmur Low", "The Murmur bass synth tracks the drone and adds a low, resonant saw.",
  fxl="Murmur", fxr="Murmur", fxmix=0.5, fxp1=0.3, fxp2=0.4, fxp3=0.5, flf=700, frf=700)

# Input: the input paths set as named; the sound itself comes from the
# drones and tones, since the input only carries what the host sends.
_k("Input")
P("Follower Filter", "The input path is open with its follower routed to both filters; the held swarm and the tones sound through them.",
  xlev=0.5, m1src="Ext Env", m1dst="Filter L", m1amt=0.6, m2src="Ext Env", m2dst="Filter R", m2amt=0.6,
  fatk=10, frel=300, flf=350, frf=350, flr=0.4, frr=0.4)
P("Gated Steps", "The steps wait for the input gate as their clock; swarms 1 and 2 and the tones sound meanwhile.",
  plev=0.5, pthr=0.3, srate="Ext Gate", srun="On", m1src="Steps", m1dst="Filter L", m1amt=0.4, s2hold="On")
P("Input Halo", "The input and preamp paths are open into a Halo, which the held swarm and the tones fill.",
  xlev=0.6, plev=0.3, fxl="Halo", fxr="Halo", fxmix=0.5, fxp1=0.7)

# Arp & Seq: the keys modes play steps from the held notes.
_k("Arp & Seq")
P("Latched Arp", "The held chord keeps running as a sixteenth arpeggio after release, twin tones, bright "
  "filters.",
  kmode="Arp", kkeep="On", kdiv="1/16", tkey="Twin", s1hold="Off", tatt=2, tdec=180, tsus=0.25, trel=120,
  t2att=2, t2dec=180, t2sus=0.25, t2rel=120, flf=4200, frf=4600)
P("Interval Climb", "Ping-pong arpeggio over four passes, each a fifth higher, on the Aeolian scale.",
  kmode="Arp", kdir="Ping Pong", kvar="x3", kint=7, kscl="Aeolian")
P("Skipping Arp", "An upward arpeggio with a skipping five-step rhythm at sixteenths.",
  kmode="Arp", kdiv="1/16", krl=5, krm=27, s1hold="Off", tdec=150, tsus=0.2, t2dec=150, t2sus=0.2,
  flf=3000, frf=3000)
P("Key Sequence", "The 16-step sequence runs while a key is held and follows it.",
  kmode="Seq", ksr="Key", kdiv="1/16", s1hold="Off", tdec=200, tsus=0.3, t2dec=200, t2sus=0.3, flf=2500,
  frf=2500)
P("Legato Vibrato", "An arpeggio of three tied notes and a rest, with delayed vibrato.",
  kmode="Arp", kleg="On", kdiv="1/16", krl=4, krm=7, kvd=0.4, kvl=300, kvs=5.5, s1hold="Off", flf=2500,
  frf=2500)


def _mit_gain(name, aend):
    if "gain" not in aend and name in GAIN:
        aend = dict(aend, gain=GAIN[name])
    return aend


PRESETS = {k: [(n, t, _mit_gain(n, a)) for n, t, a in _LISTE[k]] for k in KATEGORIEN}
