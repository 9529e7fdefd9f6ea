"""Brontal's factory presets: 74 rows in nine categories.

Each row names only what differs from the base of its row (the defaults of
the Material ... Tune parameters, Volume 3.4 dB); voices 4 and bed 0.5 are the
same in every row. The twelve rows written out in full are kept exactly.
"""

# Values of a full row in table order.
FELDER = ["body", "material", "decay", "stiff", "tone", "exc", "hard", "pos", "pick", "press",
          "dist", "bed", "voices", "width", "vol", "tune"]

STRING, MEMBRANE, PLATE, BELL = 0, 1, 2, 3
STRIKE, PLUCK, BOW, BRUSH = 0, 1, 2, 3

BASIS = {"body": STRING, "material": 0.6, "decay": 1500, "stiff": 0.2, "tone": 0.6, "exc": STRIKE,
         "hard": 0.5, "pos": 0.3, "pick": 0.5, "press": 0.6, "dist": 0, "bed": 0.5, "voices": 4,
         "width": 0.5, "vol": 3.4, "tune": 0}

ABGELEITET = "Derived from a TORVAK preset."


def voll(*werte):
    assert len(werte) == 16
    return dict(zip(FELDER, werte))


def z(name, text=ABGELEITET, **aend):
    return (name, text, aend)


def zv(name, werte, text=ABGELEITET):
    return (name, text, voll(*werte))


KATEGORIEN = [
    ("Bass", [
        zv("Mountain Heartbeat", (1, 0.55, 6000, 0.1, 0.6, 0, 0.6, 0.3, 0.4, 0.1, 0.8, 0.5, 4, 0.5, 3.9, 24)),
        z("Shaft Bass", exc=PLUCK, material=0.3, decay=1800, tone=0.45, hard=0.45, pos=0.2, tune=-12),
        z("Rubber Belly", body=MEMBRANE, material=0.15, decay=900, tone=0.35, hard=0.3, tune=-12, vol=3.9),
        z("Wire Rope Pluck", exc=PLUCK, stiff=0.35, material=0.7, decay=2500, tone=0.55, hard=0.6, tune=-12),
        z("Bronze Foundation", body=BELL, material=0.85, decay=5000, tone=0.45, hard=0.4, tune=-24, vol=3.9),
        zv("Bowed Bass", (0, 0.15, 777, 0.08, 0.55, 2, 0.5, 0.12, 0.5, 0.7, 0.108, 0.5, 4, 0.5, 3.2, 0)),
        z("Plate Foundation", body=PLATE, decay=4000, tone=0.4, hard=0.35, tune=-12),
        zv("Cellar Pluck", (0, 0.2, 900, 0.1, 0.4, 1, 0.4, 0.15, 0.5, 0.6, 0, 0.5, 4, 0.5, 3.4, -12),
           "Low gut string, plucked close to the bridge."),
    ]),
    ("Keys", [
        z("Piano Wire", stiff=0.3, material=0.65, decay=4000, tone=0.65, hard=0.6, pos=0.12),
        z("String in a Box", material=0.4, decay=2000, tone=0.5, dist=0.2, pick=0.35),
        z("Piano for Giants", decay=9000, tune=-12, stiff=0.25, material=0.55, hard=0.55, width=0.8),
        z("Quill Harpsichord", exc=PLUCK, hard=0.85, pos=0.08, material=0.7, decay=1800, tone=0.8, stiff=0.15),
        z("Glass Box Strings", stiff=0.6, material=0.85, tone=0.8, decay=3000, hard=0.7),
        z("Cymbal Piano", body=PLATE, material=0.8, decay=3500, stiff=0.5, tone=0.7, hard=0.65),
        z("Gut Clavichord", material=0.25, decay=900, tone=0.45, hard=0.45, pos=0.1),
        z("Spider Piano", stiff=0.05, tone=0.75, decay=1500, hard=0.7, tune=12, material=0.7),
        zv("Soft Hammer String", (0, 0.6, 2500, 0.15, 0.5, 0, 0.35, 0.12, 0.5, 0.6, 0, 0.5, 4, 0.5, 3.4, 0),
           "A felt hammer on a steel string, a quiet piano without the wooden box."),
    ]),
    ("Plucked", [
        z("Spider Harp", exc=PLUCK, tune=12, material=0.7, decay=2200, tone=0.7, hard=0.6, pos=0.25, stiff=0.05),
        z("Giant Lute", exc=PLUCK, tune=-12, material=0.35, decay=3500, tone=0.5, pos=0.18, width=0.7),
        z("Carbon Hook", exc=PLUCK, stiff=0.45, material=0.8, hard=0.9, tone=0.75, decay=1400),
        z("Little Mouse", exc=PLUCK, tune=24, decay=400, material=0.5, hard=0.75, tone=0.65),
        z("Campfire", exc=PLUCK, material=0.3, decay=1600, tone=0.4, hard=0.4, dist=0.25, width=0.6),
        z("Mind Pendulum", body=PLATE, exc=PLUCK, material=0.75, decay=2600, stiff=0.3, tone=0.55, pos=0.4),
        z("Anchor Rope Hook", exc=PLUCK, tune=-12, stiff=0.5, material=0.4, hard=0.7, decay=2000, tone=0.5),
        z("The Tuning Peg", exc=PLUCK, stiff=0.1, decay=700, hard=0.6, pos=0.05),
        zv("Glass Pluck", (0, 0.5, 1200, 0.6, 0.8, 1, 0.8, 0.1, 0.5, 0.6, 0, 0.5, 4, 0.5, 3.4, 0),
           "Bright pluck on a stiff string, quick and glassy."),
    ]),
    ("Bowed", [
        z("Giant Cello", exc=BOW, tune=-12, material=0.35, decay=3000, press=0.7, tone=0.5, pos=0.15, vol=2.9),
        z("Glass Harmonica", body=BELL, exc=BOW, material=0.9, decay=6000, press=0.4, tone=0.75, hard=0.3, vol=2.9),
        z("Sautille on Wire", exc=BOW, stiff=0.3, material=0.7, decay=800, press=0.85, hard=0.7, tone=0.65, vol=2.9),
        z("Horsehair on Glass", body=PLATE, exc=BOW, material=0.9, stiff=0.6, press=0.5, tone=0.8, decay=4000,
          vol=2.9),
        z("Rubber Lip Bell", body=BELL, exc=BOW, material=0.3, decay=2500, press=0.8, tone=0.4, vol=2.9),
        z("Steel Bar Plate", body=PLATE, exc=BOW, material=0.85, stiff=0.8, decay=6000, tone=0.65, vol=2.9),
        z("Flautando to Growl", exc=BOW, press=0.95, tone=0.35, hard=0.8, material=0.5, decay=2000, pos=0.45,
          vol=2.9),
        zv("Slow Bow Plate", (2, 0.8, 5000, 0.2, 0.55, 2, 0.5, 0.35, 0.5, 0.6, 0, 0.5, 4, 0.5, 2.9, 0),
           "Held bow on a thin plate: a dense metallic swell. Hold the key."),
    ]),
    ("Bells", [
        z("The Brontal", body=BELL, material=0.85, decay=8000, stiff=0.3, tone=0.65, hard=0.55, width=0.7, vol=3.9),
        z("Abandoned Cathedral", body=BELL, tune=-12, decay=12000, material=0.9, dist=0.45, tone=0.5, width=0.9,
          vol=3.9),
        z("Mountain Bell", body=BELL, decay=10000, material=0.85, tune=-12, dist=0.3, tone=0.55, vol=3.9),
        z("Gong Bath", body=PLATE, material=0.9, decay=11000, stiff=0.15, hard=0.25, tone=0.45, width=0.9, vol=3.9),
        z("Shipyard Steel Drum", body=PLATE, material=0.8, decay=2500, stiff=0.4, hard=0.45, tone=0.7),
        z("Titanium Bell", body=BELL, material=0.95, stiff=0.7, tone=0.85, hard=0.8, decay=7000, vol=3.9),
        z("Golden Disc", body=PLATE, material=0.8, decay=6000, stiff=0.25, pos=0.5, tone=0.6),
        z("Frozen Chime", body=BELL, tune=12, material=0.95, hard=0.85, tone=0.9, decay=5000, vol=3.9),
        z("Tropical Night", body=BELL, material=0.7, decay=3000, hard=0.4, tone=0.55, width=0.8, dist=0.15,
          vol=3.9),
        z("Over the Field", body=BELL, dist=0.6, decay=8000, material=0.85, tone=0.5, vol=3.9),
        z("Vibrato Bell", body=BELL, stiff=0.9, material=0.8, decay=6000, width=1, vol=3.9),
        z("Valley Bell", body=BELL, tune=-12, dist=0.5, decay=9000, material=0.8, tone=0.45, vol=3.9),
        zv("Small Bronze Bell", (3, 0.9, 6000, 0.5, 0.75, 0, 0.7, 0.3, 0.5, 0.6, 0, 0.5, 4, 0.5, 3.9, 0),
           "Struck bell with a long ring and a sharp strike tone."),
    ]),
    ("Percussion", [
        z("Osmium Anvil", body=PLATE, material=0.95, stiff=0.9, hard=0.95, decay=2500, tone=0.8),
        z("Padded Cell", body=MEMBRANE, material=0.05, decay=200, hard=0.15, tone=0.3, vol=4.4),
        zv("Birch Rod Kettle", (1, 0.2, 684, 0.1, 0.55, 3, 0.5, 0.45, 0.35, 0.7, 0.048, 0.5, 4, 0.5, 6, 12)),
        z("Four Walls", body=PLATE, dist=0.4, decay=600, material=0.3, hard=0.5, tone=0.45),
        z("Kettle Hit", body=MEMBRANE, material=0.4, decay=2500, hard=0.6, tone=0.55, tune=-12),
        z("Oak Block", body=PLATE, material=0.2, decay=150, hard=0.8, stiff=0.3, tune=12),
        z("Titanium Hit", body=PLATE, material=0.9, stiff=0.6, decay=1500, hard=0.9, tone=0.8),
        z("Hand Drum", body=MEMBRANE, material=0.25, decay=500, hard=0.35, pos=0.6, tone=0.45),
        zv("Dry Skin", (1, 0.1, 250, 0.2, 0.45, 0, 0.6, 0.4, 0.5, 0.6, 0, 0.5, 4, 0.5, 3.4, 0),
           "Short, dry membrane hit."),
    ]),
    ("Pads", [
        z("Eternal Tone", exc=BOW, decay=12000, material=0.7, press=0.5, tone=0.55, width=0.9, vol=2.9),
        z("Aerogel Cloud", body=PLATE, exc=BRUSH, decay=9000, press=0.3, tone=0.7, width=1, dist=0.2),
        z("Whale Call", body=MEMBRANE, exc=BOW, tune=-24, decay=8000, press=0.7, tone=0.35, vol=2.9),
        zv("Brushed Bell Cloud", (3, 0.9, 9000, 0.6, 0.7, 3, 0.5, 0.5, 0.5, 0.5, 0, 0.5, 4, 0.9, 4.1, 0),
           "A bell stirred with a brush: a slow shimmering bed."),
    ]),
    ("Textures", [
        z("Across the City", body=PLATE, exc=BRUSH, dist=0.8, decay=7000, material=0.7, width=1),
        z("Hundred Metre Hair", exc=BOW, stiff=0.02, tune=-24, decay=10000, press=0.35, tone=0.8, material=0.9,
          vol=2.9),
        z("Whale Hull", body=PLATE, tune=-24, decay=9000, material=0.7, hard=0.2, tone=0.3, dist=0.3),
        z("Snow on Silk", exc=BRUSH, press=0.2, tone=0.85, material=0.8, decay=4000, width=0.9),
        z("Nervous Insect", exc=BOW, tune=24, press=1, hard=0.9, decay=300, tone=0.8, vol=2.9),
        z("Engine Room", body=MEMBRANE, exc=BRUSH, tune=-12, press=0.9, decay=3000, dist=0.35, tone=0.4),
        zv("Rattling Plate", (2, 0.7, 2500, 0.7, 0.8, 3, 0.5, 0.2, 0.5, 0.9, 0, 0.5, 4, 1, -0.1, 0),
           "Brush on a plate, loud and uneven."),
    ]),
    ("FX", [
        z("Rope Ping-Pong", exc=PLUCK, width=1, decay=1200, stiff=0.4, hard=0.6),
        z("Dove Strike", body=MEMBRANE, tune=12, material=0.7, decay=1800, hard=0.4, tone=0.65, width=0.8),
        z("Ridged Edge Trance", body=PLATE, exc=BOW, press=0.9, stiff=0.5, material=0.8, decay=5000, tone=0.75,
          vol=2.9),
        z("Giant Coin Scrape", body=PLATE, exc=BRUSH, tune=-12, press=0.95, material=0.9, decay=6000, tone=0.7,
          hard=0.8),
        z("Tin Coin", body=BELL, tune=24, decay=900, hard=0.9, tone=0.8),
        z("Titanium Rim", body=PLATE, pos=0.95, pick=0.9, material=0.95, stiff=0.7, hard=0.95, decay=3000,
          tone=0.85),
        zv("Far Away Gong", (2, 0.85, 11000, 0.1, 0.4, 0, 0.3, 0.3, 0.5, 0.6, 0.7, 0.5, 4, 0.8, 3.9, 0),
           "A big plate struck far off: the highs are gone."),
    ]),
]
