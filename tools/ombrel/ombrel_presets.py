"""The Ombrel factory presets: 151 rows in 14 categories, in table order.
Each row is (name, description, changes from the row defaults)."""

KATEGORIEN = ["Drones", "Pads", "Keys", "Leads", "Tones", "Bass", "Bells", "Textures", "Pulse", "Machines",
              "Cinema", "FX Banks", "Input", "Arp & Seq"]

_NAMEN = {
    "Drones": ["Quartet Rise", "Slow Fifth", "Low Cloud", "Rust Bed", "Buzz Lake", "Choir of Strings",
               "Frozen Glass", "Tape Ghosts", "Submarine", "Wind Chord", "Ember Choir", "Drift Tide",
               "Split Horizon", "Monolith Hum", "Amber Reservoir", "Parallel Tides", "Lantern Ash",
               "Basement Cathedral", "Octave Mist", "Linked Formants"],
    "Pads": ["Velvet Wall", "Ombrel Strings", "Slow Aurora", "Hollow Moon", "Glass Phaser", "Breath Pad",
             "Opal Sweep", "Night Shift", "Honey Fold", "Cold Choir Ring", "Moth Light", "Sync Veil"],
    "Keys": ["Soft Hammer", "Tine Garden", "Chapel Reed", "Snap Clav", "Dust Celeste", "Hollow Piano",
             "Cross Organ", "Toy Piano Bits"],
    "Leads": ["Silver Ladder", "Neon Glide", "Wire Lead", "Split Duet", "Sync Scream", "Brass Edge",
              "Silk Whistle", "Power Fifth"],
    "Tones": ["Dark Choir", "Glass Sub", "Sync Siren", "Bell Tower", "Octave Organ", "Dust Machine",
              "Reed Whistle", "Sync Zap", "Twin Reed", "Glass Marimba", "Loop Harp", "Growl", "Voice Box",
              "Stutter Pluck", "Slide Organ", "Sub Organ Octaver"],
    "Bass": ["Anvil Sub", "Rubber Saw", "Gravel Pulse", "Acid Drip", "Dub Wobble", "Cog Bass", "Floor Split",
             "Square Foot", "Sync Bite", "Rattle Pipe", "Octave Walker"],
    "Bells": ["Iron Chimes", "Crotale", "Cathedral Gong", "String Box", "Glass Harmonica", "Tin Drum",
              "Frost Bells", "Windup Box", "Rain Gamelan", "Tin Lullaby", "Singing Bowls"],
    "Textures": ["Static Rain", "Rope Bridge", "Ice Crack", "Insect Swarm", "Wind Harp", "Radio Dust",
                 "Cave Drip", "Sizzle Field", "Sea Breath", "Bit Pond", "Whisper Chord", "Wire Garden"],
    "Pulse": ["Heartbeat", "Tremolo Choir", "Polyrhythm Buzz", "Pump Bed", "Cross Pulse", "Slow Beacon",
              "Rotor", "Gate Choir", "Sag Pump", "Hocket Buzz", "Lung"],
    "Machines": ["Step Garden", "Jet Garden", "Stutter Fog", "Random Walk", "Clockwork Choir", "Pendulum",
                 "Step Arp", "Clockwork Rain", "Tide Table", "Staircase", "Dice Garden", "Buzz Clock"],
    "Cinema": ["Slow Collapse", "Pressure Cooker", "Reverse Dawn", "Cold Machinery", "Air Raid", "Black Hole",
               "Distant Engine", "Wolf Moon", "Sonar Ping", "Reactor Core", "Ion Wind"],
    "FX Banks": ["Glimmer Bed", "Mirror Rooms", "Afterglow Wash", "Slow Waver", "Mouth Filter", "Alloy Ring",
                 "Cavern Air", "Grit Field", "Backwards Tide", "Sparks Over Drone", "Murmur Low"],
    "Input": ["Follower Filter", "Gated Steps", "Input Halo"],
    "Arp & Seq": ["Latched Arp", "Interval Climb", "Skipping Arp", "Key Sequence", "Legato Vibrato"],
}

# Descriptions and settings known so far; every other row starts from the
# defaults with an empty description.
_TEXT = {
    "Quartet Rise": "Four related pitches around 38 to 74 Hz. LFO 1 opens the filter over about 80 seconds.",
}
_AENDERUNGEN = {
    # short tone envelopes and bright filters for a clear sixteenth arpeggio
    "Latched Arp": {"kmode": 1, "kkeep": 1, "kdiv": 9, "tkey": 1, "s1hold": 0,
                    "tatt": 2, "tdec": 180, "tsus": 0.25, "trel": 120,
                    "t2att": 2, "t2dec": 180, "t2sus": 0.25, "t2rel": 120,
                    "flf": 4200, "frf": 4600},
    "Interval Climb": {"kmode": 1, "kdir": 2, "kvar": 3, "kint": 7, "kscl": 6},
}

PRESETS = {k: [(n, _TEXT.get(n, ""), _AENDERUNGEN.get(n, {})) for n in _NAMEN[k]] for k in KATEGORIEN}
